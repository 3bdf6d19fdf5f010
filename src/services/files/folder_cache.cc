#include "services/files/folder_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "services/error_codes.h"
#include "services/files/full_name.h"
#include "services/files/host_errors.h"
#include "services/retrying.h"

namespace drospikr {

namespace {

// Changes to a folder's names, and the folder itself moving or going away.
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t kGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;
constexpr size_t kMostKept = 64;  // folders kept open at once
// A folder is kept once scanning it again would cost more than keeping it does (a watch, and
// the kernel's work on every change): when its names were asked for this often, or when it
// is big.
constexpr int kAsksBeforeKeeping = 8;
// A folder whose first read of entries brings this much (some 500 names) is big: worth
// keeping from its first scan on.
constexpr size_t kBigListingBytes = 16 * 1024;

// A name with no letter has no other spelling: no scan can find one.
bool HasLetters(std::string_view name) {
  for (char c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  }
  return false;
}

int OpenAs(int parent, const char* name, int flags) {
  return Retrying([&] { return openat(parent, name, flags | O_DIRECTORY | O_CLOEXEC); });
}

// Opens a folder so that it can be listed through the same descriptor when it may be read,
// and else only to resolve names in it (a folder that may be searched but not read).
int OpenFolder(int parent, const char* name) {
  int fd = OpenAs(parent, name, O_RDONLY);
  if (fd < 0 && errno == EACCES) fd = OpenAs(parent, name, O_PATH);
  return fd;
}

void AppendKey(std::string& key, int base, std::span<const std::string> path) {
  key += static_cast<char>('0' + base);
  for (const std::string& part : path) {
    key += '/';
    key += part;
  }
}

std::string KeyOf(int base, std::span<const std::string> path) {
  std::string key;
  AppendKey(key, base, path);
  return key;
}

// Hands `fd` to a detached grandchild that holds nothing else and closes it once `release`
// (returned) is closed: the last close of an inotify instance that had watches waits for the
// kernel to retire them (often 20 ms and more), and the program's end need not wait for that.
// The caller closes its own `fd` first and then `release`, so the grandchild's close is the
// last. -1 when no process could be started.
int HandOverLastClose(int fd) {
  int gate[2];
  if (pipe2(gate, O_CLOEXEC) != 0) return -1;
  pid_t child = fork();
  if (child < 0) {
    close(gate[0]);
    close(gate[1]);
    return -1;
  }
  if (child == 0) {
    if (fork() == 0) {
      // Only async-signal-safe calls here: the parent may have had other threads.
      int keep[2] = {std::min(fd, gate[0]), std::max(fd, gate[0])};
      if (keep[0] > 0) close_range(0, static_cast<unsigned>(keep[0]) - 1, 0);
      close_range(static_cast<unsigned>(keep[0]) + 1, static_cast<unsigned>(keep[1]) - 1, 0);
      close_range(static_cast<unsigned>(keep[1]) + 1, ~0U, 0);
      char byte;
      Retrying([&] { return read(gate[0], &byte, 1); });
      close(fd);
    }
    _exit(0);
  }
  close(gate[0]);
  Retrying([&] { return waitpid(child, nullptr, 0); });
  return gate[1];
}
}  // namespace

FolderCache::~FolderCache() {
  if (!watch_ || watched_.empty()) return;
  if (int release = HandOverLastClose(watch_.get()); release >= 0) {
    watch_.Close();
    close(release);
    return;
  }
  // Watches taken away one by one first: closing an instance that still has them takes the
  // kernel longer.
  for (const auto& [wd, folder] : watched_) inotify_rm_watch(watch_.get(), wd);
}

int FolderCache::AddBase(int fd) {
  Base base;
  base.fd = fd;
  bases_.push_back(std::move(base));
  return static_cast<int>(bases_.size() - 1);
}

bool FolderCache::StartWatching() {
  if (watch_) return true;
  if (mayWatch_) watch_.reset(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  mayWatch_ = watch_.valid();
  return mayWatch_;
}

int FolderCache::Watch(int fd) {
  if (!StartWatching()) return -1;
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  return inotify_add_watch(watch_.get(), path.c_str(), kWatchMask);
}

bool FolderCache::IsBase(int wd) const {
  for (const Base& b : bases_) {
    if (b.kept && b.kept->wd == wd) return true;
  }
  return false;
}

void FolderCache::Refresh() {
  if (!watch_) return;
  for (;;) {
    ssize_t n = read(watch_.get(), buffer_.get(), kBufferBytes);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN) DropAll();  // events may be lost: trust nothing kept
      return;
    }
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer_.get() + at);
      Apply(event->wd, event->mask, event->len ? event->name : "");
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    // A read that left room for another event took every event there was.
    if (static_cast<size_t>(n) + sizeof(inotify_event) + NAME_MAX + 1 <= kBufferBytes) return;
  }
}

