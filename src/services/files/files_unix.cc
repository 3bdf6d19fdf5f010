#include "services/files/files_unix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "services/error_codes.h"
#include "services/files/name_index.h"
#include "services/quoting.h"
#include "services/retrying.h"
#include "services/system_calls.h"

namespace drospikr {

namespace {

Status Raise(int code) { return Status::Raise(code); }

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

bool IsAbsolute(std::string_view path) {
  return !path.empty() && (path[0] == '/' || path[0] == '\\');
}

FileIdentity IdentityOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev),
          static_cast<uint64_t>(st.st_ino),
          static_cast<uint32_t>(st.st_mode),
          static_cast<uint32_t>(st.st_uid),
          static_cast<uint32_t>(st.st_gid),
          static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

}  // namespace

int OpenForReading(int folder, const char* name) {
  return Retrying(
      [&] { return openat(folder, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
}

FileFacts FactsOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_size),
          static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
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
  startBase_ = folders_.watches().AddBase(start_.get());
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
    rootBase_ = folders_.watches().AddBase(root_.get());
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
                           FolderResolver::Resolving how) {
  out.entry = parts.empty() ? "." : parts.back();
  std::span<const std::string> folder(parts.data(), parts.empty() ? 0 : parts.size() - 1);
  return folders_.resolver().Resolve(base, folder, out.folder, how);
}

Status UnixFiles::Check(const Named& name) const {
  if (name.wildcard) return Raise(kBadFileName);
  if (open_.KeyOpen(name.key)) return Raise(kFileAlreadyOpen);
  return Status();
}

Status UnixFiles::Adopt(UniqueFd fd, int fileNumber, Named& name) {
  // Every open learns the file afresh: a name asked again may lead to another file by now.
  struct stat st;
  bool known = fstat(fd.get(), &st) == 0;
  name.seen = known && S_ISREG(st.st_mode);
  // The PC refused to open a folder as a file.
  if (known && S_ISDIR(st.st_mode)) return Raise(kPathFileAccessError);
  if (name.seen) {
    name.seenAs = FactsOf(st);
    name.seenId = IdentityOf(st);
  }
  if (fileNumber) open_.Add(fileNumber, std::move(fd), name.key);
  return Status();
}

const UnixFiles::BaseDisk& UnixFiles::DiskOf(int base) {
  BaseDisk& disk = base == startBase_ ? startDisk_ : rootDisk_;
  if (!disk.known) {
    struct stat st;
    disk.known = true;
    sys::FileSystemKind kind = sys::KindOf(BaseFd(base));
    disk.present = kind.statusIsPresent && fstat(BaseFd(base), &st) == 0;
    if (disk.present) disk.device = static_cast<uint64_t>(st.st_dev);
    disk.remote = kind.lookUpIsARoundTrip;
  }
  return disk;
}

bool UnixFiles::OnPresentDisk(const Named& name) {
  const BaseDisk& disk = DiskOf(name.base);
  return disk.present && name.seenId.device == disk.device;
}

bool UnixFiles::OpensAsBefore(const Named& name) const {
  // The look checks the way to the name as the open would (each folder's search permission);
  // the file's own permissions move its status change time, and its size and modification
  // time are compared too, so that a change within one tick of the clock is seen.
  struct stat st;
  return fstatat(BaseFd(name.base), name.path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         IdentityOf(st) == name.seenId && FactsOf(st) == name.seenAs;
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
  folders_.resolver().BeginOperation(++operations_);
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
  if (!spelled && folders_.check().KnownMissing(
                      n.base, std::span(n.parts).first(n.parts.size() - 1), n.parts.back())) {
    return Raise(kFileNotFound);
  }
  // Asked again (the screenshot, at each step of a walk): one look stands for the open and its
  // close. What a probe opens is never read, so the file is kept under its number without a
  // descriptor.
  if (keep && n.seen && OnPresentDisk(n) && OpensAsBefore(n)) {
    open_.Add(fileNumber, UniqueFd(), n.key);
    return Status();
  }
  // As written, one call; only a name missing so looks for its folder and another spelling.
  // Where a look-up is a round trip, a name in the folder where the last probe missed (the
  // sub-folder a batch fills) is looked at first: a look tells a name missing as written by
  // itself, where an open that misses needs a second to tell a link that leads nowhere. A
  // name found elsewhere (the screenshots) is opened at once, as a look before would cost one
  // round trip more.
  const bool remote = DiskOf(n.base).remote;
  std::string_view folder(n.path.data(), n.path.rfind('/') + 1);  // "" in the base itself
  const bool missedHere = remote && n.base == missedBase_ && folder == missedIn_;
  bool absent = false;
  if (missedHere) {
    struct stat st;
    absent =
        fstatat(BaseFd(n.base), n.path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
  }
  int fd = absent ? -1 : OpenForReading(BaseFd(n.base), n.path.c_str());
  const int openError = fd >= 0 ? 0 : absent ? ENOENT : errno;
  if (remote && openError == ENOENT) {
    missedBase_ = n.base;
    missedIn_.assign(folder);
  } else if (missedHere) {
    missedBase_ = -1;  // a name there was found: the folder is no longer being filled
  }
  if (fd < 0) {
    if (openError != ENOENT) return Raise(CodeForErrno(FileOp::kOpen, openError));
    // Missing as written: the folder's names tell whether it is there in another spelling,
    // or as something that cannot be opened, such as a link that leads nowhere.
    Location at;
    if (Status s = FolderOf(n.base, n.parts, at); !s.ok()) return s;
    if (spelled) *spelled = OnDisk(n.base, at.folder, at.entry);
    int code = 0;
    std::optional<std::string> spelling =
        folders_.resolver().Spelling(at.folder, at.entry, code, absent);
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
  std::optional<FileFacts> known = facts;
  struct stat st;
  if (!known && fstatat(to.baseFd(), to.PathOf(target), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    known = FactsOf(st);
  }
  if (known) {
    action.known = true;
    action.size = known->size;
    action.mtimeNs = known->mtimeNs;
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
  folders_.resolver().BeginOperation(++operations_);
  std::vector<std::string> parts = SplitPath(name);
  if (parts.empty()) return Raise(kPathNotFound);
  int base = IsAbsolute(name) ? RootBase() : startBase_;
  FolderRef at;
  if (Status s = folders_.resolver().Resolve(base, parts, at); !s.ok()) return s;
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
  folders_.resolver().BeginOperation(++operations_);
  names.clear();
  std::vector<std::string> parts = SplitPath(folder);
  int base = IsAbsolute(folder) ? RootBase() : startBase_;
  // A watched folder's names, brought up to date with every report, are all it holds: no
  // listing needed.
  folders_.watches().Refresh();
  std::string key;
  AppendFolderKey(key, base, parts);
  if (const NameIndex* known = folders_.watches().WatchedNames(base, parts, key)) {
    known->ForEach([&](std::string_view name) {
      if (!wanted || wanted(name)) names.emplace_back(name);
    });
    return Status();
  }
  FolderRef at;
  if (Status s = folders_.resolver().Resolve(base, parts, at); !s.ok()) return s;
  struct Taking {
    std::vector<std::string>& names;
    const NameFilter& wanted;
  } taking{names, wanted};
  int code = 0;
  if (!folders_.resolver().Names(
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
  folders_.resolver().BeginOperation(++operations_);
  standing = FolderStanding();
  std::vector<std::string> parts = SplitPath(folder);
  int base = IsAbsolute(folder) ? RootBase() : startBase_;
  // As written first, one call; only a miss resolves the folder without regard to case.
  FolderRef at;
  if (Status s =
          folders_.resolver().Resolve(base, parts, at, FolderResolver::Resolving::kAsWritten);
      !s.ok()) {
    return s;
  }
  const char* path = at.prefix().empty() ? "." : at.prefix().c_str();
  if (sys::MountOf(at.baseFd(), path, standing.mount) != 0) {
    if (errno != ENOENT) return Raise(CodeForErrno(FileOp::kFolder, errno));
    if (Status s = folders_.resolver().Resolve(base, parts, at); !s.ok()) return s;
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
  folders_.resolver().BeginOperation(++operations_);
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
  using Resolving = FolderResolver::Resolving;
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
    bool taken = folders_.resolver().KnownTaken(to.folder, target);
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
    std::optional<std::string> spelling = folders_.resolver().Spelling(from.folder, source, code);
    if (code) return Raise(code);
    if (!spelling || *spelling == source) return Raise(kFileNotFound);
    source = *spelling;
  }
  folders_.check().NameRemoved(from.folder, source);
  folders_.check().FileMovedIn(to.folder, target);
  // Only a look after the move can see a spelling of the name that someone else made while
  // it was under way: then the folder held the name first, and the file goes back.
  int code = 0;
  if (folders_.check().HeldInAnotherSpelling(to.folder, target, code) || code) {
    journal_.Names(to_name.base, to.folder, target, from_name.base, from.folder, source);
    if (RenameNoReplace(to.folder.baseFd(), to.folder.PathOf(target), from.folder.baseFd(),
                        from.folder.PathOf(source), &journal_, &way_) == 0) {
      folders_.check().NameRemoved(to.folder, target);
      folders_.check().NameAdded(from.folder, source);
    }
    return Raise(code ? code : kFileAlreadyExists);
  }
  if (telling())
    TellMove(from_name.base, from.folder, source, to_name.base, to.folder, target, facts);
  return Status();
}

Status UnixFiles::MakeDirectory(std::string_view name) {
  folders_.resolver().BeginOperation(++operations_);
  std::vector<std::string> parts = SplitPath(name);
  if (parts.empty()) return Raise(kPathNotFound);
  int base = IsAbsolute(name) ? RootBase() : startBase_;
  Location at;
  if (Status s = FolderOf(base, parts, at); !s.ok()) return s;
  if (at.entry != "." && at.entry != "..") {
    int code = 0;
    if (folders_.resolver().Spelling(at.folder, at.entry, code)) return Raise(kPathFileAccessError);
    if (code) return Raise(code);
  }
  if (Retrying([&] { return mkdirat(at.folder.baseFd(), at.folder.PathOf(at.entry), 0777); }) !=
      0) {
    return Raise(CodeForErrno(FileOp::kMakeDirectory, errno));
  }
  folders_.check().NameAdded(at.folder, at.entry);
  if (telling()) Tell({FileAction::kMakeFolder, "", OnDisk(base, at.folder, at.entry)});
  return Status();
}

}  // namespace drospikr
