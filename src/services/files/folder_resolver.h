// Folders found without regard to the case of A to Z, and the names they hold.
//
// A folder is resolved below a base folder (the start folder or the root) component by
// component, each as written first and else as its first case variant: an exact match wins.
// What a resolve gives is a path below the base, spelled as the folder really is; every
// operation goes by that path from the base's descriptor, so a folder mounted over during a
// run is seen at once. Only a scan for other spellings opens a folder; the one scanned last
// stays open, for the look after a move into it in the same operation or the next, which reads
// it again only if it holds the moved file (else the path's folder is read). A folder that may
// be searched but not listed has no other spellings. A folder asked for its names again and
// again, or a big one, is kept (folder_watches.h).
#ifndef DROSPIKR_SERVICES_FILES_FOLDER_RESOLVER_H_
#define DROSPIKR_SERVICES_FILES_FOLDER_RESOLVER_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "services/files/folder_ref.h"
#include "services/files/folder_watches.h"
#include "services/files/recalled.h"
#include "services/raised.h"

namespace drospikr {

class FolderResolver {
 public:
  // Folders are read from `source`, which must outlive this.
  FolderResolver(FolderWatches& watches, FolderSource& source);

  // Each operation of the files service begins here, numbered from 1 on.
  void BeginOperation(uint64_t number) { operation_ = number; }
  uint64_t operation() const { return operation_; }

  // How a folder is resolved.
  enum class Resolving {
    // The kept folders brought up to date with the changes reported so far first, and the
    // folder opened for the scan that may follow (looked at only, where its file system is
    // known to match case itself: no scan follows there).
    kFresh,
    // As of the reports last read, reading none: for an operation whose check comes after it
    // (a rename).
    kAsLastRead,
    // As kAsLastRead, and a path that is not kept taken as written, with no call (unchecked):
    // the operation itself then finds out, and on a failure resolves again kAsLastRead before
    // it says anything.
    kAsWritten,
  };
  // Resolves `path` (components as written) below `base`; an empty path is the base itself.
  // 76: a component is missing in every spelling, is not a folder, or loops; 75: access
  // refused; 67, 7 and others as the errno table says.
  Status Resolve(int base, std::span<const std::string> path, FolderRef& out,
                 Resolving how = Resolving::kFresh);
  // The spelling under which `name` is in `folder`: the name as written when it is there so,
  // else the first in byte order of its case variants; nothing when there is none, or when the
  // folder cannot be listed. `code` is set when the folder could not be looked at for a reason
  // that answers nothing (67 too many open files, 7 no memory). `absentAsWritten`: a look just
  // found nothing under the name as written, so only another spelling can answer.
  std::optional<std::string> Spelling(FolderRef& folder, std::string_view name, int& code,
                                      bool absentAsWritten = false);
  // True when `folder` is kept and its names hold `name` in some spelling: taken, as known
  // without asking the file system.
  bool KnownTaken(const FolderRef& folder, std::string_view name) const;
  // True when the folder lies where names are matched without regard to case already (FAT, a
  // folder with the casefold attribute). There no scan is needed. It is found out without
  // writing: the deepest component of its way that has a letter is looked up with that
  // letter's case changed, once for each such component (pics, for every pics/NNN).
  bool MatchesCaseItself(const FolderRef& folder);
  // True when MatchesCaseItself was asked already of the folders of `way` below `base`
  // ("pics/001", with or without its last slash) and said so: found out with no call.
  bool KnownToMatchCase(int base, std::string_view way);

  // The names in `folder`; with `stopWhenBig`, nothing once it turns out to be big. Nothing,
  // with `code` set, when it could not be looked at (an empty index when it may not be read).
  // `arrived`: the name just moved into the folder by this program, for the look after it.
  std::optional<NameIndex> Scan(FolderRef& folder, bool stopWhenBig, int& code,
                                std::string_view arrived = {});
  // For a folder whose names are not kept: the spelling of `name` in it, found as the listing
  // is read, with no index built (as Spelling answers). `big` when it turned out big first:
  // then nothing is answered.
  std::optional<std::string> Search(FolderRef& folder, std::string_view name, bool& big, int& code);

  // Every name in `folder`, handed to `each`: from the listing of it read whole by the
  // operation before this one or by this one, when no folder was read since (the names a probe's
  // miss just read, for the look at what stayed that follows it), else read afresh. Nothing
  // when it may not be read; false with `code` set when it could not be read for another reason.
  bool Names(FolderRef& folder, void (*each)(std::string_view name, void* context), void* context,
             int& code);

  // Closes the folder scanned last: for the end of the run or a wait for the user.
  void LetGo() {
    lastScan_.Forget();
    wholeListing_.Forget();
  }
  // Folder scans made so far; scans and whole listings read again from memory so far.
  int scans() const { return scans_; }
  int scansReadAgain() const { return lastScan_.given(); }
  int listingsReadAgain() const { return wholeListing_.given(); }

 private:
  // How a read of a folder ended: read whole; big; not listable or gone meanwhile (no other
  // spelling there); or failed for a reason that answers nothing.
  enum class ReadEnd { kRead, kBig, kUnlistable, kFailed };
  // The end of a read of `folder` that gave `result` (Read's), with `code` set when it failed;
  // the folder read stays open for the look after a move into it.
  ReadEnd Ended(FolderRef& folder, UniqueFd& dir, int result, int& code);
  // Reads the folder (the one the resolve opened, or afresh), handing each name to `each`. 0,
  // 1 when big (with `stopWhenBig`), or -1 with errno.
  int Read(FolderRef& folder, UniqueFd& dir, bool stopWhenBig,
           void (*each)(std::string_view name, void* context), void* context);
  // How Find looks up a path that is not kept: by fstatat; by opening it, for the scan that
  // follows; or not at all.
  enum class Lookup { kChecked, kOpened, kTrusted };
  Status Find(int base, std::span<const std::string> path, FolderRef& out,
              Lookup lookup = Lookup::kChecked);
  // Sets caseKey_ to the key MatchesCaseItself keeps its answer for the folders of `way` below
  // `base` by: the base and the way up to the deepest component with a letter in it, which is
  // [start, end) of `way`. False when no component has a letter.
  bool FormCaseKey(int base, std::string_view way, size_t& start, size_t& end);
  // One component below `parent`: its spelling, or the code.
  Status Step(FolderRef& parent, const std::string& component, std::string& spelled);

  FolderWatches& watches_;
  FolderSource& source_;
  uint64_t operation_ = 0;                           // the files service's operation under way
  std::unordered_map<std::string, int> asked_;       // scans of folders not kept, by path
  std::unordered_map<std::string, bool> caseBlind_;  // MatchesCaseItself, by the component
  std::string caseKey_;                              // its key, kept for its room
  int scans_ = 0;
  // The folder scanned last, still open: read again by the look after a move into it in the
  // same operation or the next (the destination's probe, then the rename).
  Recalled<UniqueFd> lastScan_{1};
  // The folder read last, when one read brought its whole listing: its bytes, still in the
  // buffer, for the look at every name in it in the same operation or the next (a probe's
  // miss, then the look at what stayed). Any read of a folder overwrites it.
  Recalled<size_t> wholeListing_{1};
  // For scans; left unfilled, so that only the pages a read uses are ever touched.
  static constexpr size_t kBufferBytes = 64 * 1024;
  std::unique_ptr<char[]> buffer_;
  std::string joined_;  // the path being looked at
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_FILES_FOLDER_RESOLVER_H_
