/*
 * Keeps resolved folder paths usable between operations by applying the kernel's change reports to
 * them. Keep watches a folder and the folders on its way from a base, then stores the path in
 * paths_; the folder is shared by watch number in watched_, so several paths can lead to one.
 * Refresh reads the waiting reports and passes them to Apply, which updates kept names or drops
 * the paths a change could affect. What Use, Find and WatchedNames answer is thus as of the last
 * Refresh.
 */
#include "services/files/folder_watches.h"

#include <algorithm>

#include "services/files/name_index.h"
#include "services/system_calls.h"

namespace drospikr {

namespace {

constexpr size_t kMostKept = 64;  // paths kept at once: watches, and no descriptors

std::string KeyOf(int base, std::span<const std::string> path) {
  std::string key;
  AppendFolderKey(key, base, path);
  return key;
}

// "PICS/001/" without its last component: "PICS/".
std::string ParentPrefix(const std::string& prefix) {
  // The search starts before the closing slash: in "PICS/001/" (9 characters) it runs back from
  // index 7 and finds the slash at 4. "PICS/" has no earlier slash and gives the empty prefix, the
  // base.
  size_t end = prefix.size() >= 2 ? prefix.rfind('/', prefix.size() - 2) : std::string::npos;
  return end == std::string::npos ? std::string() : prefix.substr(0, end + 1);
}

}  // namespace

FolderWatches::FolderWatches(bool watch, FolderSource& source)
    : mayWatch_(watch),
      source_(source),
      buffer_(std::make_unique_for_overwrite<char[]>(kBufferBytes)) {}

FolderWatches::~FolderWatches() {
  LetGo();
  sys::WatchEnd(watch_.release());
}

void FolderWatches::LetGo() {
  // The last close of an instance with live watches waits for the kernel to retire them
  // (8-17 ms, measured); taken away one by one first, they cost well under a millisecond.
  DropAll();
  for (auto& [wd, folder] : watched_) {  // the bases' watches, which DropAll keeps
    sys::WatchRemove(watch_.get(), wd);
    folder->wd = -1;
    folder->kept = false;
  }
  watched_.clear();
  // The bases stay registered with their descriptors, so KeptBase can watch them anew after this.
  for (Base& b : bases_) b.kept.reset();
}

int FolderWatches::AddBase(int fd) {
  Base base;
  base.fd = fd;
  bases_.push_back(std::move(base));
  return static_cast<int>(bases_.size() - 1);
}

// Stamps the path as just used, which puts off its eviction; Find looks without stamping.
const FolderWatches::Path* FolderWatches::Use(const std::string& key) {
  auto kept = paths_.find(key);
  if (kept == paths_.end()) return nullptr;
  kept->second.used = ++clock_;
  return &kept->second;
}

const FolderWatches::Path* FolderWatches::Find(const std::string& key) const {
  auto kept = paths_.find(key);
  return kept == paths_.end() ? nullptr : &kept->second;
}

const NameIndex* FolderWatches::WatchedNames(int base, std::span<const std::string> path,
                                             const std::string& key) const {
  const KeptFolder* folder = nullptr;
  if (path.empty()) {
    folder = bases_[static_cast<size_t>(base)].kept.get();
  } else if (const Path* kept = Find(key)) {
    folder = kept->folder.get();
  }
  // Names count as current only while a live watch reports their changes; DropAll also clears a
  // base's names while its watch lives on.
  if (!folder || !folder->kept || folder->wd < 0 || !folder->names) return nullptr;
  return &*folder->names;
}

bool FolderWatches::StartWatching() {
  if (watch_) return true;
  if (mayWatch_) watch_.reset(sys::WatchStart());
  // A failed start is remembered here, so later calls return false without trying again.
  mayWatch_ = watch_.valid();
  return mayWatch_;
}

int FolderWatches::Watch(int base, const std::string& prefix) {
  if (!StartWatching()) return -1;
  return sys::WatchAdd(watch_.get(), bases_[static_cast<size_t>(base)].fd, prefix);
}

bool FolderWatches::IsBase(int wd) const {
  for (const Base& b : bases_) {
    if (b.kept && b.kept->wd == wd) return true;
  }
  return false;
}

// Applies the waiting reports and tells whether another spelling of `ours` arrived in `wd` with no
// report of ours before it. With ours "a.JPG", the order "A.jpg", "a.JPG" gives true and the
// reverse gives false. An empty `ours` counts as seen from the start, so the answer is then false.
bool FolderWatches::Refresh(int wd, std::string_view ours) {
  if (!watch_) return false;
  struct Reading {
    FolderWatches* watches;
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
    r.watches->Apply(watch, events, name);
  };
  for (;;) {
    int more = source_.WatchRead(watch_.get(), buffer_.get(), kBufferBytes, each, &reading);
    if (more < 0) DropAll();  // events may be lost: trust nothing kept
    if (more != 1) return reading.conflict;
  }
}

void FolderWatches::Apply(int wd, uint32_t events, std::string_view name) {
  if (events & sys::kOverflow) {
    DropAll();
    return;
  }
  auto it = watched_.find(wd);
  // A report can still be waiting for a watch already given up; it finds no entry and changes
  // nothing.
  if (it == watched_.end()) return;
  std::shared_ptr<KeptFolder> folder = it->second;
  if (events & sys::kGone) {
    if (IsBase(wd)) {
      // Names are resolved against the base's descriptor, so its moving changes nothing;
      // its watch going away means nothing below it can be kept any more.
      if (events & sys::kMoved) return;
      // DropAll runs while this watch still counts as a base's, so it leaves the entry for the
      // erase below instead of removing a watch that is already gone.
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

bool FolderWatches::IsOnTheWayAs(int wd, std::string_view name) const {
  for (const auto& [key, path] : paths_) {
    for (const auto& [way, component] : path.way) {
      if (way == wd && SameWithoutCase(component, name)) return true;
    }
  }
  return false;
}

// With a name, drops the paths that go through the folder by that name; a path ending at the
// folder stays. With an empty name, drops those ending there too. Keys are gathered first because
// DropPath erases from the map being walked.
void FolderWatches::DropPathsThrough(int wd, std::string_view lowerName) {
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

void FolderWatches::DropPath(const std::string& key) {
  auto it = paths_.find(key);
  if (it == paths_.end()) return;
  Path path = std::move(it->second);
  // Erased before the watches are looked at, since ForgetUnused would otherwise find this path
  // still using them. Evict passes a key that lives in the erased entry, so `key` must not be read
  // after this.
  paths_.erase(it);
  path.folder->kept = false;
  ForgetUnused(path.wd);
  for (const auto& [way, component] : path.way) ForgetUnused(way);
}

// Gives up a watch once no path ends at its folder or goes through it. Evicting the path PICS
// therefore leaves that folder watched as long as PICS/001 is kept.
void FolderWatches::ForgetUnused(int wd) {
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

void FolderWatches::DropAll() {
  for (auto& [key, path] : paths_) path.folder->kept = false;
  paths_.clear();
  for (auto it = watched_.begin(); it != watched_.end();) {
    if (IsBase(it->first)) {
      // A base keeps its watch, but its names may have missed a change and have to be read again.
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

// Drops the paths used longest ago until 64 are left. The path just kept has the highest stamp, so
// it survives.
void FolderWatches::Evict() {
  while (paths_.size() > kMostKept) {
    auto oldest = std::min_element(paths_.begin(), paths_.end(), [](const auto& a, const auto& b) {
      return a.second.used < b.second.used;
    });
    DropPath(oldest->first);
  }
}

std::shared_ptr<KeptFolder> FolderWatches::KeptBase(int base) {
  Base& b = bases_[static_cast<size_t>(base)];
  if (b.kept) return b.kept;
  std::shared_ptr<KeptFolder> folder = std::make_shared<KeptFolder>();
  folder->kept = true;
  if (int wd = Watch(base, ""); wd >= 0) {
    std::shared_ptr<KeptFolder>& watched = watched_[wd];
    if (watched) {
      folder = watched;
    } else {
      folder->wd = wd;
      watched = folder;
    }
  }
  // A base whose watch was refused is stored as well, so the watch is not tried again before
  // LetGo.
  b.kept = folder;
  return folder;
}

// Keeps a path without a watch or a recorded way, so a change to a single name does not drop it;
// DropAll and eviction still do.
std::shared_ptr<KeptFolder> FolderWatches::KeepUnwatched(int base,
                                                         std::span<const std::string> path,
                                                         const std::string& prefix) {
  Path kept;
  kept.folder = std::make_shared<KeptFolder>();
  kept.folder->kept = true;
  kept.prefix = prefix;
  kept.used = ++clock_;
  std::shared_ptr<KeptFolder> result = kept.folder;
  paths_[KeyOf(base, path)] = std::move(kept);
  Evict();
  return result;
}

std::shared_ptr<KeptFolder> FolderWatches::Keep(int base, std::span<const std::string> path,
                                                const std::string& prefix) {
  if (path.empty()) return KeptBase(base);
  std::string key = KeyOf(base, path);
  if (auto it = paths_.find(key); it != paths_.end()) {
    it->second.used = ++clock_;
    return it->second.folder;
  }
  if (!StartWatching()) return KeepUnwatched(base, path, prefix);
  // The folders on the way are watched first, so that no change to them can slip in between.
  std::shared_ptr<KeptFolder> parent =
      Keep(base, path.first(path.size() - 1), ParentPrefix(prefix));
  // A watch on the folder alone would not report a change of name higher up, so an unwatched
  // parent makes the whole path unwatched.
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
  // The way holds a watch and a lower-case name for each step: PICS/001 gets the base's watch with
  // "pics", copied from the parent's path, then the watch of PICS with "001". Apply matches
  // reported names against these pairs.
  kept.way.emplace_back(parent->wd, LowerName(path.back()));
  kept.used = ++clock_;
  std::shared_ptr<KeptFolder>& folder = watched_[wd];
  if (!folder) {  // another path may lead to the same folder
    folder = std::make_shared<KeptFolder>();
    folder->wd = wd;
  }
  folder->kept = true;
  kept.folder = folder;
  // Copied before Evict, which can erase entries from watched_, where `folder` refers.
  std::shared_ptr<KeptFolder> result = folder;
  paths_[key] = std::move(kept);
  Evict();
  return result;
}

}  // namespace drospikr
