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
// Nothing here rests on a clock. Every answer from memory of an earlier operation has one home,
// a Recalled (recalled.h) bounded by operations, which the files service numbers; a wait for
// the user lets go of all of it.
#ifndef DROSPIKR_SERVICES_FILES_FOLDER_CACHE_H_
#define DROSPIKR_SERVICES_FILES_FOLDER_CACHE_H_

#include <cstddef>

#include "services/files/folder_ref.h"
#include "services/files/folder_resolver.h"
#include "services/files/folder_watches.h"
#include "services/files/move_check.h"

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

  // The three parts, each with its contract in its header. Each operation of the files
  // service begins with resolver().BeginOperation: what may be answered from memory is told by
  // how many operations ago it was read, never by a clock.
  FolderWatches& watches() { return watches_; }
  FolderResolver& resolver() { return resolver_; }
  MoveCheck& check() { return check_; }

  // Lets go of every kept folder, every answer from memory and every watch: for the end of
  // the run and a wait for the user, so that the kernel retires the watches meanwhile. Later
  // operations keep folders afresh.
  void LetGo() {
    check_.LetGo();
    resolver_.LetGo();
    watches_.LetGo();
  }

  // What keeping saves: folder scans made so far, folders kept now, and the answers given
  // from memory (recalled.h) so far, each by its home.
  int scans() const { return resolver_.scans(); }
  size_t kept() const { return watches_.kept(); }
  struct Recalls {
    int scansReadAgain = 0;     // by the look after a move (FolderResolver)
    int listingsReadAgain = 0;  // by the look at every name (FolderResolver)
    int missingByReports = 0;   // by a probe after a move (MoveCheck)
    int missingByListing = 0;   // the same
  };
  Recalls recalls() const {
    return {resolver_.scansReadAgain(), resolver_.listingsReadAgain(), check_.givenByReports(),
            check_.givenByListings()};
  }

 private:
  FolderWatches watches_;
  FolderResolver resolver_;
  MoveCheck check_;
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_FILES_FOLDER_CACHE_H_
