/*
 * Carries out file operations with Win32 calls on full paths and leaves matching without regard to
 * case to the file system. Form turns a name into components below a root and a wide path;
 * MakeDirectory splits its name itself. Operations share from_ and to_, overwritten each time a
 * name is formed into them, so Examine uses the from_ that Locate has just filled. Open handles
 * sit in open_ under their number, keyed by full name, which is how a rename learns that a name is
 * in use. Changes to the disk are told with names as the disk spells them.
 */
#include "services/files/files_windows.h"

#include <windows.h>

#include "services/error_codes.h"
#include "services/files/host_errors.h"
#include "services/files/name_index.h"
#include "services/files/windows_root.h"
#include "services/quoting.h"
#include "services/windows_text.h"

namespace drospikr {

namespace {

Status Raise(int code) { return Status::Raise(code); }
// Must come straight after the call that failed, since another Win32 call may overwrite the last
// error.
Status RaiseLast(FileOp op) { return Raise(CodeForWindowsError(op, GetLastError())); }

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

std::vector<std::string> Split(std::wstring_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  // The index runs one past the end so that the last component is closed too. Empty components are
  // dropped: "\a//b\" gives "a" and "b".
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || IsSeparator(path[i])) {
      if (i > start) parts.push_back(Narrow(path.substr(start, i - start)));
      start = i + 1;
    }
  }
  return parts;
}

}  // namespace

std::unique_ptr<Files> Files::Open(const std::string& startFolder, std::string& error,
                                   OthersChanges) {
  return WindowsFiles::Open(startFolder, error);
}

std::unique_ptr<WindowsFiles> WindowsFiles::Open(const std::string& startFolder,
                                                 std::string& error) {
  std::wstring wide = Widen(startFolder);
  // Asked with no buffer, the call returns the length with the terminating null; the second call
  // returns it without. "C:\pics" gives 8, then 7, and the resize below cuts the spare character
  // off.
  DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  std::wstring full(n, L'\0');
  n = n ? GetFullPathNameW(wide.c_str(), n, full.data(), nullptr) : 0;
  DWORD attributes = n ? GetFileAttributesW(full.c_str()) : INVALID_FILE_ATTRIBUTES;
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    // A plain file has attributes and so leaves no error to read; ERROR_DIRECTORY stands in for
    // it.
    DWORD why = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_DIRECTORY;
    error = "cannot open the folder " + ShownName(startFolder) + ": " + SystemMessage(why);
    return nullptr;
  }
  full.resize(n);
  std::wstring_view rest;
  std::wstring root = SplitRoot(full, rest);
  return std::unique_ptr<WindowsFiles>(new WindowsFiles(std::move(root), Split(rest)));
}

WindowsFiles::WindowsFiles(std::wstring root, std::vector<std::string> startPath)
    : root_(std::move(root)), startPath_(std::move(startPath)) {}

WindowsFiles::~WindowsFiles() {
  open_.CloseAll([](void* handle) { return CloseHandle(handle) ? 0 : 1; });
}

std::wstring WindowsFiles::PathOf(const std::vector<std::string>& components) const {
  std::wstring path = root_;
  for (const std::string& c : components) {
    path += L'\\';
    path += Widen(c);
  }
  // With no components the path must still name the root folder, which a drive without its
  // backslash does not.
  if (components.empty()) path += L'\\';
  return path;
}

void WindowsFiles::Form(std::string_view name, Named& out) const {
  // On a non-zero code the path is not formed and may still be that of an earlier name, so callers
  // test the code before using it.
  out.code = FormFullName(name, startPath_, true, out.full);
  if (out.code == 0) out.path = PathOf(out.full.components);
}

Status WindowsFiles::Check(const Named& name) const {
  if (HasWildcardInLastComponent(name.full)) return Raise(kBadFileName);
  if (open_.KeyOpen(name.full.text)) return Raise(kFileAlreadyOpen);
  return Status();
}

size_t WindowsFiles::openCount() const { return open_.count(); }

void WindowsFiles::ForgetFolders() {}  // the file system matches case itself: nothing is kept

