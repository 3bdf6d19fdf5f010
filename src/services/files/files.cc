/*
 * Opens, closes and renames files and makes folders by names whose case may differ from the
 * disk's, and throws a numbered error when that fails. For files, FullNameOf forms the full name,
 * BaseOf picks the folder descriptor to start from, and Walk opens the folder that holds the last
 * component. The index then supplies the spelling on disk, and the system call runs relative to
 * that folder's descriptor. MakeDirectory splits its name as written instead. open_ maps file
 * numbers to descriptors, and CodeForErrno turns a failed call's errno into the code to raise.
 */
#include "services/files/files.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "services/raised.h"

namespace drospikr {

namespace {

[[noreturn]] void Raise(int code) { throw RaisedError{code}; }

// Closes a folder descriptor when the resolved place goes out of scope.
struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) close(fd);
  }
};

// Both slashes separate and empty parts are dropped, so "/a//b\" gives "a" and "b" with `absolute`
// true, while "/" gives no parts at all.
std::vector<std::string> SplitPath(std::string_view path, bool* absolute) {
  std::vector<std::string> parts;
  *absolute = !path.empty() && (path[0] == '/' || path[0] == '\\');
  std::string part;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

std::string Join(const std::vector<std::string>& parts, size_t from, size_t to) {
  std::string path;
  for (size_t i = from; i < to; ++i) {
    if (i > from) path += '/';
    path += parts[i];
  }
  return path;
}

}  // namespace

int RenameNoReplace(int oldFd, const char* oldName, int newFd, const char* newName) {
  int result =
      static_cast<int>(syscall(SYS_renameat2, oldFd, oldName, newFd, newName, RENAME_NOREPLACE));
  // EINVAL comes from a file system that does not know the flag and ENOSYS from a kernel without
  // the call; only these go on to the link method. Other errors, such as EEXIST for a name already
  // taken, are the answer and go back with errno untouched.
  if (result == 0 || (errno != EINVAL && errno != ENOSYS)) return result;
  return MoveByLink(oldFd, oldName, newFd, newName);
}

int MoveByLink(int oldFd, const char* oldName, int newFd, const char* newName) {
  // linkat fails with EEXIST when the new name exists, so nothing is overwritten; until the unlink
  // below, the file has both names.
  if (linkat(oldFd, oldName, newFd, newName, 0) != 0) return -1;
  if (unlinkat(oldFd, oldName, 0) != 0) {
    // The unlink that takes the new name back may change errno, and the caller needs the error of
    // the first unlink.
    int error = errno;
    unlinkat(newFd, newName, 0);  // both names are links of one file: nothing is lost
    errno = error;
    return -1;
  }
  return 0;
}

// Works in two stages: an errno with a meaning of its own decides first, and what is left falls to
// one default for each operation. ENOSPC, for example, is 61 for making a folder, but breaks out
// of the first switch for a rename and ends as 5.
int CodeForErrno(FileOp op, int error) {
  switch (error) {
    case ENOENT:
      return op == FileOp::kOpen     ? kFileNotFound
             : op == FileOp::kRename ? kFileNotFound
                                     : kPathNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EISDIR:
    case EACCES:
    case EPERM:
      return op == FileOp::kRename ? kFileAlreadyExists : kPathFileAccessError;
    case EBUSY:
    case ETXTBSY:
    case EROFS:
      return kPermissionDenied;
    case EEXIST:
    case ENOTEMPTY:
      return op == FileOp::kRename ? kFileAlreadyExists : kPathFileAccessError;
    case EXDEV:
      return kRenameAcrossDisks;
    case ENOSPC:
    case EDQUOT:
      if (op == FileOp::kMakeDirectory) return kDiskFull;
      break;
    case EIO:
      return kDeviceIoError;
  }
  switch (op) {
    case FileOp::kOpen:
      return kFileNotFound;
    case FileOp::kClose:
      return kPathFileAccessError;
    case FileOp::kRename:
      return kIllegalFunctionCall;
    case FileOp::kMakeDirectory:
      return kPathNotFound;
  }
  return kIllegalFunctionCall;
}

Files::Files() {
  startFd_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // AT_FDCWD is negative, so the destructor's test keeps it from being closed, while openat still
  // accepts it as the current folder.
  if (startFd_ < 0) startFd_ = AT_FDCWD;
  rootFd_ = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd)) {
    bool absolute;
    startFolder_ = SplitPath(cwd, &absolute);
    startKnown_ = true;
  }
}

Files::~Files() {
  for (auto& [number, file] : open_) close(file.fd);
  if (startFd_ >= 0) close(startFd_);
  if (rootFd_ >= 0) close(rootFd_);
}

