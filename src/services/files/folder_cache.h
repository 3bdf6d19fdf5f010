// What the Unix files know of folders: the folder cache, in three parts.
//
// - The resolver (folder_resolver.h) finds folders without regard to the case of A to Z, and
//   the spellings of names in them, scanning a folder only for another spelling.
// - The watches (folder_watches.h) keep the folders asked for again and again, or big, with
//   the kernel's reports (inotify) keeping what they answer true, never timestamps.
// - The check after a move (move_check.h) looks at the destination once the file is there,
//   for a case variant that another program added meanwhile, and lets the next file's probes
//   go by the names it read.
//
// Nothing here rests on a clock: every answer from memory is bounded by operations, which the
// files service numbers (BeginOperation), and a wait for the user lets go of all of it.
#ifndef DROSPIKR_SERVICES_FILES_FOLDER_CACHE_H_
#define DROSPIKR_SERVICES_FILES_FOLDER_CACHE_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "services/files/folder_ref.h"
#include "services/files/folder_resolver.h"
#include "services/files/folder_watches.h"
#include "services/files/move_check.h"
#include "services/raised.h"

namespace drospikr {

class FolderCache {
 public:
  // `watch`: false takes the kernel as refusing every watch. Folders and reports are read
  // from `source`, which must outlive the cache.
  explicit FolderCache(bool watch = true, FolderSource& source = FolderSource::System())
      : watches_(watch, source), resolver_(watches_, source), check_(watches_, resolver_) {}
  ~FolderCache() { LetGo(); }
  FolderCache(const FolderCache&) = delete;
  FolderCache& operator=(const FolderCache&) = delete;

  // Registers a folder that names are resolved below; its descriptor must outlive the cache.
  int AddBase(int fd) { return watches_.AddBase(fd); }
  // Each operation of the files service begins here, numbered from 1 on: what may be answered
  // from memory is told by how many operations ago it was read, never by a clock.
  void BeginOperation(uint64_t number) { resolver_.BeginOperation(number); }

  // See FolderResolver.
  using Resolving = FolderResolver::Resolving;
  Status Resolve(int base, std::span<const std::string> path, FolderRef& out,
                 Resolving how = Resolving::kFresh) {
    return resolver_.Resolve(base, path, out, how);
  }
  std::optional<std::string> Spelling(FolderRef& folder, std::string_view name, int& code) {
    return resolver_.Spelling(folder, name, code);
  }
  bool KnownTaken(const FolderRef& folder, std::string_view name) const {
    return resolver_.KnownTaken(folder, name);
  }
  bool MatchesCaseItself(const FolderRef& folder) { return resolver_.MatchesCaseItself(folder); }
  bool Names(FolderRef& folder, void (*each)(std::string_view name, void* context), void* context,
             int& code) {
    return resolver_.Names(folder, each, context, code);
  }

  // The names of the folder `path` below `base` when it is kept and watched, brought up to
  // date with every report first: all it holds, known without reading it. Null when it is not
  // kept so.
  const NameIndex* WatchedNames(int base, std::span<const std::string> path) {
    watches_.Refresh();
    const KeptFolder* folder = nullptr;
    if (path.empty()) {
      folder = watches_.base(base).kept.get();
    } else {
      std::string key;
      AppendFolderKey(key, base, path);
      if (const FolderWatches::Path* kept = watches_.Find(key)) folder = kept->folder.get();
    }
    if (!folder || !folder->kept || folder->wd < 0 || !folder->names) return nullptr;
    return &*folder->names;
  }

  // See MoveCheck.
  bool KnownMissing(int base, std::span<const std::string> path, std::string_view name) {
    return check_.KnownMissing(base, path, name);
  }
  bool HeldInAnotherSpelling(FolderRef& folder, std::string_view name, int& code) {
    return check_.HeldInAnotherSpelling(folder, name, code);
  }
  void NameAdded(FolderRef& folder, std::string_view name) { check_.NameAdded(folder, name); }
  void FileMovedIn(FolderRef& folder, std::string_view name) { check_.FileMovedIn(folder, name); }
  void NameRemoved(FolderRef& folder, std::string_view name) { check_.NameRemoved(folder, name); }

  // Lets go of every kept folder, and takes every watch away: for the end of the run and a
  // wait for the user, so that the kernel retires the watches meanwhile. Later operations keep
  // folders afresh.
  void LetGo() {
    check_.LetGo();
    resolver_.LetGo();
    watches_.LetGo();
  }

  // Folder scans made so far, and folders kept now: what keeping saves.
  int scans() const { return resolver_.scans(); }
  size_t kept() const { return watches_.kept(); }

 private:
  FolderWatches watches_;
  FolderResolver resolver_;
  MoveCheck check_;
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_FILES_FOLDER_CACHE_H_
