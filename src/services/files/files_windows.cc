#include <windows.h>

#include "services/error_codes.h"
#include "services/files/files.h"
#include "services/files/host_errors.h"
#include "services/files/name_index.h"

namespace drospikr {

namespace {

Status Raise(int code) { return Status::Raise(code); }
Status RaiseLast(FileOp op) { return Raise(CodeForWindowsError(op, GetLastError())); }

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

std::string SystemMessage(DWORD error) {
  char text[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           error, 0, text, sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == '.')) --n;
  return n ? std::string(text, n) : "error " + std::to_string(error);
}

std::vector<std::string> Split(std::wstring_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || IsSeparator(path[i])) {
      if (i > start) parts.push_back(Narrow(path.substr(start, i - start)));
      start = i + 1;
    }
  }
  return parts;
}

// Splits a full path into its root, as an extended-length prefix, and what lies below it.
std::wstring SplitRoot(std::wstring_view full, std::wstring_view& rest) {
  auto take = [&](size_t n) {
    std::wstring_view root = full.substr(0, n);
    rest = full.substr(n);
    return std::wstring(root);
  };
  if (full.starts_with(L"\\\\?\\UNC\\") || full.starts_with(L"\\\\")) {
    // \\server\share: the share is part of the root.
    size_t at = full.starts_with(L"\\\\?\\UNC\\") ? 8 : 2;
    size_t server = full.find_first_of(L"\\/", at);
    size_t share =
        server == std::wstring_view::npos ? server : full.find_first_of(L"\\/", server + 1);
    if (share == std::wstring_view::npos) share = full.size();
    std::wstring unc = take(share).substr(at);
    return L"\\\\?\\UNC\\" + unc;
  }
  if (full.starts_with(L"\\\\?\\")) full.remove_prefix(4);
  return L"\\\\?\\" + take(2);  // "X:"
}

}  // namespace

std::wstring Widen(std::string_view text) {
  if (text.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string Narrow(std::wstring_view text) {
  if (text.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

std::unique_ptr<Files> Files::Open(const std::string& startFolder, std::string& error) {
  std::wstring wide = Widen(startFolder);
  DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  std::wstring full(n, L'\0');
  n = n ? GetFullPathNameW(wide.c_str(), n, full.data(), nullptr) : 0;
  DWORD attributes = n ? GetFileAttributesW(full.c_str()) : INVALID_FILE_ATTRIBUTES;
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    DWORD why = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_DIRECTORY;
    error = "cannot open the folder " + startFolder + ": " + SystemMessage(why);
    return nullptr;
  }
  full.resize(n);
  std::wstring_view rest;
  std::wstring root = SplitRoot(full, rest);
  return std::unique_ptr<Files>(new Files(std::move(root), Split(rest)));
}

Files::Files(std::wstring root, std::vector<std::string> startPath)
    : root_(std::move(root)), startPath_(std::move(startPath)) {}

Files::~Files() {
  for (OpenFile& file : open_) {
    if (file.number) CloseHandle(file.handle);
  }
}

std::wstring Files::PathOf(const std::vector<std::string>& components) const {
  std::wstring path = root_;
  for (const std::string& c : components) {
    path += L'\\';
    path += Widen(c);
  }
  if (components.empty()) path += L'\\';
  return path;
}

void Files::Form(std::string_view name, Named& out) const {
  out.code = FormFullName(name, startPath_, true, out.full);
  if (out.code == 0) out.path = PathOf(out.full.components);
}

Status Files::Check(const Named& name) const {
  if (HasWildcardInLastComponent(name.full)) return Raise(kBadFileName);
  for (const OpenFile& file : open_) {
    if (file.number && file.key == name.full.text) return Raise(kFileAlreadyOpen);
  }
  return Status();
}

Files::OpenFile* Files::FindOpen(int fileNumber) {
  for (OpenFile& file : open_) {
    if (file.number == fileNumber) return &file;
  }
  return nullptr;
}

size_t Files::openCount() const {
  size_t count = 0;
  for (const OpenFile& file : open_) count += file.number != 0;
  return count;
}

Status Files::OpenForInput(std::string_view name, int fileNumber) {
  if (name.empty()) return Raise(kBadFileNameOrNumber);
  Form(name, from_);
  if (from_.code) return Raise(from_.code);
  if (HasWildcardInLastComponent(from_.full)) return Raise(kBadFileName);
  if (fileNumber < 1 || fileNumber > 255) return Raise(kBadFileNameOrNumber);
  if (FindOpen(fileNumber)) return Raise(kFileAlreadyOpen);
  // Without backup semantics a folder is refused (access denied), as the PC refused it.
  HANDLE handle = CreateFileW(from_.path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return RaiseLast(FileOp::kOpen);
  OpenFile* slot = FindOpen(0);
  if (!slot) slot = &open_.emplace_back();
  slot->number = fileNumber;
  slot->handle = handle;
  slot->key = from_.full.text;
  return Status();
}

Status Files::CloseFile(int fileNumber) {
  if (fileNumber < 1 || fileNumber > 255) return Raise(kBadFileNameOrNumber);
  OpenFile* file = FindOpen(fileNumber);
  if (!file) return Status();
  file->number = 0;
  if (!CloseHandle(file->handle)) return RaiseLast(FileOp::kClose);
  return Status();
}

Status Files::CloseAll() {
  int code = 0;
  // In the order of the file numbers: the first that fails to close gives the code.
  for (;;) {
    OpenFile* first = nullptr;
    for (OpenFile& file : open_) {
      if (file.number && (!first || file.number < first->number)) first = &file;
    }
    if (!first) break;
    first->number = 0;
    if (!CloseHandle(first->handle) && code == 0) {
      code = CodeForWindowsError(FileOp::kClose, GetLastError());
    }
  }
  return code ? Raise(code) : Status();
}

Status Files::RenameFile(std::string_view oldName, std::string_view newName) {
  Form(newName, to_);
  if (to_.code) return Raise(to_.code);
  if (Status s = Check(to_); !s.ok()) return s;
  Form(oldName, from_);
  if (from_.code) return Raise(from_.code);
  if (Status s = Check(from_); !s.ok()) return s;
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
    if (spelling != entry && SameWithoutCase(spelling, entry)) {
      target.resize(target.size() - Widen(entry).size());
      target += found.cFileName;
    }
  }
  // No flags: an existing target, in any case, is refused and never replaced.
  if (!MoveFileExW(from_.path.c_str(), target.c_str(), 0)) return RaiseLast(FileOp::kRename);
  return Status();
}

Status Files::MakeDirectory(std::string_view name) {
  // Unvetted: only "." and ".." are taken as the host takes them.
  std::wstring wide = Widen(name);
  std::vector<std::string> components;
  if (wide.empty() || !IsSeparator(wide[0])) components = startPath_;
  bool any = false;
  for (std::string& part : Split(wide)) {
    any = true;
    if (part == "..") {
      if (!components.empty()) components.pop_back();
    } else if (part != ".") {
      components.push_back(std::move(part));
    }
  }
  if (!any) return Raise(kPathNotFound);
  if (!CreateDirectoryW(PathOf(components).c_str(), nullptr)) {
    return RaiseLast(FileOp::kMakeDirectory);
  }
  return Status();
}

}  // namespace drospikr
