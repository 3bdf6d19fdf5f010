// The folders the cache keeps, and the kernel's reports that keep them true (inotify).
//
// A kept path is watched, and so are the folders on its way, so that what it answers never
// rests on timestamps; a change on the way that can change where the path leads drops it.
// Where the kernel refuses watches, a kept folder's names are trusted for the run and follow
// the program's own changes. At most 64 paths are kept; the one used longest ago goes first.
// Letting go takes the watches away one by one, so that the last close need not wait for the
// kernel to retire them.
#ifndef DROSPIKR_SERVICES_FILES_FOLDER_WATCHES_H_
#define DROSPIKR_SERVICES_FILES_FOLDER_WATCHES_H_

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "services/files/folder_ref.h"
#include "services/files/folder_source.h"
#include "services/unique_fd.h"

namespace drospikr {

class FolderWatches {
 public:
  // A base folder: its descriptor, and its own folder while the base is kept.
  struct Base {
    int fd = -1;
    std::shared_ptr<KeptFolder> kept;
  };
  // A kept path: the folder, as it is spelled, and what keeps it.
  struct Path {
    int wd = -1;
    std::shared_ptr<KeptFolder> folder;
    std::string prefix;  // as the folder is spelled
    // The (watch, lower-case component) pairs of the folders on the way, whose changes to
    // those names can change where the path leads.
    std::vector<std::pair<int, std::string>> way;
    uint64_t used = 0;
  };

  // `watch`: false takes the kernel as refusing every watch. The reports are read from
  // `source`, which must outlive this.
  FolderWatches(bool watch, FolderSource& source);
  ~FolderWatches();
  FolderWatches(const FolderWatches&) = delete;
  FolderWatches& operator=(const FolderWatches&) = delete;

  // Registers a folder that names are resolved below; its descriptor must outlive this.
  int AddBase(int fd);
  const Base& base(int base) const { return bases_[static_cast<size_t>(base)]; }
  // False once the kernel refused watches (or they were never allowed).
  bool mayWatch() const { return mayWatch_; }

  // The kept path of `key` (AppendFolderKey's), counted as used now; null when not kept.
  const Path* Use(const std::string& key);
  // The same, not counted as used.
  const Path* Find(const std::string& key) const;
  // The names of the folder `path` below `base` (its key in `key`) when it is kept and
  // watched, as of the reports read last: all it holds, known without reading it. Null when it
  // is not kept so.
  const NameIndex* WatchedNames(int base, std::span<const std::string> path,
                                const std::string& key) const;
  // The kept folder `path` leads to, keeping it (and the folders on its way) from now on;
  // null when it cannot be kept.
  std::shared_ptr<KeptFolder> Keep(int base, std::span<const std::string> path,
                                   const std::string& prefix);

  // Reads the reports and applies them; true when, in the folder `wd`, a case variant of
  // `ours` arrived before our own arrival of `ours`.
  bool Refresh(int wd = -1, std::string_view ours = {});

  // Lets go of every kept folder and takes every watch away.
  void LetGo();
  size_t kept() const { return paths_.size(); }

 private:
  bool StartWatching();
  int Watch(int base, const std::string& prefix);
  void Apply(int wd, uint32_t events, std::string_view name);
  // True when a kept path goes through the folder `wd` by a component spelled `name` in any
  // case.
  bool IsOnTheWayAs(int wd, std::string_view name) const;
  // Drops the kept paths that lead through the folder `wd` by `lowerName`, or through it or
  // to it at all when `lowerName` is empty.
  void DropPathsThrough(int wd, std::string_view lowerName);
  void DropPath(const std::string& key);
  void ForgetUnused(int wd);
  void DropAll();
  void Evict();
  std::shared_ptr<KeptFolder> KeptBase(int base);
  // Kept for the run: the kernel keeps no watch on it.
  std::shared_ptr<KeptFolder> KeepUnwatched(int base, std::span<const std::string> path,
                                            const std::string& prefix);
  bool IsBase(int wd) const;

  bool mayWatch_;
  FolderSource& source_;
  UniqueFd watch_;  // the inotify instance, made when the first folder is kept
  std::vector<Base> bases_;
  std::unordered_map<int, std::shared_ptr<KeptFolder>> watched_;  // by watch descriptor
  std::unordered_map<std::string, Path> paths_;                   // by base and path as written
  uint64_t clock_ = 0;                                            // orders the uses of paths
  // For the reports; left unfilled, so that only the pages a read uses are ever touched.
  static constexpr size_t kBufferBytes = 64 * 1024;
  std::unique_ptr<char[]> buffer_;
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_FILES_FOLDER_WATCHES_H_