void FolderCache::Apply(int wd, uint32_t mask, std::string_view name) {
  if (mask & IN_Q_OVERFLOW) {
    DropAll();
    return;
  }
  auto it = watched_.find(wd);
  if (it == watched_.end()) return;
  std::shared_ptr<Folder> folder = it->second;
  if (mask & kGone) {
    if (IsBase(wd)) {
      // Names are resolved against the base's descriptor, so its moving changes nothing;
      // its watch going away means nothing below it can be kept any more.
      if (mask & IN_MOVE_SELF) return;
      DropAll();
      for (Base& b : bases_) {
        if (b.kept == folder) b.kept.reset();
      }
      folder->wd = -1;
      watched_.erase(wd);
      return;
    }
    DropPathsThrough(wd, "");
    return;
  }
  if (folder->names) {
    if (mask & (IN_CREATE | IN_MOVED_TO)) folder->names->Add(name);
    if (mask & (IN_DELETE | IN_MOVED_FROM)) folder->names->Remove(name);
  }
  // A name added or taken away can change which spelling of it wins.
  DropPathsThrough(wd, LowerName(name));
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
  ForgetUnused(path.wd);
  for (const auto& [way, component] : path.way) ForgetUnused(way);
}

void FolderCache::ForgetUnused(int wd) {
  if (IsBase(wd)) return;
  for (const auto& [key, path] : paths_) {
    if (path.wd == wd) return;
    for (const auto& [way, component] : path.way) {
      if (way == wd) return;
    }
  }
  auto it = watched_.find(wd);
  if (it == watched_.end()) return;
  it->second->wd = -1;
  watched_.erase(it);
  inotify_rm_watch(watch_.get(), wd);  // fails harmlessly when the folder already went
}

void FolderCache::DropAll() {
  paths_.clear();
  for (auto it = watched_.begin(); it != watched_.end();) {
    if (IsBase(it->first)) {
      it->second->names.reset();
      ++it;
      continue;
    }
    inotify_rm_watch(watch_.get(), it->first);
    it->second->wd = -1;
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

ssize_t FolderCache::ReadEntries(int dir) {
  return Retrying([&] { return getdents64(dir, buffer_.get(), kBufferBytes); });
}

std::optional<NameIndex> FolderCache::Scan(Folder& folder, bool stopWhenBig) {
  // Listed through its own descriptor when it was opened for reading (from the start again
  // when it was listed before); one opened only to resolve names fails to read, and the
  // listing then opens the folder for itself.
  int dir = folder.fd;
  ssize_t n = -1;
  if (!folder.listed || lseek(dir, 0, SEEK_SET) == 0) n = ReadEntries(dir);
  folder.listed = true;
  UniqueFd owner;
  if (n < 0) {
    dir = OpenAs(folder.fd, ".", O_RDONLY);
    if (dir < 0) return NameIndex();  // not listable: no other spelling there
    owner.reset(dir);
    n = ReadEntries(dir);
  }
  if (stopWhenBig && n > 0 && static_cast<size_t>(n) >= kBigListingBytes) return std::nullopt;
  NameIndex names;
  for (; n > 0; n = ReadEntries(dir)) {
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer_.get() + at);
      std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.Add(name);
      at += entry->d_reclen;
    }
  }
  ++scans_;
  return names;
}

std::shared_ptr<FolderRef::Folder> FolderCache::KeptBase(int base) {
  Base& b = bases_[static_cast<size_t>(base)];
  if (b.kept) return b.kept;
  int wd = Watch(b.fd);
  if (wd < 0) return nullptr;
  std::shared_ptr<Folder>& folder = watched_[wd];
  if (!folder) {
    folder = std::make_shared<Folder>();
    folder->fd = b.fd;
    folder->wd = wd;
  }
  b.kept = folder;
  return folder;
}

