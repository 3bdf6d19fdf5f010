#include "services/files/files_unix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "services/error_codes.h"
#include "services/files/name_index.h"
#include "services/quoting.h"
#include "services/retrying.h"
#include "services/system_calls.h"

namespace drospikr {

namespace {

Status Raise(int code) { return Status::Raise(code); }

// Read-only and non-blocking (a FIFO must not hang the probe); nothing is ever read.
int OpenForReading(int folder, const char* name) {
  return Retrying(
      [&] { return openat(folder, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
}

// Whether `name` is there as something that cannot be opened for reading, such as a symbolic
// link that leads nowhere, which still takes the name: then `handle` holds the name itself
// where the system has such handles, and nothing where it has not.
bool NameIsThere(int folder, const char* name, UniqueFd& handle) {
  int fd = sys::OpenNameItself(folder, name);
  if (fd >= 0) {
    handle.reset(fd);
    return true;
  }
  if (errno != ENOSYS) return false;
  struct stat st;
  return fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

FileFacts FactsOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_size),
          static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

bool IsAbsolute(std::string_view path) {
  return !path.empty() && (path[0] == '/' || path[0] == '\\');
}

}  // namespace

namespace {

// Reads the whole of the file open at `fd` from its start. False when it cannot.
bool ReadWhole(int fd, std::string& bytes) {
  bytes.clear();
  char buffer[65536];
  for (off_t at = 0;;) {
    ssize_t got = Retrying([&] { return pread(fd, buffer, sizeof buffer, at); });
    if (got < 0) return false;
    if (got == 0) return true;
    bytes.append(buffer, static_cast<size_t>(got));
    at += got;
  }
}

// Writes `bytes` under `name` in `folderFd` as a new file, never replacing one. 0, or -1 with
// errno.
int WriteNew(int folderFd, const char* name, const std::string& bytes, mode_t mode) {
  int fd = Retrying([&] {
    return openat(folderFd, name, O_CREAT | O_EXCL | O_WRONLY | O_NOCTTY | O_CLOEXEC, mode);
  });
  if (fd < 0) return -1;
  UniqueFd file(fd);
  for (size_t done = 0; done < bytes.size();) {
    ssize_t put = Retrying([&] { return write(fd, bytes.data() + done, bytes.size() - done); });
    if (put <= 0) {
      int error = put < 0 ? errno : ENOSPC;
      unlinkat(folderFd, name, 0);
      errno = error;
      return -1;
    }
    done += static_cast<size_t>(put);
  }
  if (int error = file.Close()) {
    errno = error;
    return -1;
  }
  return 0;
}

// The file held open at `held` has lost its last name: its bytes go back under `name`.
void WriteBack(int held, int folderFd, const char* name, MoveJournal* journal) {
  std::string bytes;
  struct stat st;
  bool saved = fstat(held, &st) == 0 && ReadWhole(held, bytes) &&
               WriteNew(folderFd, name, bytes, st.st_mode & 07777) == 0;
  if (journal) journal->WrittenBack(saved ? 0 : errno);
}

// Whether `name` still holds nothing but an empty file, as the reservation made there: then
// renaming over it or removing it loses nothing, whoever made it. Empty as a read tells it,
// not as the attributes do: a share's client may keep those from before another mount's run
// put a file of its own there, and number files by their path.
bool StillTheReservation(int folderFd, const char* name) {
  struct stat there;
  if (fstatat(folderFd, name, &there, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(there.st_mode) ||
      there.st_size != 0) {
    return false;
  }
  UniqueFd fd(OpenForReading(folderFd, name));
  char byte;
  return fd && Retrying([&] { return read(fd.get(), &byte, 1); }) == 0;
}

}  // namespace

int RenameNoReplace(int oldFd, const char* oldName, int newFd, const char* newName,
                    MoveJournal* journal, MoveWay* learned) {
  MoveWay way = learned ? *learned : MoveWay::kUnknown;
  if (way == MoveWay::kUnknown || way == MoveWay::kRename) {
    int result = sys::RenameNoReplace(oldFd, oldName, newFd, newName);
    if (result == 0 && learned) *learned = MoveWay::kRename;
    if (result == 0 || (errno != EINVAL && errno != ENOSYS)) return result;
    if (learned) *learned = MoveWay::kLink;
  }
  if (way != MoveWay::kReservation) {
    int result = MoveByLink(oldFd, oldName, newFd, newName, journal);
    // No hard links here either (FAT through FUSE): reserve the name, then move onto it.
    if (result == 0 || (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)) return result;
    // A folder is never linked anywhere: only a file refused tells of the file system.
    struct stat st;
    if (learned && fstatat(oldFd, oldName, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
      *learned = MoveWay::kReservation;
    }
  }
  return MoveByReservation(oldFd, oldName, newFd, newName, journal);
}

int MoveByLink(int oldFd, const char* oldName, int newFd, const char* newName,
               MoveJournal* journal) {
  UniqueFd held(OpenForReading(oldFd, oldName));
  if (journal) journal->Begin(MoveIntent::Way::kLink);
  auto fail = [&] {
    int error = errno;
    if (journal) journal->End();
    errno = error;
    return -1;
  };
  if (Retrying([&] { return linkat(oldFd, oldName, newFd, newName, 0); }) != 0) return fail();
  if (Retrying([&] { return unlinkat(oldFd, oldName, 0); }) != 0) {
    int error = errno;
    unlinkat(newFd, newName, 0);  // both names are links of one file: nothing is lost
    errno = error;
    return fail();
  }
  // No names left, unless the new one still leads to a file that looks the same: a share that
  // numbers files by their path shows the one file as two, the old one now without names.
  struct stat st, there;
  if (held && fstat(held.get(), &st) == 0 && st.st_nlink == 0 &&
      !(fstatat(newFd, newName, &there, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(there.st_mode) &&
        FactsOf(there) == FactsOf(st))) {
    WriteBack(held.get(), oldFd, oldName, journal);
    errno = EEXIST;
    return fail();
  }
  if (journal) journal->End();
  return 0;
}

int MoveByReservation(int oldFd, const char* oldName, int newFd, const char* newName,
                      MoveJournal* journal) {
  // A missing old name is told by the rename, which then takes the reservation back: one call
  // fewer for every move, on the file systems where each is a round trip to a server.
  if (journal) journal->Begin(MoveIntent::Way::kReservation);
  auto fail = [&](int error) {
    if (journal) journal->End();
    errno = error;
    return -1;
  };
  int fd = Retrying([&] {
    return openat(newFd, newName, O_CREAT | O_EXCL | O_WRONLY | O_NOCTTY | O_CLOEXEC, 0600);
  });
  if (fd < 0) return fail(errno);
  // Closed before the rename: a share refuses to rename over a file that is open (EBUSY).
  close(fd);
  if (journal) journal->Reserved();
  // Another program may have put a file of its own under the name meanwhile: that file stays.
  if (!StillTheReservation(newFd, newName)) return fail(EEXIST);
  if (Retrying([&] { return renameat(oldFd, oldName, newFd, newName); }) != 0) {
    int error = errno;
    if (StillTheReservation(newFd, newName)) unlinkat(newFd, newName, 0);
    return fail(error);
  }
  if (journal) journal->End();
  return 0;
}

std::unique_ptr<Files> Files::Open(const std::string& startFolder, std::string& error,
                                   OthersChanges others) {
  return UnixFiles::Open(startFolder, error, others);
}

std::unique_ptr<UnixFiles> UnixFiles::Open(const std::string& startFolder, std::string& error,
                                           OthersChanges others) {
  int fd = sys::OpenFolderForNames(AT_FDCWD, startFolder.c_str());
  // Without a way to open a folder only to search it, the current folder is still named by
  // AT_FDCWD: the program never changes it.
  if (fd < 0 && errno == EACCES && startFolder == ".") fd = AT_FDCWD;
  if (fd < 0 && fd != AT_FDCWD) {
    error = "cannot open the folder " + ShownName(startFolder) + ": " + std::strerror(errno);
    return nullptr;
  }
  std::vector<std::string> path;
  bool known = true;
  if (!IsAbsolute(startFolder)) {
    // Of any length: a folder deeper than PATH_MAX is still a folder to start in.
    std::string cwd(256, '\0');
    for (;;) {
      known = getcwd(cwd.data(), cwd.size()) != nullptr;
      if (known || (errno != ERANGE && errno != ENAMETOOLONG) || cwd.size() >= (1u << 20)) break;
      cwd.resize(cwd.size() * 2);
    }
    if (known) path = SplitPath(cwd.c_str());
  }
  for (std::string& part : SplitPath(startFolder)) {
    if (part == "..") {
      if (!path.empty()) path.pop_back();
    } else if (part != ".") {
      path.push_back(std::move(part));
    }
  }
  return std::unique_ptr<UnixFiles>(new UnixFiles(UniqueFd(fd), std::move(path), known, others));
}

UnixFiles::UnixFiles(UniqueFd start, std::vector<std::string> startPath, bool startKnown,
                     OthersChanges others)
    : start_(std::move(start)),
      startPath_(std::move(startPath)),
      startKnown_(startKnown),
      folders_(others == OthersChanges::kFollowed) {
  startBase_ = folders_.AddBase(start_.get());
}

UnixFiles::Named& UnixFiles::Name(std::string_view name) {
  Named* recent = &named_[0];  // the one used last: the same operation may still hold it
  for (Named& n : named_) {
    if (n.base >= 0 && n.name == name) {
      n.used = ++clock_;
      return n;
    }
    if (n.used > recent->used) recent = &n;
  }
  // One that is spelled as the name but for some letters or digits becomes it at once (the
  // next file's name, the next sub-folder's); else the one used longest ago goes.
  Named* oldest = nullptr;
  for (Named& n : named_) {
    if (&n == recent) continue;
    if (n.plain && RespellPlainName(n.name, name, n.parts, n.path, n.key)) {
      n.used = ++clock_;
      n.name = name;
      n.seen = false;
      return n;
    }
    if (!oldest || n.used < oldest->used) oldest = &n;
  }
  Named& n = *oldest;
  n.used = ++clock_;
  n.name = name;
  n.plain = false;
  n.seen = false;
  // A relative name that climbs nowhere lies inside the start folder: formed without the
  // start folder's own components, which it would only lose again.
  bool inside = startKnown_ && !name.empty() && !IsAbsolute(name) &&
                !(name.size() >= 2 && name[1] == ':') && name.find("..") == std::string_view::npos;
  if (inside && SplitPlainName(name, static_cast<char>('0' + startBase_), n.parts, n.path, n.key,
                               n.wildcard)) {
    n.code = 0;
    n.base = startBase_;
    n.plain = true;
    return n;
  }
  static const std::vector<std::string> kNoFolder;
  // The full name's text is not needed here: the key stands for it.
  n.code = FormFullName(name, inside ? kNoFolder : startPath_, startKnown_, n.full,
                        /*formText=*/false);
  n.wildcard = n.code == 0 && HasWildcardInLastComponent(n.full);
  if (n.code) {
    n.parts.clear();
    n.base = startBase_;
  } else if (inside) {
    n.parts.swap(n.full.components);  // the components are the parts; each keeps its room
    n.base = startBase_;
  } else {
    n.base = BaseOf(n.full.components, n.parts);
  }
  JoinPath(n.parts, n.path);
  FormKey(static_cast<char>('0' + n.base), n.path, n.key);
  return n;
}

int UnixFiles::RootBase() {
  if (rootBase_ < 0) {
    root_.reset(sys::OpenFolderForNames(AT_FDCWD, "/"));
    rootBase_ = folders_.AddBase(root_.get());
  }
  return rootBase_;
}

int UnixFiles::BaseFd(int base) const { return base == startBase_ ? start_.get() : root_.get(); }

int UnixFiles::BaseOf(const std::vector<std::string>& components, std::vector<std::string>& parts) {
  // Inside the start folder, names are taken below it; anything else below the root.
  bool inside = startKnown_ && components.size() > startPath_.size();
  for (size_t i = 0; inside && i < startPath_.size(); ++i) inside = components[i] == startPath_[i];
  if (inside) {
    parts.assign(components.begin() + static_cast<long>(startPath_.size()), components.end());
    return startBase_;
  }
  parts = components;
  return RootBase();
}

Status UnixFiles::FolderOf(int base, const std::vector<std::string>& parts, Location& out,
                           FolderCache::Resolving how) {
  out.entry = parts.empty() ? "." : parts.back();
  std::span<const std::string> folder(parts.data(), parts.empty() ? 0 : parts.size() - 1);
  return folders_.Resolve(base, folder, out.folder, how);
}

Status UnixFiles::Check(const Named& name) const {
  if (name.wildcard) return Raise(kBadFileName);
  if (open_.KeyOpen(name.key)) return Raise(kFileAlreadyOpen);
  return Status();
}

Status UnixFiles::Adopt(UniqueFd fd, int fileNumber, Named& name) {
  if (name.seen) {
    // Asked again: a folder is told by a read of no bytes, at half fstat's cost.
    if (sys::IsFolder(fd.get())) {
      name.seen = false;
      return Raise(kPathFileAccessError);  // the PC refused to open a folder as a file
    }
  } else {
    struct stat st;
    bool known = fstat(fd.get(), &st) == 0;
    if (known && S_ISDIR(st.st_mode)) return Raise(kPathFileAccessError);
    name.seen = known && S_ISREG(st.st_mode);
    if (name.seen) name.seenAs = FactsOf(st);
  }
  if (fileNumber) open_.Add(fileNumber, std::move(fd), name.key);
  return Status();
}

bool UnixFiles::SourceThere(FolderRef& from, const std::string& source) {
  struct stat st;
  return fstatat(from.baseFd(), from.PathOf(source), &st, AT_SYMLINK_NOFOLLOW) == 0 ||
         errno != ENOENT;
}

size_t UnixFiles::openCount() const { return open_.count(); }

void UnixFiles::ForgetFolders() { folders_.LetGo(); }

Status UnixFiles::OpenForInput(std::string_view name, int fileNumber) {
  return Probe(name, fileNumber, nullptr);
}

Status UnixFiles::Locate(std::string_view name, std::string& spelled) {
  return Probe(name, 0, &spelled);
}

std::string UnixFiles::OnDisk(int base, FolderRef& folder, std::string_view entry) {
  std::string shown = base == startBase_ ? "" : "/";
  shown += folder.prefix();
  shown += entry;
  return shown;
}

Status UnixFiles::Probe(std::string_view name, int fileNumber, std::string* spelled) {
  folders_.BeginOperation(++operations_);
  if (name.empty()) return Raise(kBadFileNameOrNumber);
  Named& n = Name(name);
  if (spelled) *spelled = (n.base == startBase_ ? "" : "/") + n.path;
  if (n.code) return Raise(n.code);
  if (n.wildcard) return Raise(kBadFileName);
  bool keep = spelled == nullptr;
  if (keep && (fileNumber < 1 || fileNumber > 255)) return Raise(kBadFileNameOrNumber);
  if (keep && open_.Find(fileNumber)) return Raise(kFileAlreadyOpen);

  if (n.parts.empty()) return Raise(kPathFileAccessError);  // the start folder itself
  // A watched folder whose reports were just read knows its names: a missing one costs no call.
  if (!spelled &&
      folders_.KnownMissing(n.base, std::span(n.parts).first(n.parts.size() - 1), n.parts.back())) {
    return Raise(kFileNotFound);
  }
  // As written, one call; only a name missing so looks for its folder and another spelling.
  int fd = OpenForReading(BaseFd(n.base), n.path.c_str());
  if (fd < 0) {
    if (errno != ENOENT) return Raise(CodeForErrno(FileOp::kOpen, errno));
    // Missing as written: the folder's names tell whether it is there in another spelling,
    // or as something that cannot be opened, such as a link that leads nowhere.
    Location at;
    if (Status s = FolderOf(n.base, n.parts, at); !s.ok()) return s;
    if (spelled) *spelled = OnDisk(n.base, at.folder, at.entry);
    int code = 0;
    std::optional<std::string> spelling = folders_.Spelling(at.folder, at.entry, code);
    if (code) return Raise(code);
    if (!spelling) return Raise(kFileNotFound);
    if (spelled) *spelled = OnDisk(n.base, at.folder, *spelling);
    const char* path = at.folder.PathOf(*spelling);
    fd = OpenForReading(at.folder.baseFd(), path);
    if (fd < 0 && errno == ENOENT) {
      UniqueFd handle;
      if (NameIsThere(at.folder.baseFd(), path, handle)) {
        return Adopt(std::move(handle), fileNumber, n);
      }
      errno = ENOENT;
    }
    if (fd < 0) return Raise(CodeForErrno(FileOp::kOpen, errno));
    return Adopt(UniqueFd(fd), fileNumber, n);
  }
  return Adopt(UniqueFd(fd), fileNumber, n);
}

void UnixFiles::TellMove(int fromBase, FolderRef& from, const std::string& source, int toBase,
                         FolderRef& to, const std::string& target,
                         const std::optional<FileFacts>& facts) {
  FileAction action{FileAction::kMove, OnDisk(fromBase, from, source), OnDisk(toBase, to, target)};
  struct stat st;
  if (facts) {
    action.known = true;
    action.size = facts->size;
    action.mtimeNs = facts->mtimeNs;
  } else if (fstatat(to.baseFd(), to.PathOf(target), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    FileFacts f = FactsOf(st);
    action.known = true;
    action.size = f.size;
    action.mtimeNs = f.mtimeNs;
  }
  Tell(action);
}

Status UnixFiles::Examine(std::string_view name, FileFacts& facts) {
  std::string spelled;
  if (Status s = Locate(name, spelled); !s.ok()) return s;
  struct stat st;
  int base = IsAbsolute(spelled) ? RootBase() : startBase_;
  const char* path = spelled.c_str() + (IsAbsolute(spelled) ? 1 : 0);
  if (fstatat(BaseFd(base), path, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return Raise(CodeForErrno(FileOp::kOpen, errno));
  }
  facts = FactsOf(st);
  return Status();
}

Status UnixFiles::RemoveFolder(std::string_view name) {
  folders_.BeginOperation(++operations_);
  std::vector<std::string> parts = SplitPath(name);
  if (parts.empty()) return Raise(kPathNotFound);
  int base = IsAbsolute(name) ? RootBase() : startBase_;
  FolderRef at;
  if (Status s = folders_.Resolve(base, parts, at); !s.ok()) return s;
  std::string path = at.prefix();
  if (!path.empty()) path.pop_back();  // its trailing "/"
  if (Retrying([&] { return unlinkat(at.baseFd(), path.c_str(), AT_REMOVEDIR); }) != 0) {
    // Not empty, or not to be removed: the folder stays, as any made folder would.
    return Raise(CodeForErrno(FileOp::kMakeDirectory, errno == ENOTEMPTY ? EEXIST : errno));
  }
  folders_.LetGo();  // a folder gone changes where kept paths lead
  if (telling()) {
    std::string shown = OnDisk(base, at, "");
    if (!shown.empty()) shown.pop_back();
    Tell({FileAction::kRemoveFolder, "", shown});
  }
  return Status();
}

Status UnixFiles::ListNames(std::string_view folder, std::vector<std::string>& names,
                            const NameFilter& wanted) {
  folders_.BeginOperation(++operations_);
  names.clear();
  std::vector<std::string> parts = SplitPath(folder);
  int base = IsAbsolute(folder) ? RootBase() : startBase_;
  // A watched folder's names are all it holds: no listing needed.
  if (const NameIndex* known = folders_.WatchedNames(base, parts)) {
    known->ForEach([&](std::string_view name) {
      if (!wanted || wanted(name)) names.emplace_back(name);
    });
    return Status();
  }
  FolderRef at;
  if (Status s = folders_.Resolve(base, parts, at); !s.ok()) return s;
  struct Taking {
    std::vector<std::string>& names;
    const NameFilter& wanted;
  } taking{names, wanted};
  int code = 0;
  if (!folders_.Names(
          at,
          [](std::string_view name, void* context) {
            auto& t = *static_cast<Taking*>(context);
            if (!t.wanted || t.wanted(name)) t.names.emplace_back(name);
          },
          &taking, code)) {
    return Raise(code);
  }
  return Status();
}

Status UnixFiles::Stand(std::string_view folder, FolderStanding& standing) {
  folders_.BeginOperation(++operations_);
  standing = FolderStanding();
  std::vector<std::string> parts = SplitPath(folder);
  int base = IsAbsolute(folder) ? RootBase() : startBase_;
  // As written first, one call; only a miss resolves the folder without regard to case.
  FolderRef at;
  if (Status s = folders_.Resolve(base, parts, at, FolderCache::Resolving::kAsWritten); !s.ok()) {
    return s;
  }
  const char* path = at.prefix().empty() ? "." : at.prefix().c_str();
  if (sys::MountOf(at.baseFd(), path, standing.mount) != 0) {
    if (errno != ENOENT) return Raise(CodeForErrno(FileOp::kFolder, errno));
    if (Status s = folders_.Resolve(base, parts, at); !s.ok()) return s;
    path = at.prefix().empty() ? "." : at.prefix().c_str();
    if (sys::MountOf(at.baseFd(), path, standing.mount) != 0) {
      return Raise(CodeForErrno(FileOp::kFolder, errno));
    }
  }
  // A read-only mount (EROFS) and a folder this user may not write (EACCES) are what a rename
  // or a folder made in it would meet first, after another mount.
  if (faccessat(at.baseFd(), path, W_OK | X_OK, AT_EACCESS) != 0 &&
      (errno == EROFS || errno == EACCES || errno == EPERM)) {
    standing.refused = true;
    standing.why = KindOfErrno(errno);
  }
  return Status();
}

Status UnixFiles::CloseFile(int fileNumber) {
  if (fileNumber < 1 || fileNumber > 255) return Raise(kBadFileNameOrNumber);
  auto* file = open_.Find(fileNumber);
  if (!file) return Status();
  if (int error = open_.Release(*file).Close()) return Raise(CodeForErrno(FileOp::kClose, error));
  return Status();
}

Status UnixFiles::CloseAll() {
  int code = open_.CloseAll([](UniqueFd fd) {
    int error = fd.Close();
    return error ? CodeForErrno(FileOp::kClose, error) : 0;
  });
  return code ? Raise(code) : Status();
}

Status UnixFiles::RenameFile(std::string_view oldName, std::string_view newName) {
  folders_.BeginOperation(++operations_);
  Named& to_name = Name(newName);
  to_name.seen = false;  // whatever the rename does, both names are asked afresh after it
  if (to_name.code) return Raise(to_name.code);
  if (Status s = Check(to_name); !s.ok()) return s;
  Named& from_name = Name(oldName);
  // What the probe just before found the file to be, for the step's report.
  std::optional<FileFacts> facts;
  if (from_name.seen) facts = from_name.seenAs;
  from_name.seen = false;
  if (from_name.code) return Raise(from_name.code);
  if (Status s = Check(from_name); !s.ok()) return s;

  // The folders are taken as written, and the rename itself finds out whether they are there:
  // only a failure resolves them the long way before the move is tried again.
  Location to, from;
  using Resolving = FolderCache::Resolving;
  auto locate = [&](Resolving how) {
    if (Status s = FolderOf(to_name.base, to_name.parts, to, how); !s.ok()) return s;
    return FolderOf(from_name.base, from_name.parts, from, how);
  };
  if (Status s = locate(Resolving::kAsWritten); !s.ok()) return s;

  // The moved file keeps the spelling it has when the new name differs from it only in case.
  std::string source = from.entry;
  std::string target;
  for (int attempt = 0;; ++attempt) {
    target = SameWithoutCase(to.entry, source) ? source : to.entry;
    // A target there under any spelling is refused, never replaced: by what a kept folder
    // knows, by the rename itself for the exact name, and by the look after it.
    bool taken = folders_.KnownTaken(to.folder, target);
    int error = EEXIST;
    // Each folder ref forms its paths in a buffer of its own: the two stay apart.
    if (!taken) {
      journal_.Names(from_name.base, from.folder, source, to_name.base, to.folder, target);
      if (RenameNoReplace(from.folder.baseFd(), from.folder.PathOf(source), to.folder.baseFd(),
                          to.folder.PathOf(target), &journal_, &way_) == 0) {
        break;
      }
      error = errno;
      if (!to.folder.checked() || !from.folder.checked()) {
        if (Status s = locate(Resolving::kAsLastRead); !s.ok()) return s;
        source = from.entry;
        attempt = -1;
        continue;
      }
    }
    if (error == EEXIST) {
      // Taken, unless the name refused is the source's, as written but not as on disk.
      if (SourceThere(from.folder, source)) return Raise(kFileAlreadyExists);
      error = ENOENT;
    }
    if (error != ENOENT || attempt > 0) return Raise(CodeForErrno(FileOp::kRename, error));
    // Not there as written: under another spelling?
    int code = 0;
    std::optional<std::string> spelling = folders_.Spelling(from.folder, source, code);
    if (code) return Raise(code);
    if (!spelling || *spelling == source) return Raise(kFileNotFound);
    source = *spelling;
  }
  folders_.NameRemoved(from.folder, source);
  folders_.FileMovedIn(to.folder, target);
  // Only a look after the move can see a spelling of the name that someone else made while
  // it was under way: then the folder held the name first, and the file goes back.
  int code = 0;
  if (folders_.HeldInAnotherSpelling(to.folder, target, code) || code) {
    journal_.Names(to_name.base, to.folder, target, from_name.base, from.folder, source);
    if (RenameNoReplace(to.folder.baseFd(), to.folder.PathOf(target), from.folder.baseFd(),
                        from.folder.PathOf(source), &journal_, &way_) == 0) {
      folders_.NameRemoved(to.folder, target);
      folders_.NameAdded(from.folder, source);
    }
    return Raise(code ? code : kFileAlreadyExists);
  }
  if (telling())
    TellMove(from_name.base, from.folder, source, to_name.base, to.folder, target, facts);
  return Status();
}

Status UnixFiles::MakeDirectory(std::string_view name) {
  folders_.BeginOperation(++operations_);
  std::vector<std::string> parts = SplitPath(name);
  if (parts.empty()) return Raise(kPathNotFound);
  int base = IsAbsolute(name) ? RootBase() : startBase_;
  Location at;
  if (Status s = FolderOf(base, parts, at); !s.ok()) return s;
  if (at.entry != "." && at.entry != "..") {
    int code = 0;
    if (folders_.Spelling(at.folder, at.entry, code)) return Raise(kPathFileAccessError);
    if (code) return Raise(code);
  }
  if (Retrying([&] { return mkdirat(at.folder.baseFd(), at.folder.PathOf(at.entry), 0777); }) !=
      0) {
    return Raise(CodeForErrno(FileOp::kMakeDirectory, errno));
  }
  folders_.NameAdded(at.folder, at.entry);
  if (telling()) Tell({FileAction::kMakeFolder, "", OnDisk(base, at.folder, at.entry)});
  return Status();
}

}  // namespace drospikr

namespace drospikr {

namespace {

// The names in the folder `folder` below `baseFd` that `wanted(name)` is asked of, one by one.
template <typename Each>
bool EachEntry(int baseFd, const std::string& folder, Each each) {
  int fd = Retrying([&] {
    return openat(baseFd, folder.empty() ? "." : folder.c_str(),
                  O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  });
  if (fd < 0) return false;
  UniqueFd dir(fd);
  std::vector<char> buffer(32768);
  return sys::ReadFolder(
             fd, buffer.data(), buffer.size(), 0,
             [](std::string_view name, void* context) { (*static_cast<Each*>(context))(name); },
             &each) == 0;
}

std::pair<std::string, std::string> SplitLast(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// The start of the name a stopped move's new name is put aside under while it is compared.
constexpr char kAside[] = ".drospikr-undo-";

// A name of a stopped move as it is on disk: as written, else its spelling in its folder.
struct Found {
  bool there = false;
  std::string path;  // below its base, as spelled on disk
  struct stat st {};
};

Found FindSpelled(int baseFd, const std::string& path) {
  Found f;
  f.path = path;
  if (fstatat(baseFd, path.c_str(), &f.st, AT_SYMLINK_NOFOLLOW) == 0) {
    f.there = true;
    return f;
  }
  if (errno != ENOENT) return f;
  auto [folder, entry] = SplitLast(path);
  SpellingOf spelling(entry);
  EachEntry(baseFd, folder, [&](std::string_view name) { spelling.See(name); });
  if (std::optional<std::string> best = spelling.best()) {
    f.path = folder + *best;
    f.there = fstatat(baseFd, f.path.c_str(), &f.st, AT_SYMLINK_NOFOLLOW) == 0;
  }
  return f;
}

bool ReadFile(int baseFd, const std::string& path, std::string& bytes) {
  UniqueFd fd(OpenForReading(baseFd, path.c_str()));
  return fd && ReadWhole(fd.get(), bytes);
}

// The folder in the start folder that holds the folder of the records of moves: `pics` in any
// spelling ("PICS/"), else the start folder itself ("").
std::string RecordFolder(int startFd) {
  struct stat st;
  if (fstatat(startFd, "pics", &st, 0) == 0 && S_ISDIR(st.st_mode)) return "pics/";
  SpellingOf spelling("pics");
  EachEntry(startFd, "", [&](std::string_view name) { spelling.See(name); });
  std::optional<std::string> best = spelling.best();
  if (best && fstatat(startFd, best->c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode)) {
    return *best + "/";
  }
  return "";
}

}  // namespace

UnixFiles::Journal::~Journal() {
  // Nothing under way: the record has done its work for this run. Closed first: a share
  // refuses to remove a file that is open. Its folder goes too, unless another run's record
  // is in it.
  if (fd_ && !written_) {
    fd_.reset();
    int start = files_.start_.get();
    if (unlinkat(start, path_.c_str(), 0) == 0) {
      unlinkat(start, path_.substr(0, path_.rfind('/')).c_str(), AT_REMOVEDIR);
    }
  }
}

void UnixFiles::Journal::Names(int fromBase, FolderRef& from, const std::string& source, int toBase,
                               FolderRef& to, const std::string& target) {
  move_ = {fromBase, toBase, &from, &to, &source, &target};
}

void UnixFiles::Journal::Begin(MoveIntent::Way way) {
  written_ = false;
  if (!fd_ && !unavailable_) {
    std::string folder = RecordFolder(files_.start_.get()) + kMoveRecordsFolder;
    mkdirat(files_.start_.get(), folder.c_str(), 0755);  // there already, or refused: the open says
    path_ = folder + "/" + MoveRecordName(getpid());
    fd_.reset(Retrying([&] {
      return openat(files_.start_.get(), path_.c_str(),
                    O_WRONLY | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644);
    }));
    struct stat st;
    // Where no record can be kept (a folder this user may not write), the move goes on as
    // before: it fails there anyway, or needs none.
    if (fd_ && fstat(fd_.get(), &st) != 0) fd_.reset();
    unavailable_ = !fd_;
    size_ = fd_ ? st.st_size : 0;
  }
  if (!fd_ || !move_.from) return;
  MoveIntent intent;
  intent.way = way;
  intent.from = files_.OnDisk(move_.fromBase, *move_.from, *move_.source);
  intent.to = files_.OnDisk(move_.toBase, *move_.to, *move_.target);
  std::string text = size_ == 0 ? std::string(kIntentHeader) : "";
  text += FormIntent(intent);
  written_ = Append(text);
  shownFrom_ = intent.from;
  shownTo_ = intent.to;
}

bool UnixFiles::Journal::Append(std::string_view text) {
  ssize_t put = Retrying([&] { return pwrite(fd_.get(), text.data(), text.size(), size_); });
  if (put > 0) size_ += put;
  return put == static_cast<ssize_t>(text.size());
}

// Nothing to write: an empty file under the new name of a reservation move that never ended is
// the program's own, as the probe before the move found the name free and the run holds the
// folder. One write fewer a move, where each is a round trip to a server.
void UnixFiles::Journal::Reserved() {}

void UnixFiles::Journal::End() {
  if (written_) Append(kDoneLine);
  written_ = false;
}

void UnixFiles::Journal::WrittenBack(int error) {
  std::string line = "drospikr: another program put a file of its own under " +
                     ShownName(shownTo_) + " as " + ShownName(shownFrom_) + " moved there; ";
  line += error == 0
              ? ShownName(shownFrom_) + " is back where it was"
              : ShownName(shownFrom_) + " could not be written back: " + std::strerror(error);
  files_.notes_.push_back(std::move(line));
}

std::pair<int, std::string> UnixFiles::Recorded(const std::string& name) {
  if (IsAbsolute(name)) return {RootBase(), name.substr(1)};
  return {startBase_, name};
}

std::string MoveRecordName(long pid) {
  char host[256] = "";
  if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  return RecordName(host, pid);
}

namespace {

// Whether the run that keeps the record `name` (as `st` found it) may still be at work, on
// another mount of this folder, where the lock does not reach: a process of this machine that
// is alive, or a record of another machine's that was written in the last two minutes.
bool MayBeUnderWay(const std::string& name, const struct stat& st) {
  std::string host;
  long pid = 0;
  if (ParseRecordName(name, host, pid) && name == MoveRecordName(pid)) {
    return pid != getpid() && sys::ProcessAlive(pid);
  }
  return time(nullptr) - st.st_mtim.tv_sec < 120;
}

}  // namespace

void UnixFiles::FinishStoppedMoves() {
  // The records' folder, in pics and (for a record made before pics was there) in the game
  // folder: where no move ever needed one, each is one look-up that finds nothing.
  std::string pics = RecordFolder(start_.get());
  std::vector<std::string> folders = {pics + kMoveRecordsFolder};
  if (!pics.empty()) folders.emplace_back(kMoveRecordsFolder);
  std::vector<std::string> records;
  for (const std::string& folder : folders) {
    EachEntry(start_.get(), folder, [&](std::string_view name) {
      if (name.substr(0, sizeof kMoveIntentName - 1) == kMoveIntentName) {
        records.push_back(folder + "/" + std::string(name));
      }
    });
  }
  for (const std::string& path : records) {
    UniqueFd fd(Retrying([&] {
      return openat(start_.get(), path.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    }));
    if (!fd) continue;
    struct stat st;
    std::string text;
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (MayBeUnderWay(path.substr(path.rfind('/') + 1), st)) continue;
    if (!ReadWhole(fd.get(), text)) continue;
    fd.reset();  // a share refuses to remove a file that is open
    bool settled = true;
    for (const MoveIntent& move : UnfinishedMoves(text)) {
      settled &= FinishStoppedMove(move);
    }
    if (settled) unlinkat(start_.get(), path.c_str(), 0);  // else kept for the next run
  }
  if (!records.empty()) {
    for (const std::string& folder : folders) unlinkat(start_.get(), folder.c_str(), AT_REMOVEDIR);
  }
  folders_.LetGo();  // the names changed behind the folder cache's back
}

bool UnixFiles::SettleAside(int folderFd, const std::string& aside, int fromFd,
                            const std::string& from, const std::string& to) {
  std::string asideBytes, fromBytes;
  if (ReadFile(folderFd, aside, asideBytes) && ReadFile(fromFd, from, fromBytes) &&
      asideBytes == fromBytes) {
    unlinkat(folderFd, aside.c_str(), 0);  // a second name of the screenshot, or its copy
    return false;
  }
  std::string shownFrom = (fromFd == start_.get() ? "" : "/") + from;
  std::string shownTo = (folderFd == start_.get() ? "" : "/") + to;
  if (RenameNoReplace(folderFd, aside.c_str(), folderFd, to.c_str()) == 0) {
    // Put back, unless the screenshot has gone from the game folder since: nothing to compare.
    struct stat st;
    if (fstatat(fromFd, from.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    notes_.push_back("drospikr: a move that was stopped half way left two different files, " +
                     ShownName(shownFrom) + " and " + ShownName(shownTo) +
                     "; both are kept: look at them");
    return true;
  }
  std::string shownAside = (folderFd == start_.get() ? "" : "/") + aside;
  notes_.push_back("drospikr: a move that was stopped half way left two different files, " +
                   ShownName(shownFrom) + " and " + ShownName(shownAside) +
                   "; both are kept: look at them");
  return true;
}

bool UnixFiles::FinishStoppedMove(const MoveIntent& intent) {
  auto [fromBase, fromPath] = Recorded(intent.from);
  auto [toBase, toPath] = Recorded(intent.to);
  int fromFd = BaseFd(fromBase), toFd = BaseFd(toBase);
  Found from = FindSpelled(fromFd, fromPath);
  // A stop in the middle of an earlier undo of this move left the new name put aside.
  std::string toFolder = SplitLast(toPath).first;
  std::vector<std::string> asides;
  EachEntry(toFd, toFolder, [&](std::string_view name) {
    if (name.substr(0, sizeof kAside - 1) == kAside) asides.emplace_back(name);
  });
  bool settled = false;
  for (const std::string& aside : asides) {
    settled |= SettleAside(toFd, toFolder + aside, fromFd, from.path, toPath);
  }
  if (settled) return true;  // the two files are named already
  Found to = FindSpelled(toFd, toPath);
  // One name alone: the move had not begun, was undone, or was whole.
  if (!from.there || !to.there) return true;
  // One entry under two spellings, on a file system that matches case itself: a rename onto
  // its own name in another spelling, which leaves nothing to finish.
  const auto fromSplit = SplitLast(from.path), toSplit = SplitLast(to.path);
  const std::string &fromFolder = fromSplit.first, &fromEntry = fromSplit.second;
  const std::string &spelledFolder = toSplit.first, &toEntry = toSplit.second;
  if (fromBase == toBase && fromFolder == spelledFolder && SameWithoutCase(fromEntry, toEntry)) {
    bool fromListed = false, toListed = false;
    if (fromEntry != toEntry) {
      EachEntry(fromFd, fromFolder, [&](std::string_view name) {
        fromListed |= name == fromEntry;
        toListed |= name == toEntry;
      });
    }
    if (!fromListed || !toListed) return true;
  }
  // The program's own reservation, the file not yet renamed over it: taken back while it is
  // still empty. (Only a name the probe found free is reserved: a player's file is never one.)
  bool emptyFile = S_ISREG(to.st.st_mode) && to.st.st_size == 0;
  if (intent.way == MoveIntent::Way::kReservation && emptyFile) {
    struct stat again;
    if (fstatat(toFd, to.path.c_str(), &again, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(again.st_mode) && again.st_size == 0) {
      unlinkat(toFd, to.path.c_str(), 0);
    }
    return true;
  }
  // Both names there: the contents decide, and the move is undone, for the run to make it
  // again and count it. The new name is first put aside under a name of this run's own, so
  // that what is removed is what was compared, whatever another program does meanwhile.
  std::string aside = spelledFolder + kAside + std::to_string(getpid());
  if (Retrying([&] { return renameat(toFd, to.path.c_str(), toFd, aside.c_str()); }) != 0) {
    return false;
  }
  SettleAside(toFd, aside, fromFd, from.path, to.path);
  return true;
}

}  // namespace drospikr
