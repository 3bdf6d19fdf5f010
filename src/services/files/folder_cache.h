// Folders found without regard to the case of A to Z, and the names they hold.
//
// A folder is resolved below a base folder (the start folder or the root) component by
// component, each as written first and else as its first case variant: an exact match wins.
// Folders are opened only to resolve names in them (O_PATH); only a scan for other spellings
// reads one, and a folder that may be searched but not listed has no other spellings.
//
// A folder asked for its names again and again (or a big one) is kept: it stays open with its
// names indexed, and the kernel reports every change anyone makes to it and to the folders on
// its way (inotify). Resolve reads what was reported and drops whatever the changes made
// stale, so what it answers never rests on timestamps. A folder that cannot be kept is
// resolved and scanned afresh each time. Keeping is not free (each watch costs the kernel
// work on every change), so a folder asked only a few times is not kept. The kernel retires
// the watches when the cache ends; a detached process waits for that, not the program.
#ifndef DROSPIKR_SERVICES_FILES_FOLDER_CACHE_H_
#define DROSPIKR_SERVICES_FILES_FOLDER_CACHE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "services/files/name_index.h"
#include "services/raised.h"
#include "services/unique_fd.h"

namespace drospikr {

class FolderCache;

// A resolved folder: its descriptor, and its names once asked for. It stays usable when the
// cache lets the folder go, and then answers as of its Resolve.
class FolderRef {
 public:
  int fd() const { return folder_ ? folder_->fd : -1; }

 private:
  friend class FolderCache;
  struct Folder {
    int fd = -1;  // a base's own descriptor, or `owned`
    UniqueFd owned;
    std::optional<NameIndex> names;  // scanned when first asked for
    int wd = -1;                     // its watch, while the cache keeps it
    bool listed = false;             // its descriptor was read from
  };
  std::shared_ptr<Folder> folder_;
  int base_ = -1;
  std::vector<std::string> path_;  // how it was reached, while not kept
};

class FolderCache {
 public:
  // `watch`: false keeps nothing, whatever the kernel offers.
  explicit FolderCache(bool watch = true)
      : mayWatch_(watch), buffer_(std::make_unique_for_overwrite<char[]>(kBufferBytes)) {}
  ~FolderCache();
  FolderCache(const FolderCache&) = delete;
  FolderCache& operator=(const FolderCache&) = delete;

  // Registers a folder that names are resolved below; its descriptor must outlive the cache.
  int AddBase(int fd);

  // Brings the cache up to date with the changes reported so far, then resolves `path` (components
  // as written) below `base`; an empty path is the base itself. 76: a component is missing in every
  // spelling, is not a folder, or loops; 75: access refused; others as the errno table says.
  Status Resolve(int base, std::span<const std::string> path, FolderRef& out);
  // Resolves another folder for the same operation, as of the same update: an operation that
  // names two folders (a rename) reads the changes once.
  Status ResolveAlso(int base, std::span<const std::string> path, FolderRef& out);
  // The spelling under which `name` is in `folder`, as of its Resolve: the name as written when
  // it is there so, else the first in byte order of its case variants; nothing when there is
  // none, or when the folder cannot be listed.
  std::optional<std::string> Spelling(FolderRef& folder, std::string_view name);

  // Folder scans made so far, and folders kept now: what keeping saves.
  int scans() const { return scans_; }
  size_t kept() const { return paths_.size(); }

 private:
  using Folder = FolderRef::Folder;
  // A kept path: the folder's watch, and the (watch, lower-case component) pairs of the
  // folders on the way, whose changes to those names can change where the path leads.
  struct Path {
    int wd = -1;
    std::vector<std::pair<int, std::string>> way;
    uint64_t used = 0;
  };
  struct Base {
    int fd = -1;
    std::shared_ptr<Folder> kept;  // while the base is watched
  };

  bool StartWatching();
  int Watch(int fd);
  void Refresh();
  void Apply(int wd, uint32_t mask, std::string_view name);
  // Drops the kept paths that lead through the folder `wd` by `lowerName`, or through it or
  // to it at all when `lowerName` is empty.
  void DropPathsThrough(int wd, std::string_view lowerName);
  void DropPath(const std::string& key);
  void ForgetUnused(int wd);
  void DropAll();
  void Evict();
  // The names in `folder`; with `stopWhenBig`, nothing once it turns out to be big.
  std::optional<NameIndex> Scan(Folder& folder, bool stopWhenBig);
  ssize_t ReadEntries(int dir);  // one read of a folder's entries into buffer_
  // The kept folder `path` leads to, keeping it (and the folders on its way) from now on;
  // null when it cannot be kept.
  std::shared_ptr<Folder> Keep(int base, std::span<const std::string> path);
  std::shared_ptr<Folder> KeptBase(int base);
  Status Find(int base, std::span<const std::string> path, FolderRef& out);
  // One component below the folder `parent`: its descriptor, or the code.
  Status Step(FolderRef& parent, const std::string& component, UniqueFd& out);
  bool IsBase(int wd) const;

  bool mayWatch_;
  UniqueFd watch_;  // the inotify instance, made when the first folder is kept
  std::vector<Base> bases_;
  std::unordered_map<int, std::shared_ptr<Folder>> watched_;  // by watch descriptor
  std::unordered_map<std::string, Path> paths_;               // by base and path as written
  std::unordered_map<std::string, int> asked_;                // scans of folders not kept, by path
  uint64_t clock_ = 0;
  int scans_ = 0;
  // For scans and events; left unfilled, so that only the pages a read uses are ever touched.
  static constexpr size_t kBufferBytes = 64 * 1024;
  std::unique_ptr<char[]> buffer_;
  std::string key_;     // the key being looked up
  std::string joined_;  // the path being opened
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_FILES_FOLDER_CACHE_H_