int Files::FullNameOf(std::string_view name, FullName& out) const {
  return FormFullName(name, startFolder_, startKnown_, out);
}

// Splits off the last component and opens the folder before it: "A", "B", "F" opens "A/B" and
// leaves "F" in place.last, not looked up. The caller owns place.folderFd and has to close it.
Files::Place Files::Walk(int baseFd, std::vector<std::string> parts) {
  Place place;
  place.last = parts.empty() ? "." : parts.back();
  if (!parts.empty()) parts.pop_back();
  if (parts.empty()) {
    // Opens the base folder anew, so the caller can close the result without closing startFd_ or
    // rootFd_.
    place.folderFd = openat(baseFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (place.folderFd < 0) Raise(kPathNotFound);
    return place;
  }
  // The folder part as written costs one call; only a miss walks it case-blindly.
  place.folderFd =
      openat(baseFd, Join(parts, 0, parts.size()).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (place.folderFd >= 0) return place;
  int fd = openat(baseFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (const std::string& part : parts) {
    if (fd < 0) Raise(kPathNotFound);
    std::optional<std::string> actual = index_.Find(fd, part);
    int next = actual ? openat(fd, actual->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    // Kept before close, which may change errno. It means something only when openat ran, so the
    // missing name is dealt with first.
    int error = errno;
    close(fd);
    if (!actual) Raise(kPathNotFound);
    if (next < 0)
      Raise(error == ENOENT || error == ENOTDIR ? kPathNotFound
                                                : CodeForErrno(FileOp::kOpen, error));
    fd = next;
  }
  place.folderFd = fd;
  return place;
}

// With the start folder "w", "d", the components "w", "d", "x" give startFd_ and the part "x";
// "w", "e" gives rootFd_ and both parts. The start folder itself also goes by the root, since the
// name must be longer to count as inside.
int Files::BaseOf(const std::vector<std::string>& components,
                  std::vector<std::string>& parts) const {
  // Inside the start folder, names are taken relative to it.
  bool inside = startKnown_ && components.size() > startFolder_.size();
  for (size_t i = 0; inside && i < startFolder_.size(); ++i)
    inside = components[i] == startFolder_[i];
  if (!inside) {
    parts = components;
    return rootFd_;
  }
  parts.assign(components.begin() + static_cast<long>(startFolder_.size()), components.end());
  return startFd_;
}

Files::Place Files::Resolve(const std::vector<std::string>& components) {
  std::vector<std::string> parts;
  int base = BaseOf(components, parts);
  return Walk(base, parts);
}

Files::Place Files::ResolveRaw(std::string_view name) {
  bool absolute;
  std::vector<std::string> parts = SplitPath(name, &absolute);
  if (parts.empty()) Raise(kPathNotFound);
  return Walk(absolute ? rootFd_ : startFd_, parts);
}

// Both sides are texts made by FullNameOf: OpenForInput stored one, and the caller has just formed
// the other.
void Files::CheckNotOpen(const FullName& name) const {
  for (const auto& [number, file] : open_) {
    if (file.fullName == name.text) Raise(kFileAlreadyOpen);
  }
}

// The order of the checks decides which error wins: a wildcard name with file number 300 raises
// 64, not 52. Only the number has to be free, so one file may be open under two numbers.
void Files::OpenForInput(std::string_view name, int fileNumber) {
  if (name.empty()) Raise(kBadFileNameOrNumber);
  FullName full;
  if (int code = FullNameOf(name, full)) Raise(code);
  if (HasWildcardInLastComponent(full)) Raise(kBadFileName);
  if (fileNumber < 1 || fileNumber > 255) Raise(kBadFileNameOrNumber);
  if (open_.count(fileNumber)) Raise(kFileAlreadyOpen);

  // Read-only and non-blocking (a FIFO must not hang the probe); nothing is ever read.
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  // The name as written costs one call; only a miss looks for case variants, and tells a
  // missing file (53) from a missing folder (76).
  std::vector<std::string> parts;
  int base = BaseOf(full.components, parts);
  int fd = parts.empty() ? -1 : openat(base, Join(parts, 0, parts.size()).c_str(), kFlags);
  if (fd < 0) {
    // Only a missing name or folder is worth a search for another spelling; a refusal such as
    // EACCES is raised at once.
    if (!parts.empty() && errno != ENOENT && errno != ENOTDIR) {
      Raise(CodeForErrno(FileOp::kOpen, errno));
    }
    // Its folder as written: one stat, while that folder's index is right.
    bool folderFound = false;
    std::string folderPath = parts.size() > 1 ? Join(parts, 0, parts.size() - 1) : "";
    std::optional<std::string> actual;
    if (!parts.empty()) actual = index_.FindVariantAt(base, folderPath, parts.back(), folderFound);
    if (folderFound) {
      if (!actual) Raise(kFileNotFound);
      std::string path = folderPath.empty() ? *actual : folderPath + "/" + *actual;
      fd = openat(base, path.c_str(), kFlags);
    } else {
      Place place = Walk(base, parts);  // raises 76 for a folder missing in every spelling
      // Closes the folder on every way out of this block, the raise for a missing file included.
      FdCloser folder{place.folderFd};
      actual = index_.Find(place.folderFd, place.last);
      if (!actual) Raise(kFileNotFound);
      fd = openat(place.folderFd, actual->c_str(), kFlags);
    }
    if (fd < 0) Raise(CodeForErrno(FileOp::kOpen, errno));
  }
  struct stat st;
  // Linux lets a folder be opened read-only, so the open above succeeds for one and it has to be
  // told apart here.
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    Raise(kPathFileAccessError);  // the PC refused to open a folder as a file
  }
  open_[fileNumber] = OpenFile{fd, full.text};
}

void Files::CloseFile(int fileNumber) {
  if (fileNumber < 1 || fileNumber > 255) Raise(kBadFileNameOrNumber);
  auto it = open_.find(fileNumber);
  // Closing a number that is not open is no error.
  if (it == open_.end()) return;
  int fd = it->second.fd;
  // The entry goes before the close, so the number is free again even when the close fails and
  // raises.
  open_.erase(it);
  // On Linux the descriptor is gone even when close reports EINTR.
  if (close(fd) != 0 && errno != EINTR) Raise(CodeForErrno(FileOp::kClose, errno));
}

// Closes every file before raising anything, and keeps the first error: when the second and third
// of three closes fail, the second's code is raised.
void Files::CloseAll() {
  int code = 0;
  while (!open_.empty()) {
    int fd = open_.begin()->second.fd;
    open_.erase(open_.begin());
    if (close(fd) != 0 && errno != EINTR && code == 0) code = CodeForErrno(FileOp::kClose, errno);
  }
  if (code) Raise(code);
}

// Both names are checked before either folder is opened, the new one first, so its error wins when
// both are bad.
void Files::RenameFile(std::string_view oldName, std::string_view newName) {
  FullName newFull, oldFull;
  if (int code = FullNameOf(newName, newFull)) Raise(code);
  if (HasWildcardInLastComponent(newFull)) Raise(kBadFileName);
  CheckNotOpen(newFull);
  if (int code = FullNameOf(oldName, oldFull)) Raise(code);
  if (HasWildcardInLastComponent(oldFull)) Raise(kBadFileName);
  CheckNotOpen(oldFull);

  Place from = Resolve(oldFull.components);
  FdCloser fromFolder{from.folderFd};
  std::optional<std::string> oldActual = index_.Find(from.folderFd, from.last);
  if (!oldActual) Raise(kFileNotFound);
  Place to = Resolve(newFull.components);
  FdCloser toFolder{to.folderFd};
  // A moved file keeps its own spelling when only the case differs.
  std::string target = LowerName(to.last) == LowerName(*oldActual) ? *oldActual : to.last;
  // Changing only the case within one folder ends here with 58: the target took the old spelling
  // above, and the search finds the file itself.
  if (index_.Find(to.folderFd, target)) Raise(kFileAlreadyExists);

  // Both Before calls come ahead of the rename, so neither folder is looked at with the change
  // already made, even when the two are the same folder. The After calls follow only a rename that
  // worked: false for the name that went, true for the one that came.
  bool fromRight = index_.Before(from.folderFd);
  bool toRight = index_.Before(to.folderFd);
  if (RenameNoReplace(from.folderFd, oldActual->c_str(), to.folderFd, target.c_str()) != 0) {
    Raise(CodeForErrno(FileOp::kRename, errno));
  }
  index_.After(from.folderFd, fromRight, *oldActual, false);
  index_.After(to.folderFd, toRight, target, true);
}

void Files::MakeDirectory(std::string_view name) {
  Place place = ResolveRaw(name);
  FdCloser folder{place.folderFd};
  // "." and ".." skip the search; mkdirat refuses them with EEXIST, which becomes the same code
  // 75.
  if (place.last != "." && place.last != ".." && index_.Find(place.folderFd, place.last)) {
    Raise(kPathFileAccessError);
  }
  bool right = index_.Before(place.folderFd);
  if (mkdirat(place.folderFd, place.last.c_str(), 0777) != 0) {
    Raise(CodeForErrno(FileOp::kMakeDirectory, errno));
  }
  index_.After(place.folderFd, right, place.last, true);
}

}  // namespace drospikr
