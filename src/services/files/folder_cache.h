// Folders found without regard to the case of A to Z, and the names they hold.
//
// A folder is resolved below a base folder (the start folder or the root) component by
// component, each as written first and else as its first case variant: an exact match wins.
// What a resolve gives is a path below the base, spelled as the folder really is; every
// operation goes by that path from the base's descriptor, so a folder mounted over during a
// run is seen at once. Only a scan for other spellings opens a folder; the one scanned last
// stays open, for the look after a move into it that follows moments later, which reads it
// again only if it holds the moved file (else the path's folder is read). A folder that may be
// searched but not listed has no other spellings.
//
// A folder asked for its names again and again (or a big one) is kept: its names stay
// indexed, and the kernel reports every change anyone makes to it and to the folders on its
// way (inotify), so what it answers never rests on timestamps. Where the kernel refuses
// watches, a kept folder's names are trusted for the run and follow the program's own
// changes, so the cost stays linear; others' changes are then seen by the exact-name probes
// alone. No check made before a rename can see a case variant that another program adds in
// the meantime, so TakenBeside looks after it. The cache's end takes its watches away one by
// one, so that the last close need not wait for the kernel to retire them.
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

// A resolved folder: the base it lies below and its path from there, for the one operation
// that resolved it (it refers to the components it was resolved from). It stays usable when
// the cache lets the folder go, and then answers as of its Resolve.
class FolderRef {
 public:
  // The base's descriptor, and the folder's path below it with a trailing "/" ("" for the
  // base itself): a name in the folder is `prefix() + name` from `baseFd()`.
  int baseFd() const { return baseFd_; }
  const std::string& prefix() const { return prefix_; }
  // `prefix() + name`, in a buffer of the ref's own.
  const char* PathOf(std::string_view name);
  // False for a path taken as written on trust (ResolveAlso with `trust`): nothing looked it up.
  bool checked() const { return checked_; }

 private:
  friend class FolderCache;
  struct Folder {
    std::optional<NameIndex> names;  // scanned when first asked for; kept while `kept`
    int wd = -1;                     // its watch, while the kernel's reports keep it true
    bool kept = false;
  };
  std::shared_ptr<Folder> folder_;
  int base_ = -1, baseFd_ = -1;
  std::string prefix_;
  std::string key_;  // the base and the path as written: what the cache knows it by
  // That path's components: the caller's, which outlive the operation the ref serves.
  std::span<const std::string> parts_;
  std::string path_;  // PathOf's buffer
  bool checked_ = true;
  // The folder, opened by the resolve that looked it up, for the first scan of the same
  // operation: one call does both. Never used after a rename, which goes by the path.
  UniqueFd dir_;
};

class FolderCache {
 public:
  // `watch`: false takes the kernel as refusing every watch.
  explicit FolderCache(bool watch = true);
  ~FolderCache();
  FolderCache(const FolderCache&) = delete;
  FolderCache& operator=(const FolderCache&) = delete;

  // Registers a folder that names are resolved below; its descriptor must outlive the cache.
  int AddBase(int fd);
  // Each operation of the files service begins here, numbered from 1 on: what may be answered
  // from memory is told by how many operations ago it was read, never by a clock.
  void BeginOperation(uint64_t number) { operation_ = number; }

  // Brings the kept folders up to date with the changes reported so far, then resolves `path`
  // (components as written) below `base`; an empty path is the base itself. 76: a component is
  // missing in every spelling, is not a folder, or loops; 75: access refused; 67, 7 and others
  // as the errno table says.
  Status Resolve(int base, std::span<const std::string> path, FolderRef& out);
  // Resolves as of the last update, reading no reports: for an operation whose check comes
  // after it (a rename). With `trust`, a path that is not kept is taken as written without a
  // call (unchecked): the operation itself then finds out, and on a failure resolves again
  // without trust before it says anything.
  Status ResolveAlso(int base, std::span<const std::string> path, FolderRef& out,
                     bool trust = false);
  // The spelling under which `name` is in `folder`: the name as written when it is there so,
  // else the first in byte order of its case variants; nothing when there is none, or when the
  // folder cannot be listed. `code` is set when the folder could not be looked at for a reason
  // that answers nothing (67 too many open files, 7 no memory).
  std::optional<std::string> Spelling(FolderRef& folder, std::string_view name, int& code);

