#include "services/files/folder_resolver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "services/error_codes.h"
#include "services/files/full_name.h"
#include "services/files/host_errors.h"
#include "services/retrying.h"
#include "services/system_calls.h"

namespace drospikr {

namespace {

// A folder whose first read of entries brings this much (some 500 names) is big: worth
// keeping from its first scan on.
constexpr size_t kBigListingBytes = 16 * 1024;
// The folder scanned last is read again by the look after a move into it in the same operation
// or the one after it (the destination's probe, then the rename).
constexpr uint64_t kOperationsThatReuseAScan = 1;

// True when `path` below `base` is a folder (following links, as opening it would); else
// false with the reason in `error` (ENOTDIR for a name that is no folder).
bool IsFolderAt(int base, const char* path, int& error) {
  struct stat st;
  if (Retrying([&] { return fstatat(base, path, &st, 0); }) != 0) {
    error = errno;
    return false;
  }
  if (S_ISDIR(st.st_mode)) return true;
  error = ENOTDIR;
  return false;
}

}  // namespace

FolderResolver::FolderResolver(FolderWatches& watches, FolderSource& source)
    : watches_(watches),
      source_(source),
      buffer_(std::make_unique_for_overwrite<char[]>(kBufferBytes)) {}

Status FolderResolver::Resolve(int base, std::span<const std::string> path, FolderRef& out,
                               Resolving how) {
  switch (how) {
    case Resolving::kFresh:
      watches_.Refresh();
      return Find(base, path, out, Lookup::kOpened);
    case Resolving::kAsLastRead:
      return Find(base, path, out, Lookup::kChecked);
    case Resolving::kAsWritten:
      break;
  }
  return Find(base, path, out, Lookup::kTrusted);
}

Status FolderResolver::Find(int base, std::span<const std::string> path, FolderRef& out,
                            Lookup lookup) {
  const FolderWatches::Base& b = watches_.base(base);
  out.checked_ = true;
  out.dir_.reset();
  out.base_ = base;
  out.baseFd_ = b.fd;
  out.key_.clear();
  AppendFolderKey(out.key_, base, path);
  out.parts_ = path;
  if (path.empty()) {
    out.prefix_.clear();
    out.folder_ = b.kept ? b.kept : std::make_shared<KeptFolder>();
    return Status();
  }
  if (const FolderWatches::Path* kept = watches_.Use(out.key_)) {
    out.folder_ = kept->folder;
    out.prefix_ = kept->prefix;
    return Status();
  }
  auto asked = asked_.find(out.key_);
  const bool keep = asked != asked_.end() && asked->second >= kAsksBeforeKeeping;
  // As written, one call; only a miss goes component by component.
  JoinPath(path, joined_);
  if (lookup == Lookup::kTrusted && !keep) {
    out.checked_ = false;
    out.prefix_ = joined_ + "/";
    out.folder_ = std::make_shared<KeptFolder>();
    return Status();
  }
  int error = 0;
  bool found = false;
  if (lookup == Lookup::kOpened) {
    int fd =
        Retrying([&] { return openat(b.fd, joined_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd >= 0) {
      out.dir_.reset(fd);
      found = true;
    } else if (errno == ENOENT) {
      error = ENOENT;
    }
  }
  // Any other refusal to open it (one that may be searched but not read) is fstatat's to tell.
  if (!found && error != ENOENT) found = IsFolderAt(b.fd, joined_.c_str(), error);
  if (found) {
    out.prefix_ = joined_ + "/";
  } else {
    if (error != ENOENT) return Status::Raise(CodeForErrno(FileOp::kFolder, error));
    FolderRef parent;
    if (Status s = Find(base, path.first(path.size() - 1), parent); !s.ok()) return s;
    std::string spelled;
    if (Status s = Step(parent, path.back(), spelled); !s.ok()) return s;
    out.prefix_ = parent.prefix_ + spelled + "/";
  }
  if (keep) {
    // A kept folder is listed after its watch is in place, by a fresh open.
    out.dir_.reset();
    out.folder_ = watches_.Keep(base, path, out.prefix_);
    if (out.folder_) return Status();
  }
  out.folder_ = std::make_shared<KeptFolder>();
  return Status();
}

Status FolderResolver::Step(FolderRef& parent, const std::string& component, std::string& spelled) {
  int error = 0;
  if (IsFolderAt(parent.baseFd_, parent.PathOf(component), error)) {
    spelled = component;
    return Status();
  }
  if (error != ENOENT) return Status::Raise(CodeForErrno(FileOp::kFolder, error));
  int code = 0;
  std::optional<std::string> spelling = Spelling(parent, component, code);
  if (code) return Status::Raise(code);
  if (!spelling || *spelling == component) return Status::Raise(kPathNotFound);
  if (!IsFolderAt(parent.baseFd_, parent.PathOf(*spelling), error)) {
    return Status::Raise(CodeForErrno(FileOp::kFolder, error));
  }
  spelled = *spelling;
  return Status();
}

bool FolderResolver::MatchesCaseItself(const FolderRef& folder) {
  // The deepest component of the way with a letter in it, looked up with its case changed:
  // where the same folder answers, the file system matches the case itself. Folders that
  // share that component (pics/001, pics/002, ...) share the answer.
  const std::string& way = folder.prefix_;
  size_t start = std::string::npos, end = 0;
  for (size_t at = 0; at < way.size();) {
    size_t slash = way.find('/', at);
    if (slash == std::string::npos) slash = way.size();
    if (HasLetters(std::string_view(way).substr(at, slash - at))) start = at, end = slash;
    at = slash + 1;
  }
  if (start == std::string::npos) return false;
  caseKey_.assign(1, static_cast<char>('0' + folder.base_));
  caseKey_.append(way, 0, end);
  auto [known, fresh] = caseBlind_.try_emplace(caseKey_, false);
  if (!fresh) return known->second;
  std::string changed = way.substr(0, end);
  for (size_t i = start; i < end; ++i) {
    char& c = changed[i];
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  struct stat as, other;
  if (fstatat(folder.baseFd_, way.substr(0, end).c_str(), &as, 0) != 0 ||
      fstatat(folder.baseFd_, changed.c_str(), &other, 0) != 0) {
    return false;  // the changed name is not there: the file system tells case apart
  }
  if (as.st_dev == other.st_dev && as.st_ino == other.st_ino) return known->second = true;
  // Inode numbers that follow the name looked up (FUSE) prove nothing: the changed name
  // answers by the file system's own matching only if no entry is spelled so.
  FolderRef parent;
  parent.baseFd_ = folder.baseFd_;
  parent.base_ = -1;
  parent.prefix_ = way.substr(0, start);
  int code = 0;
  std::optional<NameIndex> names = Scan(parent, false, code);
  std::string_view component = std::string_view(changed).substr(start, end - start);
  known->second = !code && names && names->size() > 0 && !names->Contains(component);
  return known->second;
}

std::optional<std::string> FolderResolver::Spelling(FolderRef& folder, std::string_view name,
                                                    int& code) {
  code = 0;
  if (!folder.folder_) return std::nullopt;
  if (!HasLetters(name) || MatchesCaseItself(folder)) {
    // Only the name as written: there when the folder says so (its names kept) or when asked.
    if (folder.folder_->names) return folder.folder_->names->Find(name);
    struct stat st;
    if (fstatat(folder.baseFd_, folder.PathOf(name), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      return std::string(name);
    }
    return std::nullopt;
  }
  if (!folder.folder_->names) {
    bool mayKeep = !folder.folder_->kept && folder.base_ >= 0;
    if (mayKeep) ++asked_[folder.key_];
    // Not kept, or kept on a way and asked for the first time: the listing answers as it is
    // read, with no index; a big one is kept below. A kept folder asked again is indexed.
    bool firstAsk = folder.folder_->kept && folder.folder_->wd >= 0 && ++folder.folder_->asks == 1;
    if ((mayKeep && watches_.mayWatch()) || firstAsk) {
      bool big = false;
      std::optional<std::string> found = Search(folder, name, big, code);
      if (code || !big) return found;
    } else {
      folder.folder_->names = Scan(folder, false, code);
      if (code) return std::nullopt;
    }
    if (mayKeep && !watches_.mayWatch() && folder.folder_->names) {
      // No watches to keep it true: kept for the run, following the program's own changes.
      std::shared_ptr<KeptFolder> kept = watches_.Keep(folder.base_, folder.parts_, folder.prefix_);
      if (kept) {
        kept->names = std::move(folder.folder_->names);
        folder.folder_ = kept;
      }
    }
  }
  if (!folder.folder_->names) {
    // Big: kept, it is listed once more, after its watch is in place.
    if (std::shared_ptr<KeptFolder> kept =
            watches_.Keep(folder.base_, folder.parts_, folder.prefix_)) {
      folder.folder_ = kept;
    }
    if (!folder.folder_->names) folder.folder_->names = Scan(folder, false, code);
    if (code || !folder.folder_->names) return std::nullopt;
  }
  return folder.folder_->names->Find(name);
}

bool FolderResolver::KnownTaken(const FolderRef& folder, std::string_view name) const {
  const std::shared_ptr<KeptFolder>& f = folder.folder_;
  return f && f->kept && f->names && f->names->HasAnySpelling(name);
}

int FolderResolver::Read(FolderRef& folder, UniqueFd& dir, bool stopWhenBig,
                         void (*each)(std::string_view name, void* context), void* context) {
  if (!dir) {
    const char* path = folder.prefix_.empty() ? "." : folder.prefix_.c_str();
    dir.reset(
        Retrying([&] { return openat(folder.baseFd_, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  }
  whole_.bytes = 0;
  if (!dir) return -1;
  size_t whole = 0;
  int result = source_.ReadFolder(dir.get(), buffer_.get(), kBufferBytes,
                                  stopWhenBig ? kBigListingBytes : 0, each, context, &whole);
  if (result == 0 && whole > 0 && folder.base_ >= 0) whole_ = {folder.key_, whole, operation_};
  return result;
}

bool FolderResolver::Names(FolderRef& folder, void (*each)(std::string_view name, void* context),
                           void* context, int& code) {
  code = 0;
  if (whole_.bytes > 0 && whole_.key == folder.key_ &&
      operation_ - whole_.operation <= kOperationsThatReuseAScan) {
    sys::EachName(buffer_.get(), whole_.bytes, each, context);
    return true;
  }
  UniqueFd dir = std::move(folder.dir_);
  int result = Read(folder, dir, false, each, context);
  return Ended(folder, dir, result, code) != ReadEnd::kFailed;
}

std::optional<std::string> FolderResolver::Search(FolderRef& folder, std::string_view name,
                                                  bool& big, int& code) {
  UniqueFd dir = std::move(folder.dir_);
  SpellingOf spelling(name);
  int result = Read(
      folder, dir, true,
      [](std::string_view entry, void* context) { static_cast<SpellingOf*>(context)->See(entry); },
      &spelling);
  ReadEnd end = Ended(folder, dir, result, code);
  big = end == ReadEnd::kBig;
  if (end != ReadEnd::kRead) return std::nullopt;
  return spelling.best();
}

FolderResolver::ReadEnd FolderResolver::Ended(FolderRef& folder, UniqueFd& dir, int result,
                                              int& code) {
  if (result < 0) {
    int error = errno;
    // Not listable, or gone meanwhile: no other spelling there. Anything else answers nothing.
    if (error == EACCES || error == EPERM || error == ENOENT || error == ENOTDIR) {
      return ReadEnd::kUnlistable;
    }
    code = CodeForErrno(FileOp::kFolder, error);
    return ReadEnd::kFailed;
  }
  // Kept open, for the look after a move into it that may follow: one descriptor at most.
  if (folder.base_ >= 0) {
    last_.dir = std::move(dir);
    last_.key = folder.key_;
    last_.operation = operation_;
  }
  if (result == 1) return ReadEnd::kBig;
  ++scans_;
  return ReadEnd::kRead;
}

std::optional<NameIndex> FolderResolver::Scan(FolderRef& folder, bool stopWhenBig, int& code,
                                              std::string_view arrived) {
  UniqueFd dir = std::move(folder.dir_);
  // The look after a move into the folder scanned moments ago reads that folder again.
  bool again = false;
  if (!dir && !arrived.empty() && last_.dir && last_.key == folder.key_ &&
      operation_ - last_.operation <= kOperationsThatReuseAScan &&
      lseek(last_.dir.get(), 0, SEEK_SET) == 0) {
    dir = std::move(last_.dir);
    again = true;
  }
  NameIndex names;
  int result = -1;
  for (;;) {
    result = Read(
        folder, dir, stopWhenBig,
        [](std::string_view name, void* index) { static_cast<NameIndex*>(index)->Add(name); },
        &names);
    // A folder read again that lacks the file just moved into it is not where the path now
    // leads (it was replaced meanwhile): the path's folder is read instead.
    if (!again || result != 0 || names.Contains(arrived)) break;
    again = false;
    dir.reset();
    names = NameIndex();
  }
  switch (Ended(folder, dir, result, code)) {
    case ReadEnd::kRead:
      return names;
    case ReadEnd::kUnlistable:
      return NameIndex();
    case ReadEnd::kBig:
    case ReadEnd::kFailed:
      break;
  }
  return std::nullopt;
}

}  // namespace drospikr
