#include "services/files/folder_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "services/error_codes.h"
#include "services/files/full_name.h"
#include "services/files/host_errors.h"
#include "services/retrying.h"
#include "services/system_calls.h"

namespace drospikr {

namespace {

constexpr size_t kMostKept = 64;  // paths kept at once: watches, and no descriptors
// A folder is kept once scanning it again would cost more than keeping it does (a watch, and
// the kernel's work on every change): when it was looked at this often, or when it is big.
constexpr int kAsksBeforeKeeping = 8;
// A folder whose first read of entries brings this much (some 500 names) is big: worth
// keeping from its first scan on.
constexpr size_t kBigListingBytes = 16 * 1024;
// The reports the look after a move read count as all there are for the operations that
// follow it in a batch, some microseconds later: the next file's probe and its destination's.
// A wait for the user lets go of everything (LetGo), so it never falls in between.
constexpr uint64_t kOperationsAnsweredByTheLook = 2;
// The folder scanned last is read again by the look after a move into it in the same operation
// or the one after it (the destination's probe, then the rename).
constexpr uint64_t kOperationsThatReuseAScan = 1;

// A name with no letter has no other spelling: no scan can find one.
bool HasLetters(std::string_view name) {
  for (char c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  }
  return false;
}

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

void AppendKey(std::string& key, int base, std::span<const std::string> path) {
  size_t at = key.size(), size = 1;
  for (const std::string& part : path) size += part.size() + 1;
  key.resize(at + size);
  char* k = key.data() + at;
  *k++ = static_cast<char>('0' + base);
  for (const std::string& part : path) {
    *k++ = '/';
    std::memcpy(k, part.data(), part.size());
    k += part.size();
  }
}

std::string KeyOf(int base, std::span<const std::string> path) {
  std::string key;
  AppendKey(key, base, path);
  return key;
}

// "PICS/001/" without its last component: "PICS/".
std::string ParentPrefix(const std::string& prefix) {
  size_t end = prefix.size() >= 2 ? prefix.rfind('/', prefix.size() - 2) : std::string::npos;
  return end == std::string::npos ? std::string() : prefix.substr(0, end + 1);
}

}  // namespace

const char* FolderRef::PathOf(std::string_view name) {
  path_.resize(prefix_.size() + name.size());
  std::memcpy(path_.data(), prefix_.data(), prefix_.size());
  std::memcpy(path_.data() + prefix_.size(), name.data(), name.size());
  return path_.c_str();
}

FolderCache::FolderCache(bool watch)
    : mayWatch_(watch), buffer_(std::make_unique_for_overwrite<char[]>(kBufferBytes)) {}

FolderCache::~FolderCache() { LetGo(); }

void FolderCache::LetGo() {
  // The last close of an instance with live watches waits for the kernel to retire them
  // (8-17 ms, measured); taken away one by one first, they cost well under a millisecond.
  DropAll();
  for (auto& [wd, folder] : watched_) {  // the bases' watches, which DropAll keeps
    sys::WatchRemove(watch_.get(), wd);
    folder->wd = -1;
    folder->kept = false;
  }
  watched_.clear();
  for (Base& b : bases_) b.kept.reset();
  readAt_ = 0;
  last_ = {};
}

int FolderCache::AddBase(int fd) {
  Base base;
  base.fd = fd;
  bases_.push_back(std::move(base));
  return static_cast<int>(bases_.size() - 1);
}

bool FolderCache::StartWatching() {
  if (watch_) return true;
  if (mayWatch_) watch_.reset(sys::WatchStart());
  mayWatch_ = watch_.valid();
  return mayWatch_;
}

int FolderCache::Watch(int base, const std::string& prefix) {
  if (!StartWatching()) return -1;
  return sys::WatchAdd(watch_.get(), bases_[static_cast<size_t>(base)].fd, prefix);
}

bool FolderCache::IsBase(int wd) const {
  for (const Base& b : bases_) {
    if (b.kept && b.kept->wd == wd) return true;
  }
  return false;
}

bool FolderCache::Refresh(int wd, std::string_view ours) {
  if (!watch_) return false;
  struct Reading {
    FolderCache* cache;
    int wd;
    std::string_view ours;
    bool seen, conflict;
  } reading{this, wd, ours, ours.empty(), false};
  auto each = [](int watch, uint32_t events, std::string_view name, void* context) {
    auto& r = *static_cast<Reading*>(context);
    if (!r.seen && watch == r.wd && (events & sys::kArrived)) {
      // Another spelling that arrived before ours was there first.
      if (name == r.ours) {
        r.seen = true;
      } else if (SameWithoutCase(name, r.ours)) {
        r.conflict = true;
      }
    }
    r.cache->Apply(watch, events, name);
  };
  for (;;) {
    int more = sys::WatchRead(watch_.get(), buffer_.get(), kBufferBytes, each, &reading);
    if (more < 0) DropAll();  // events may be lost: trust nothing kept
    if (more != 1) return reading.conflict;
  }
}

void FolderCache::Apply(int wd, uint32_t events, std::string_view name) {
  if (events & sys::kOverflow) {
    DropAll();
    return;
  }
  auto it = watched_.find(wd);
  if (it == watched_.end()) return;
  std::shared_ptr<Folder> folder = it->second;
  if (events & sys::kGone) {
    if (IsBase(wd)) {
      // Names are resolved against the base's descriptor, so its moving changes nothing;
      // its watch going away means nothing below it can be kept any more.
      if (events & sys::kMoved) return;
      DropAll();
      for (Base& b : bases_) {
        if (b.kept == folder) b.kept.reset();
      }
      folder->wd = -1;
      folder->kept = false;
      watched_.erase(wd);
      return;
    }
    DropPathsThrough(wd, "");
    return;
  }
  if (folder->names) {
    if (events & sys::kArrived) folder->names->Add(name);
    if (events & sys::kLeft) folder->names->Remove(name);
  }
  // A name added or taken away can change which spelling of it wins, where a kept path
  // goes through the folder by that name.
  if (IsOnTheWayAs(wd, name)) DropPathsThrough(wd, LowerName(name));
}

bool FolderCache::IsOnTheWayAs(int wd, std::string_view name) const {
  for (const auto& [key, path] : paths_) {
    for (const auto& [way, component] : path.way) {
      if (way == wd && SameWithoutCase(component, name)) return true;
    }
  }
  return false;
}

void FolderCache::DropPathsThrough(int wd, std::string_view lowerName) {
  std::vector<std::string> stale;
  for (const auto& [key, path] : paths_) {
    bool through = lowerName.empty() && path.wd == wd;
    for (const auto& [way, component] : path.way) {
      through = through || (way == wd && (lowerName.empty() || component == lowerName));
    }
    if (through) stale.push_back(key);
  }
  for (const std::string& key : stale) DropPath(key);
  if (lowerName.empty()) ForgetUnused(wd);
}

void FolderCache::DropPath(const std::string& key) {
  auto it = paths_.find(key);
  if (it == paths_.end()) return;
  Path path = std::move(it->second);
  paths_.erase(it);
  path.folder->kept = false;
  ForgetUnused(path.wd);
  for (const auto& [way, component] : path.way) ForgetUnused(way);
}

void FolderCache::ForgetUnused(int wd) {
  if (wd < 0 || IsBase(wd)) return;
  for (const auto& [key, path] : paths_) {
    if (path.wd == wd) return;
    for (const auto& [way, component] : path.way) {
      if (way == wd) return;
    }
  }
  auto it = watched_.find(wd);
  if (it == watched_.end()) return;
  it->second->wd = -1;
  it->second->kept = false;
  watched_.erase(it);
  sys::WatchRemove(watch_.get(), wd);  // fails harmlessly when the folder already went
}

void FolderCache::DropAll() {
  for (auto& [key, path] : paths_) path.folder->kept = false;
  paths_.clear();
  for (auto it = watched_.begin(); it != watched_.end();) {
    if (IsBase(it->first)) {
      it->second->names.reset();
      ++it;
      continue;
    }
    sys::WatchRemove(watch_.get(), it->first);
    it->second->wd = -1;
    it->second->kept = false;
    it = watched_.erase(it);
  }
}

void FolderCache::Evict() {
  while (paths_.size() > kMostKept) {
    auto oldest = std::min_element(paths_.begin(), paths_.end(), [](const auto& a, const auto& b) {
      return a.second.used < b.second.used;
    });
    DropPath(oldest->first);
  }
}

std::optional<NameIndex> FolderCache::Scan(FolderRef& folder, bool stopWhenBig, int& code,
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
    if (!dir) {
      const char* path = folder.prefix_.empty() ? "." : folder.prefix_.c_str();
      dir.reset(Retrying(
          [&] { return openat(folder.baseFd_, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    }
    if (dir) {
      result = sys::ReadFolder(
          dir.get(), buffer_.get(), kBufferBytes, stopWhenBig ? kBigListingBytes : 0,
          [](std::string_view name, void* index) { static_cast<NameIndex*>(index)->Add(name); },
          &names);
    }
    // A folder read again that lacks the file just moved into it is not where the path now
    // leads (it was replaced meanwhile): the path's folder is read instead.
    if (!again || result != 0 || names.Contains(arrived)) break;
    again = false;
    dir.reset();
    names = NameIndex();
  }
  if (result < 0) {
    int error = errno;
    // Not listable, or gone meanwhile: no other spelling there. Anything else answers nothing.
    if (error == EACCES || error == EPERM || error == ENOENT || error == ENOTDIR) {
      return NameIndex();
    }
    code = CodeForErrno(FileOp::kFolder, error);
    return std::nullopt;
  }
  // Kept open, for the look after a move into it that may follow: one descriptor at most.
  if (folder.base_ >= 0) {
    last_.dir = std::move(dir);
    last_.key = folder.key_;
    last_.operation = operation_;
  }
  if (result == 1) return std::nullopt;  // big
  ++scans_;
  return names;
}

std::shared_ptr<FolderRef::Folder> FolderCache::KeptBase(int base) {
  Base& b = bases_[static_cast<size_t>(base)];
  if (b.kept) return b.kept;
  std::shared_ptr<Folder> folder = std::make_shared<Folder>();
  folder->kept = true;
  if (int wd = Watch(base, ""); wd >= 0) {
    std::shared_ptr<Folder>& watched = watched_[wd];
    if (watched) {
      folder = watched;
    } else {
      folder->wd = wd;
      watched = folder;
    }
  }
  b.kept = folder;
  return folder;
}

std::shared_ptr<FolderRef::Folder> FolderCache::KeepUnwatched(int base,
                                                              std::span<const std::string> path,
                                                              const std::string& prefix) {
  Path kept;
  kept.folder = std::make_shared<Folder>();
  kept.folder->kept = true;
  kept.prefix = prefix;
  kept.used = ++clock_;
  std::shared_ptr<Folder> result = kept.folder;
  paths_[KeyOf(base, path)] = std::move(kept);
  Evict();
  return result;
}

std::shared_ptr<FolderRef::Folder> FolderCache::Keep(int base, std::span<const std::string> path,
                                                     const std::string& prefix) {
  if (path.empty()) return KeptBase(base);
  std::string key = KeyOf(base, path);
  if (auto it = paths_.find(key); it != paths_.end()) {
    it->second.used = ++clock_;
    return it->second.folder;
  }
  if (!StartWatching()) return KeepUnwatched(base, path, prefix);
  // The folders on the way are watched first, so that no change to them can slip in between.
  std::shared_ptr<Folder> parent = Keep(base, path.first(path.size() - 1), ParentPrefix(prefix));
  if (!parent || parent->wd < 0) return KeepUnwatched(base, path, prefix);
  int wd = Watch(base, prefix);
  if (wd < 0) return KeepUnwatched(base, path, prefix);  // the kernel refused the watch
  Path kept;
  kept.wd = wd;
  kept.prefix = prefix;
  if (path.size() > 1) {
    auto way = paths_.find(KeyOf(base, path.first(path.size() - 1)));
    if (way != paths_.end()) kept.way = way->second.way;
  }
  kept.way.emplace_back(parent->wd, LowerName(path.back()));
  kept.used = ++clock_;
  std::shared_ptr<Folder>& folder = watched_[wd];
  if (!folder) {  // another path may lead to the same folder
    folder = std::make_shared<Folder>();
    folder->wd = wd;
  }
  folder->kept = true;
  kept.folder = folder;
  std::shared_ptr<Folder> result = folder;
  paths_[key] = std::move(kept);
  Evict();
  return result;
}

Status FolderCache::Resolve(int base, std::span<const std::string> path, FolderRef& out) {
  Refresh();
  return Find(base, path, out, Lookup::kOpened);
}

Status FolderCache::ResolveAlso(int base, std::span<const std::string> path, FolderRef& out,
                                bool trust) {
  return Find(base, path, out, trust ? Lookup::kTrusted : Lookup::kChecked);
}

Status FolderCache::Find(int base, std::span<const std::string> path, FolderRef& out,
                         Lookup lookup) {
  const Base& b = bases_[static_cast<size_t>(base)];
  out.checked_ = true;
  out.dir_.reset();
  out.base_ = base;
  out.baseFd_ = b.fd;
  out.key_.clear();
  AppendKey(out.key_, base, path);
  out.parts_ = path;
  if (path.empty()) {
    out.prefix_.clear();
    out.folder_ = b.kept ? b.kept : std::make_shared<Folder>();
    return Status();
  }
  if (auto kept = paths_.find(out.key_); kept != paths_.end()) {
    kept->second.used = ++clock_;
    out.folder_ = kept->second.folder;
    out.prefix_ = kept->second.prefix;
    return Status();
  }
  auto asked = asked_.find(out.key_);
  const bool keep = asked != asked_.end() && asked->second >= kAsksBeforeKeeping;
  // As written, one call; only a miss goes component by component.
  JoinPath(path, joined_);
  if (lookup == Lookup::kTrusted && !keep) {
    out.checked_ = false;
    out.prefix_ = joined_ + "/";
    out.folder_ = std::make_shared<Folder>();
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
    out.folder_ = Keep(base, path, out.prefix_);
    if (out.folder_) return Status();
  }
  out.folder_ = std::make_shared<Folder>();
  return Status();
}

Status FolderCache::Step(FolderRef& parent, const std::string& component, std::string& spelled) {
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

bool FolderCache::MatchesCaseItself(const FolderRef& folder) {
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

std::optional<std::string> FolderCache::Spelling(FolderRef& folder, std::string_view name,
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
    folder.folder_->names = Scan(folder, mayKeep && mayWatch_, code);
    if (code) return std::nullopt;
    if (mayKeep && !mayWatch_ && folder.folder_->names) {
      // No watches to keep it true: kept for the run, following the program's own changes.
      std::shared_ptr<Folder> kept = Keep(folder.base_, folder.parts_, folder.prefix_);
      if (kept) {
        kept->names = std::move(folder.folder_->names);
        folder.folder_ = kept;
      }
    }
  }
  if (!folder.folder_->names) {
    // Big: kept, it is listed once more, after its watch is in place.
    if (std::shared_ptr<Folder> kept = Keep(folder.base_, folder.parts_, folder.prefix_)) {
      folder.folder_ = kept;
    }
    if (!folder.folder_->names) folder.folder_->names = Scan(folder, false, code);
    if (code || !folder.folder_->names) return std::nullopt;
  }
  return folder.folder_->names->Find(name);
}

bool FolderCache::TakenBeside(FolderRef& folder, std::string_view name, int& code) {
  code = 0;
  folder.dir_.reset();  // opened before the move: the look after it goes by the path
  if (!folder.folder_) return false;
  std::shared_ptr<Folder> f = folder.folder_;
  // Where the file system matches the case itself, it refused any other spelling already; a
  // watched folder still takes in its reports, among them the move's own (see Arrived).
  if (!HasLetters(name) || MatchesCaseItself(folder)) {
    if (f->kept && f->wd >= 0) Refresh();
    return false;
  }
  int arrivals = folder.base_ >= 0 ? ++arrivals_[folder.key_] : 1;
  if (f->kept && f->wd >= 0) {
    bool conflict = Refresh(f->wd, name);
    if (f->kept && f->names) {
      readAt_ = operation_;
      return conflict;
    }
    // The reports were lost, or did not cover the folder: look at it afresh.
  } else if (f->kept && f->names) {
    // Kept without watches: its first few arrivals are checked by a fresh listing, which
    // the kept names then take; after that only the program's own changes are known.
    if (arrivals <= kAsksBeforeKeeping) {
      std::optional<NameIndex> names = Scan(folder, false, code, name);
      if (code || !names) return false;
      f->names = std::move(names);
    }
    f->names->Add(name);
    return f->names->HasOtherSpelling(name);
  }
  // The first few arrivals in a folder are checked by a fresh listing; a folder used more, or
  // big, is kept from here on and listed once, after its watch is in place.
  bool keep = folder.base_ >= 0 && arrivals > kAsksBeforeKeeping;
  std::optional<NameIndex> names;
  if (!keep) {
    names = Scan(folder, mayWatch_, code, name);
    if (code) return false;
    keep = !names;  // big
  }
  if (keep) {
    if (std::shared_ptr<Folder> kept = Keep(folder.base_, folder.parts_, folder.prefix_)) {
      folder.folder_ = kept;
      kept->names = Scan(folder, false, code);
      if (code || !kept->names) return false;
      return kept->names->HasOtherSpelling(name);
    }
    names = Scan(folder, false, code);
    if (code || !names) return false;
  }
  return names->HasOtherSpelling(name);
}

bool FolderCache::KnownTaken(const FolderRef& folder, std::string_view name) const {
  const std::shared_ptr<Folder>& f = folder.folder_;
  return f && f->kept && f->names && f->names->HasAnySpelling(name);
}

bool FolderCache::KnownMissing(int base, std::span<const std::string> path, std::string_view name) {
  // Only the probe that follows a move, as the next file of a batch does, goes without
  // reading: the look after that move read every report a moment ago.
  if (readAt_ == 0 || operation_ - readAt_ > kOperationsAnsweredByTheLook) return false;
  const Folder* folder = nullptr;
  if (path.empty()) {
    folder = bases_[static_cast<size_t>(base)].kept.get();
  } else {
    askedKey_.clear();
    AppendKey(askedKey_, base, path);
    if (auto kept = paths_.find(askedKey_); kept != paths_.end()) {
      folder = kept->second.folder.get();
    }
  }
  if (!folder || !folder->kept || folder->wd < 0 || !folder->names ||
      folder->names->HasAnySpelling(name)) {
    return false;
  }
  readAt_ = 0;
  return true;
}

void FolderCache::Arrived(FolderRef& folder, std::string_view name) {
  // A watched folder's own report brings the name, read by TakenBeside right after.
  if (folder.folder_ && folder.folder_->kept && folder.folder_->wd >= 0) return;
  Added(folder, name);
}

void FolderCache::Added(FolderRef& folder, std::string_view name) {
  if (folder.folder_ && folder.folder_->kept && folder.folder_->names) {
    folder.folder_->names->Add(name);
  }
}

void FolderCache::Removed(FolderRef& folder, std::string_view name) {
  if (folder.folder_ && folder.folder_->kept && folder.folder_->names) {
    folder.folder_->names->Remove(name);
  }
}

}  // namespace drospikr