  // True when `folder` is kept and its names hold `name` in some spelling: taken, as known
  // without asking the file system.
  bool KnownTaken(const FolderRef& folder, std::string_view name) const;
  // True when the folder `path` below `base` is kept and watched, the look after the last move
  // read the kernel's reports at most two operations ago (in a batch: the next file's probe,
  // then its destination's) and no such answer was given since, and its names hold no
  // spelling of `name`: missing, as known without asking the file system or resolving
  // anything. A rename onto the name still refuses one made since, and the look after it sees
  // any other spelling.
  bool KnownMissing(int base, std::span<const std::string> path, std::string_view name);
  // After `name` was renamed or made in `folder` by this program: true when another spelling
  // of it is there beside it, so that the folder held the name first.
  bool TakenBeside(FolderRef& folder, std::string_view name, int& code);
  // The program's own changes, which kept names follow.
  void Added(FolderRef& folder, std::string_view name);
  // Added, for a move into `folder` that TakenBeside looks after next.
  void Arrived(FolderRef& folder, std::string_view name);
  void Removed(FolderRef& folder, std::string_view name);

  // True when the folder lies where names are matched without regard to case already (FAT, a
  // folder with the casefold attribute): found out, without writing, by looking up the deepest
  // component of its way that has a letter with that letter's case changed, once for each
  // such component (pics, for every pics/NNN). There no scan is needed.
  bool MatchesCaseItself(const FolderRef& folder);

  // Lets go of every kept folder, and takes every watch away: for the end of the run, so that
  // the kernel retires the watches while the rest of the end goes on, and the last close of
  // the instance finds none left to wait for. Later operations keep folders afresh.
  void LetGo();

  // Folder scans made so far, and folders kept now: what keeping saves.
  int scans() const { return scans_; }
  size_t kept() const { return paths_.size(); }

 private:
  using Folder = FolderRef::Folder;
  // A kept path: the folder's watch, and the (watch, lower-case component) pairs of the
  // folders on the way, whose changes to those names can change where the path leads.
  struct Path {
    int wd = -1;
    std::shared_ptr<Folder> folder;
    std::string prefix;  // as the folder is spelled
    std::vector<std::pair<int, std::string>> way;
    uint64_t used = 0;
  };
  struct Base {
    int fd = -1;
    std::shared_ptr<Folder> kept;  // while the base is kept
  };

  bool StartWatching();
  int Watch(int base, const std::string& prefix);
  // Reads the reports; true when, in the folder `wd`, a case variant of `ours` came before
  // our own arrival of `ours`.
  bool Refresh(int wd = -1, std::string_view ours = {});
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
  // The names in `folder`; with `stopWhenBig`, nothing once it turns out to be big. Nothing,
  // with `code` set, when it could not be looked at (an empty index when it may not be read).
  // `arrived`: the name just moved into the folder by this program, for the look after it.
  std::optional<NameIndex> Scan(FolderRef& folder, bool stopWhenBig, int& code,
                                std::string_view arrived = {});
  // The kept folder `path` leads to, keeping it (and the folders on its way) from now on;
  // null when it cannot be kept.
  std::shared_ptr<Folder> Keep(int base, std::span<const std::string> path,
                               const std::string& prefix);
  std::shared_ptr<Folder> KeptBase(int base);
  // How Find looks up a path that is not kept: by fstatat; by opening it, for the scan that
  // follows; or not at all.
  enum class Lookup { kChecked, kOpened, kTrusted };
  Status Find(int base, std::span<const std::string> path, FolderRef& out,
              Lookup lookup = Lookup::kChecked);
  // One component below `parent`: its spelling, or the code.
  Status Step(FolderRef& parent, const std::string& component, std::string& spelled);
  bool IsBase(int wd) const;
  // Kept for the run: the kernel keeps no watch on it.
  std::shared_ptr<Folder> KeepUnwatched(int base, std::span<const std::string> path,
                                        const std::string& prefix);

  bool mayWatch_;
  UniqueFd watch_;  // the inotify instance, made when the first folder is kept
  std::vector<Base> bases_;
  std::unordered_map<int, std::shared_ptr<Folder>> watched_;  // by watch descriptor
  std::unordered_map<std::string, Path> paths_;               // by base and path as written
  std::unordered_map<std::string, int> asked_;                // scans of folders not kept, by path
  std::unordered_map<std::string, bool> caseBlind_;           // MatchesCaseItself, by the component
  std::string caseKey_;                                       // its key, kept for its room
  std::unordered_map<std::string, int> arrivals_;             // TakenBeside's, by path
  uint64_t clock_ = 0;
  int scans_ = 0;
  uint64_t operation_ = 0;  // the files service's operation under way
  uint64_t readAt_ = 0;     // the operation whose look after a move took every report; 0: none
  // The folder scanned last, still open, and in which operation: what the look after a move
  // reads again.
  struct LastScan {
    UniqueFd dir;
    std::string key;
    uint64_t operation = 0;
  } last_;
  std::string askedKey_;  // KnownMissing's key, kept for its room
  // For scans and events; left unfilled, so that only the pages a read uses are ever touched.
  static constexpr size_t kBufferBytes = 64 * 1024;
  std::unique_ptr<char[]> buffer_;
  std::string key_;     // the key being looked up
  std::string joined_;  // the path being looked at
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_FILES_FOLDER_CACHE_H_