std::shared_ptr<FolderRef::Folder> FolderCache::Keep(int base, std::span<const std::string> path) {
  if (path.empty()) return KeptBase(base);
  std::string key = KeyOf(base, path);
  if (auto it = paths_.find(key); it != paths_.end()) {
    it->second.used = ++clock_;
    return watched_.at(it->second.wd);
  }
  // The folders on the way are watched before the next is looked up in them, so that no
  // change to them can slip in between.
  FolderRef parent;
  parent.folder_ = Keep(base, path.first(path.size() - 1));
  if (!parent.folder_) return nullptr;
  UniqueFd fd;
  if (!Step(parent, path.back(), fd).ok()) return nullptr;
  int wd = Watch(fd.get());
  if (wd < 0) return nullptr;
  Path kept;
  kept.wd = wd;
  if (path.size() > 1) kept.way = paths_.at(KeyOf(base, path.first(path.size() - 1))).way;
  kept.way.emplace_back(parent.folder_->wd, LowerName(path.back()));
  kept.used = ++clock_;
  std::shared_ptr<Folder>& folder = watched_[wd];
  if (!folder) {  // another path may lead to the same folder
    folder = std::make_shared<Folder>();
    folder->owned = std::move(fd);
    folder->fd = folder->owned.get();
    folder->wd = wd;
  }
  std::shared_ptr<Folder> result = folder;
  paths_[key] = std::move(kept);
  Evict();
  return result;
}

Status FolderCache::Resolve(int base, std::span<const std::string> path, FolderRef& out) {
  Refresh();
  return Find(base, path, out);
}

Status FolderCache::ResolveAlso(int base, std::span<const std::string> path, FolderRef& out) {
  return Find(base, path, out);
}

Status FolderCache::Find(int base, std::span<const std::string> path, FolderRef& out) {
  out.base_ = base;
  out.path_.clear();
  const Base& b = bases_[static_cast<size_t>(base)];
  if (path.empty() && b.kept) {
    out.folder_ = b.kept;
    return Status();
  }
  key_.clear();
  AppendKey(key_, base, path);
  auto kept = paths_.find(key_);
  if (kept != paths_.end()) {
    kept->second.used = ++clock_;
    out.folder_ = watched_.at(kept->second.wd);
    return Status();
  }
  out.path_.assign(path.begin(), path.end());
  auto asked = asked_.find(key_);
  if (asked != asked_.end() && asked->second >= kAsksBeforeKeeping) {
    out.folder_ = Keep(base, path);
    if (out.folder_) return Status();
  }
  out.folder_ = std::make_shared<Folder>();
  if (path.empty()) {
    out.folder_->fd = b.fd;
    return Status();
  }
  // As written, one call; only a miss goes component by component.
  JoinPath(path, joined_);
  int fd = OpenFolder(b.fd, joined_.c_str());
  if (fd < 0) {
    if (errno != ENOENT) return Status::Raise(CodeForErrno(FileOp::kFolder, errno));
    FolderRef parent;
    if (Status s = Find(base, path.first(path.size() - 1), parent); !s.ok()) return s;
    UniqueFd step;
    if (Status s = Step(parent, path.back(), step); !s.ok()) return s;
    fd = step.release();
  }
  out.folder_->owned.reset(fd);
  out.folder_->fd = fd;
  return Status();
}

Status FolderCache::Step(FolderRef& parent, const std::string& component, UniqueFd& out) {
  int fd = OpenFolder(parent.fd(), component.c_str());
  if (fd < 0) {
    int error = errno;
    if (error != ENOENT) return Status::Raise(CodeForErrno(FileOp::kFolder, error));
    std::optional<std::string> spelling = Spelling(parent, component);
    if (!spelling || *spelling == component) return Status::Raise(kPathNotFound);
    fd = OpenFolder(parent.fd(), spelling->c_str());
    if (fd < 0) return Status::Raise(CodeForErrno(FileOp::kFolder, errno));
  }
  out.reset(fd);
  return Status();
}

std::optional<std::string> FolderCache::Spelling(FolderRef& folder, std::string_view name) {
  if (!folder.folder_) return std::nullopt;
  if (!HasLetters(name)) {
    // Only the name as written: there when the folder says so (its names kept) or when asked.
    if (folder.folder_->names) return folder.folder_->names->Find(name);
    struct stat st;
    if (fstatat(folder.fd(), std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      return std::string(name);
    }
    return std::nullopt;
  }
  if (!folder.folder_->names) {
    bool mayKeep = folder.folder_->wd < 0 && folder.base_ >= 0;
    if (mayKeep) ++asked_[KeyOf(folder.base_, folder.path_)];
    folder.folder_->names = Scan(*folder.folder_, /*stopWhenBig=*/mayKeep);
  }
  if (!folder.folder_->names) {
    // Big: kept, it is listed once more, after its watch is in place.
    if (std::shared_ptr<Folder> kept = Keep(folder.base_, folder.path_)) folder.folder_ = kept;
    if (!folder.folder_->names) folder.folder_->names = Scan(*folder.folder_, false);
  }
  return folder.folder_->names->Find(name);
}

}  // namespace drospikr