// The order of the checks decides which error is raised: a name with a wildcard and file number
// 300 raises kBadFileName, not the error for the number. The disk is touched after all of them
// pass.
Status WindowsFiles::OpenForInput(std::string_view name, int fileNumber) {
  if (name.empty()) return Raise(kBadFileNameOrNumber);
  Form(name, from_);
  if (from_.code) return Raise(from_.code);
  if (HasWildcardInLastComponent(from_.full)) return Raise(kBadFileName);
  if (fileNumber < 1 || fileNumber > 255) return Raise(kBadFileNameOrNumber);
  if (open_.Find(fileNumber)) return Raise(kFileAlreadyOpen);
  // Without backup semantics a folder is refused (access denied), as the PC refused it. A
  // link is opened itself, not followed: one that leads nowhere still takes its name.
  HANDLE handle = CreateFileW(
      from_.path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return RaiseLast(FileOp::kOpen);
  // The key is the same full text that Check looks up, so neither name of a rename can be one
  // opened here.
  open_.Add(fileNumber, handle, from_.full.text);
  return Status();
}

// Asks the disk for the spelling of one component after another. With the start folder GAMES, the
// components "games", "pics", "a.pic" give "PICS\A.PIC" if the disk spells them so; a name outside
// the start folder is shown from the root. The start folder itself gives an empty string.
std::string WindowsFiles::OnDisk(const std::vector<std::string>& components) const {
  bool inside = components.size() >= startPath_.size();
  for (size_t i = 0; inside && i < startPath_.size(); ++i) {
    inside = SameWithoutCase(components[i], startPath_[i]);
  }
  size_t first = inside ? startPath_.size() : 0;
  // The first four characters of root_ are left out of what is shown; substr throws if root_ is
  // shorter than that.
  std::string shown = inside ? "" : Narrow(root_.substr(4)) + "\\";
  // Holds the start folder's components as well, though they are not shown, because PathOf needs
  // the whole way from the root.
  std::vector<std::string> way(components.begin(), components.begin() + static_cast<long>(first));
  bool there = true;
  for (size_t i = first; i < components.size(); ++i) {
    way.push_back(components[i]);
    std::string spelling = components[i];
    // After the first component that is not found, the rest are taken as written: nothing can lie
    // below a missing folder.
    if (there) {
      WIN32_FIND_DATAW found;
      HANDLE search = FindFirstFileW(PathOf(way).c_str(), &found);
      there = search != INVALID_HANDLE_VALUE;
      if (there) {
        FindClose(search);
        spelling = Narrow(found.cFileName);
      }
    }
    if (i > first) shown += '\\';
    shown += spelling;
  }
  return shown;
}

Status WindowsFiles::Locate(std::string_view name, std::string& spelled) {
  // A name refused before it is resolved comes back as it was written.
  spelled = std::string(name);
  if (name.empty()) return Raise(kBadFileNameOrNumber);
  Form(name, from_);
  if (from_.code) return Raise(from_.code);
  // Must precede OnDisk, whose FindFirstFileW would take a wildcard as a pattern and return some
  // other file's name.
  if (HasWildcardInLastComponent(from_.full)) return Raise(kBadFileName);
  // Done before the open, so a missing file still gets its folders' spelling, and the error read
  // below is the open's own.
  spelled = OnDisk(from_.full.components);
  HANDLE handle = CreateFileW(
      from_.path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return RaiseLast(FileOp::kOpen);
  CloseHandle(handle);
  return Status();
}

Status WindowsFiles::ListNames(std::string_view folder, std::vector<std::string>& names,
                               const NameFilter& wanted) {
  names.clear();
  FullName full;
  // An empty folder name means the start folder.
  if (int code = FormFullName(folder.empty() ? "." : folder, startPath_, true, full)) {
    return Raise(code);
  }
  std::wstring pattern = PathOf(full.components);
  // PathOf ends in a backslash for a bare root, so a second one must not be added.
  if (pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found;
  HANDLE search =
      FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // A folder that may not be read, or a drive root with nothing in it, gives an empty list and
    // no error.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_ACCESS_DENIED) return Status();
    return Raise(CodeForWindowsError(FileOp::kFolder, error));
  }
  do {
    std::string name = Narrow(found.cFileName);
    if (name != "." && name != ".." && (!wanted || wanted(name))) names.push_back(std::move(name));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return Status();
}

Status WindowsFiles::Examine(std::string_view name, FileFacts& facts) {
  std::string spelled;
  if (Status s = Locate(name, spelled); !s.ok()) return s;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(from_.path.c_str(), GetFileExInfoStandard, &data)) {
    return RaiseLast(FileOp::kOpen);
  }
  // The size comes in two 32-bit halves: high 1 and low 5 make 4294967301. The cast comes first
  // because shifting a 32-bit value by 32 is undefined.
  facts.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  uint64_t ticks = (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                   data.ftLastWriteTime.dwLowDateTime;
  facts.mtimeNs = static_cast<int64_t>(ticks) * 100;  // since 1601, as Windows counts
  return Status();
}

Status WindowsFiles::RemoveFolder(std::string_view name) {
  Named folder;
  Form(name, folder);
  if (folder.code) return Raise(folder.code);
  // Spelled before the removal, since afterwards the disk no longer has the name to show.
  std::string shown = telling() ? OnDisk(folder.full.components) : "";
  if (!RemoveDirectoryW(folder.path.c_str())) {
    DWORD error = GetLastError();
    return Raise(error == ERROR_DIR_NOT_EMPTY ? kPathFileAccessError
                                              : CodeForWindowsError(FileOp::kMakeDirectory, error));
  }
  if (telling()) Tell({FileAction::kRemoveFolder, "", shown});
  return Status();
}

// Looks at no folder and never fails: the answer is a default-made FolderStanding whatever the
// name.
Status WindowsFiles::Stand(std::string_view, FolderStanding& standing) {
  standing = FolderStanding();
  return Status();
}

Status WindowsFiles::CloseFile(int fileNumber) {
  if (fileNumber < 1 || fileNumber > 255) return Raise(kBadFileNameOrNumber);
  auto* file = open_.Find(fileNumber);
  // Closing a number that has no open file is no error.
  if (!file) return Status();
  if (!CloseHandle(open_.Release(*file))) return RaiseLast(FileOp::kClose);
  return Status();
}

Status WindowsFiles::CloseAll() {
  int code = open_.CloseAll([](void* handle) {
    // The error is read at once, before closing the next file can overwrite it.
    return CloseHandle(handle) ? 0 : CodeForWindowsError(FileOp::kClose, GetLastError());
  });
  return code ? Raise(code) : Status();
}

// The new name is formed and checked before the old, so when both are bad the error raised is the
// new name's.
Status WindowsFiles::RenameFile(std::string_view oldName, std::string_view newName) {
  Form(newName, to_);
  if (to_.code) return Raise(to_.code);
  if (Status s = Check(to_); !s.ok()) return s;
  Form(oldName, from_);
  if (from_.code) return Raise(from_.code);
  if (Status s = Check(from_); !s.ok()) return s;
  // A root cannot be moved or replaced, and the back() below needs at least one component.
  if (to_.full.components.empty() || from_.full.components.empty()) {
    return Raise(kPathFileAccessError);
  }
  // The moved file keeps the spelling it has when the new name differs from it only in case.
  std::wstring target = to_.path;
  WIN32_FIND_DATAW found;
  if (HANDLE search = FindFirstFileW(from_.path.c_str(), &found); search != INVALID_HANDLE_VALUE) {
    FindClose(search);
    std::string spelling = Narrow(found.cFileName);
    const std::string& entry = to_.full.components.back();
    // With "PIC1.SCR" on disk, a rename to "Pic1.scr" has its target turned back to "PIC1.SCR".
    // Just the last components are compared, so a move into another folder keeps the old spelling
    // as well.
    if (spelling != entry && SameWithoutCase(spelling, entry)) {
      // Cut by the length of the widened entry, since the narrow text may take more bytes than the
      // path has wide characters.
      target.resize(target.size() - Widen(entry).size());
      target += found.cFileName;
    }
  }
  // Spelled before the move, while it is there, with what the file is.
  FileAction action{FileAction::kMove, telling() ? OnDisk(from_.full.components) : "", ""};
  WIN32_FILE_ATTRIBUTE_DATA data;
  // A failed query does not stop the move; it is then told without known set.
  if (telling() && GetFileAttributesExW(from_.path.c_str(), GetFileExInfoStandard, &data)) {
    action.known = true;
    action.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    uint64_t ticks = (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                     data.ftLastWriteTime.dwLowDateTime;
    action.mtimeNs = static_cast<int64_t>(ticks) * 100;
  }
  // No flags: an existing target, in any case, is refused and never replaced.
  if (!MoveFileExW(from_.path.c_str(), target.c_str(), 0)) return RaiseLast(FileOp::kRename);
  if (telling()) {
    // Spelled after the move, so the disk shows the name the file really got, which may differ in
    // case from the one asked for.
    action.to = OnDisk(to_.full.components);
    Tell(action);
  }
  return Status();
}

Status WindowsFiles::MakeDirectory(std::string_view name) {
  // Unvetted: only "." and ".." are taken as the host takes them.
  std::wstring wide = Widen(name);
  std::vector<std::string> components;
  // A leading separator starts from the root, anything else from the start folder. With the start
  // path GAMES, KQ, "..\NEW" gives GAMES, NEW, while "\NEW" gives NEW alone.
  if (wide.empty() || !IsSeparator(wide[0])) components = startPath_;
  bool any = false;
  for (std::string& part : Split(wide)) {
    any = true;
    if (part == "..") {
      // At the root ".." has nothing to take off and stays there.
      if (!components.empty()) components.pop_back();
    } else if (part != ".") {
      components.push_back(std::move(part));
    }
  }
  // Reached for an empty name or one of separators alone. "." passes, and the create then fails
  // because that folder exists.
  if (!any) return Raise(kPathNotFound);
  // Makes the last component alone; the folders above it must already exist.
  if (!CreateDirectoryW(PathOf(components).c_str(), nullptr)) {
    return RaiseLast(FileOp::kMakeDirectory);
  }
  if (telling()) Tell({FileAction::kMakeFolder, "", OnDisk(components)});
  return Status();
}

}  // namespace drospikr
