// The check after a move, and what it lets the next probes know: no check made before a
// rename can see a case variant that another program adds in the meantime, so HeldInAnotherSpelling
// looks at the destination folder after the move. What it read there (the kernel's reports of
// a watched folder, or the listing of one that is not kept) counts as all there is for the
// next file's two probes (KnownMissing). The program's own changes are followed by the kept
// names here too.
#ifndef DROSPIKR_SERVICES_FILES_MOVE_CHECK_H_
#define DROSPIKR_SERVICES_FILES_MOVE_CHECK_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "services/files/folder_ref.h"
#include "services/files/folder_resolver.h"
#include "services/files/folder_watches.h"
#include "services/files/recalled.h"

namespace drospikr {

class MoveCheck {
 public:
  MoveCheck(FolderWatches& watches, FolderResolver& resolver);

  // After `name` was renamed or made in `folder` by this program: true when another spelling
  // of it is there beside it, so that the folder held the name first.
  bool HeldInAnotherSpelling(FolderRef& folder, std::string_view name, int& code);
  // True when `name` is known missing from the folder `path` below `base`, without asking the
  // file system or resolving anything. That is so when the look after the last move read that
  // folder (the kernel's reports of it, or its whole listing) at most two operations ago, and
  // found no spelling of `name`. In a batch those are the next file's probe, then its
  // destination's. One answer at most. A rename onto the name still refuses one made since,
  // and the look after it sees any other spelling.
  bool KnownMissing(int base, std::span<const std::string> path, std::string_view name);

  // The program's own changes, which kept names follow.
  // A name it added to `folder`: a folder made, a file moved back. Taken in at once.
  void NameAdded(FolderRef& folder, std::string_view name);
  // A file it moved into `folder`, which HeldInAnotherSpelling looks at next. A watched
  // folder's own report brings the name then; any other folder takes it in at once.
  void FileMovedIn(FolderRef& folder, std::string_view name);
  // A name it removed from `folder`.
  void NameRemoved(FolderRef& folder, std::string_view name);

  // Forgets the reports and the listing read: for the end of the run or a wait for the user.
  void LetGo() {
    reports_.Forget();
    listed_.Forget();
  }
  // KnownMissing's answers so far: by the reports, and by a listing.
  int givenByReports() const { return reports_.given(); }
  int givenByListings() const { return listed_.given(); }

 private:
  FolderWatches& watches_;
  FolderResolver& resolver_;
  std::unordered_map<std::string, int> arrivals_;  // HeldInAnotherSpelling's, by path
  // What the look after the last move read, for the two operations after it (in a batch: the
  // next file's probe, then its destination's), some microseconds later; one answer each. A
  // wait for the user lets go of everything, so it never falls in between.
  // The reports of every watched folder, all taken in by that look (its key: "").
  Recalled<bool> reports_{2};
  // The listing of a folder that is not kept.
  Recalled<NameIndex> listed_{2};
  std::string askedKey_;  // KnownMissing's key, kept for its room
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_FILES_MOVE_CHECK_H_
