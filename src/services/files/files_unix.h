// The file operations on a Unix file system (their contract is in files.h): files_unix.cc,
// and moves_unix.cc for the moves that take two steps, their record and what settles a stopped
// one.
//
// "\" in the program's names stands for "/". Names are resolved against the start folder
// through the *at calls. Each name is tried as written first, and only a miss looks for
// another spelling of it in its folder.
#ifndef DROSPIKR_SERVICES_FILES_FILES_UNIX_H_
#define DROSPIKR_SERVICES_FILES_FILES_UNIX_H_

#include <sys/stat.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "services/files/files.h"
#include "services/files/folder_cache.h"
#include "services/files/full_name.h"
#include "services/files/host_errors.h"
#include "services/files/move_intent.h"
#include "services/files/open_files.h"
#include "services/raised.h"
#include "services/unique_fd.h"

namespace drospikr {

// What a move that is not one rename writes down before its first step and clears after its
// last (move_intent.h), and what it tells the player.
class MoveJournal {
 public:
  virtual ~MoveJournal() = default;
  // The move is about to begin its first step, the way `way` says. False when it may not: a
  // reservation, which only an exclusive create makes, while another run (on another mount of
  // a share, where the lock does not reach) holds the folder.
  virtual bool Begin(MoveIntent::Way way) = 0;
  // Holds the folder for this run's moves against runs on other mounts of a share, where the
  // lock does not reach. False while another run holds it.
  virtual bool HoldFolder() = 0;
  // The reservation is made (an empty file under the new name), and the rename is next.
  virtual void Reserved() = 0;
  // The move is whole, or undone.
  virtual void End() = 0;
  // The file lost its last name as it moved and its bytes were written back under its old
  // name (`error` 0), or could not be (the errno that refused them).
  virtual void WrittenBack(int error) = 0;
};

// Opens `name` below `folder` read-only and without blocking (a FIFO must not hang a probe);
// nothing is ever read but by the moves' checks. -1 with errno.
int OpenForReading(int folder, const char* name);
// A file's size and modification time, as `st` tells them.
FileFacts FactsOf(const struct stat& st);

// The file name of the record of moves (move_intent.h) that process `pid` of this machine keeps.
std::string MoveRecordName(long pid);

// Which way renames that never replace go on a file system, learned from the first move.
enum class MoveWay { kUnknown, kRename, kLink, kReservation, kLookThenRename };

// Renames without ever replacing an existing target (RENAME_NOREPLACE); where the file system
// lacks that, MoveByLink; where it has no hard links either, MoveByReservation, or
// MoveByLookThenRename where no name can be reserved (sys::CreateMayReplace). `learned`,
// when given, holds the way that worked before and is updated: a way a file system refused
// once is not tried again. 0, or -1 with errno (EEXIST when the target exists).
int RenameNoReplace(int oldFd, const char* oldName, int newFd, const char* newName,
                    MoveJournal* journal = nullptr, MoveWay* learned = nullptr);
// A hard link under the new name, then the old name removed: it never replaces either. The
// file is held open meanwhile: when its last name is gone at the end (another program put a
// file of its own under the new name between the two steps), its bytes are written back
// under the old name, never replacing, and the move fails with EEXIST.
int MoveByLink(int oldFd, const char* oldName, int newFd, const char* newName,
               MoveJournal* journal = nullptr);
// The new name reserved first (created empty, refusing any existing name), then the file
// renamed over its own reservation. The reservation is renamed over, or taken back when the
// rename fails, only while a read still finds it empty; else the move fails (EEXIST before the
// rename) and what is there stays, the move left written down (never ended) for the next run.
int MoveByReservation(int oldFd, const char* oldName, int newFd, const char* newName,
                      MoveJournal* journal = nullptr);
// Where no name can be reserved (a create may make its file over another's, and a rename
// removes what is under the new name first): a look that finds the new name free (else
// EEXIST), then one rename, the folder held for the run (else EBUSY). Nothing can keep a file
// put there in the moment between from being replaced; this way's moment is the shortest, and
// one rename leaves nothing half made for a stop to leave.
int MoveByLookThenRename(int oldFd, const char* oldName, int newFd, const char* newName,
                         MoveJournal* journal = nullptr);

// Which file a probe opened (its device and inode), and what its status said then: its mode,
// owner, group and status change time, which every change of those, of its permissions or of
// its contents moves.
struct FileIdentity {
  uint64_t device = 0, inode = 0;
  uint32_t mode = 0, owner = 0, group = 0;
  int64_t changedNs = 0;
  bool operator==(const FileIdentity&) const = default;
};

class UnixFiles final : public Files {
 public:
  // As Files::Open, for the callers that look at what is kept of folders.
  static std::unique_ptr<UnixFiles> Open(const std::string& startFolder, std::string& error,
                                         OthersChanges others = OthersChanges::kFollowed);

  // What each operation may answer from memory of the operations before it, beside the
  // folders kept with the kernel's reports (folder_watches.h). Each such answer has one home,
  // where its reach is declared (recalled.h):
  // - OpenForInput: "missing", from what the look after a move read two operations ago at
  //   most (MoveCheck). A name found as a file by the last probe of that very name is told from
  //   a folder by a read of no bytes instead of fstat (Named::seen). A miss leaves the folder it
  //   scanned open for one operation, and its listing when it was read whole (FolderResolver).
  // - Locate, Examine: as OpenForInput, but "missing" is always asked of the file system.
  // - RenameFile: the look after the move reads again the folder that the destination's probe
  //   scanned in this operation or the one before; the move is told with the facts the last
  //   probe of the source found; what the look read answers the two operations after it.
  // - ListNames: the listing that a miss read whole in this operation or the one before.
  // - MakeDirectory, RemoveFolder, Stand: only the kept folders.
  // - ForgetFolders: lets go of every answer from memory and every kept folder.
  Status OpenForInput(std::string_view name, int fileNumber) override;
  Status CloseFile(int fileNumber) override;
  Status CloseAll() override;
  Status RenameFile(std::string_view oldName, std::string_view newName) override;
  Status MakeDirectory(std::string_view name) override;
  void ForgetFolders() override;
  size_t openCount() const override;
  Status Locate(std::string_view name, std::string& spelled) override;
  Status ListNames(std::string_view folder, std::vector<std::string>& names,
                   const NameFilter& wanted = {}) override;
  Status Stand(std::string_view folder, FolderStanding& standing) override;
  Status Examine(std::string_view name, FileFacts& facts) override;
  Status RemoveFolder(std::string_view name) override;
  void FinishStoppedMoves() override;
  std::vector<std::string> TakeNotes() override { return std::exchange(notes_, {}); }

  const FolderCache& folders() const { return folders_; }

 private:
  // A name's folder, resolved, and the name's last component as written.
  struct Location {
    FolderRef folder;
    std::string entry;
  };
  // A name as the program wrote it, formed and split once.
  struct Named {
    std::string name;
    int code = 0;           // what forming its full name raised
    FullName full;          // its components, when it lies outside the start folder; no text
    bool wildcard = false;  // its last component holds "*" or "?"
    int base = -1;          // the base it is resolved below
    std::vector<std::string> parts;  // its components below that base
    std::string path;                // those joined by "/"
    // The base and the components in upper case: equal for two names exactly when their full
    // names are, without forming the start folder's part of them.
    std::string key;
    uint64_t used = 0;
    bool plain = false;  // split by SplitPlainName: it may be respelled into another name
    // What the last open of this very name found, when it found a file: a name probed again
    // and again (the screenshot, at each step of a walk) is answered by one look where that
    // look tells the same file, unchanged (OpensAsBefore). Also the report of its move; a
    // rename looks afresh. Kept until the name is formed anew or either name of a rename is
    // this one.
    bool seen = false;
    FileFacts seenAs;
    FileIdentity seenId;
  };
  // Whether a base's status answers are the present ones, its device, and whether a look-up
  // there is a round trip (sys::KindOf): asked once.
  struct BaseDisk {
    bool known = false, present = false, remote = false;
    uint64_t device = 0;
  };

  UnixFiles(UniqueFd start, std::vector<std::string> startPath, bool startKnown,
            OthersChanges others);
  // The base a full name is resolved below (the start folder when it lies inside it, else the
  // root) and its components below that base.
  int BaseOf(const std::vector<std::string>& components, std::vector<std::string>& parts);
  int RootBase();
  int BaseFd(int base) const;
  // Resolves the folder of the name `parts` below `base` without regard to case, as `how` says
  // (FolderResolver::Resolving); the name's last component is taken as written.
  Status FolderOf(int base, const std::vector<std::string>& parts, Location& out,
                  FolderResolver::Resolving how = FolderResolver::Resolving::kFresh);
  Status Check(const Named& name) const;
  // OpenForInput's look-up: without `spelled`, keeping the file under `fileNumber`; with it,
  // closing the file again (`fileNumber` 0) and forming there the name as spelled on disk.
  Status Probe(std::string_view name, int fileNumber, std::string* spelled);
  // A name in `folder` below `base`, as the host shows it: relative to the start folder, or
  // from the root.
  std::string OnDisk(int base, FolderRef& folder, std::string_view entry);
  // Tells of a move made, with the file's facts as the probe before found them, else as the
  // moved file shows them now.
  void TellMove(int fromBase, FolderRef& from, const std::string& source, int toBase, FolderRef& to,
                const std::string& target, const std::optional<FileFacts>& facts);
  // The name formed, from the few names formed last when it is one of them: a probe and the
  // rename after it name the same files. Never the one given out last is formed over.
  Named& Name(std::string_view name);
  // Keeps the file a probe opened under `fileNumber`, or raises 75 for a folder.
  Status Adopt(UniqueFd fd, int fileNumber, Named& name);
  // What the base `base` lies on, asked the first time.
  const BaseDisk& DiskOf(int base);
  // True when the file a name's last probe opened lies on its base's own disk, and that disk's
  // answer to a status is the present one (a local disk's).
  bool OnPresentDisk(const Named& name);
  // True when the name, asked again, still leads to the file its last probe opened, unchanged
  // since: it would open as it did. One fstatat, meaningful only where OnPresentDisk holds.
  bool OpensAsBefore(const Named& name) const;
  // Whether the source of a rename that found its target taken is still there.
  bool SourceThere(FolderRef& from, const std::string& source);
  // A name as a record of a move holds it ("/..." from the root, else below the start folder):
  // the base it lies below and its path there.
  std::pair<int, std::string> Recorded(const std::string& name);
  // Where the records of moves and the hold live (RecordFolder: "pics/" in its spelling, else
  // ""), looked up once a run.
  const std::string& RecordsHome();
  // Finishes or undoes the move `intent` names, as a stop at any of its calls left it, and
  // notes what the player should look at. False when a call failed that may not fail again:
  // the record is then kept for the next run.
  bool FinishStoppedMove(const MoveIntent& intent);
  // The new name of a stopped move, put aside under `aside` in the folder `folderFd`: removed
  // when it holds the bytes of `from` (below `fromFd`), else put back under `to`, and the two
  // files named in a note (true).
  bool SettleAside(int folderFd, const std::string& aside, int fromFd, const std::string& from,
                   const std::string& to);

  // The record of the move under way, in `pics` (else the start folder), made at the first
  // move that needs it and removed at the end.
  class Journal final : public MoveJournal {
   public:
    explicit Journal(UnixFiles& files) : files_(files) {}
    ~Journal() override;
    // The names the next Begin writes down.
    void Names(int fromBase, FolderRef& from, const std::string& source, int toBase, FolderRef& to,
               const std::string& target);
    bool Begin(MoveIntent::Way way) override;
    // A folder made in `pics` (".drospikr-held", which a share's server makes or refuses at
    // once), naming this run, taken over from a run of this machine that has ended.
    bool HoldFolder() override;
    void Reserved() override;
    void End() override;
    void WrittenBack(int error) override;

   private:
    bool Append(std::string_view text);
    std::string held_;  // the held folder's path below the start folder, once held
    UnixFiles& files_;
    struct Move {
      int fromBase, toBase;
      FolderRef* from;
      FolderRef* to;
      const std::string* source;
      const std::string* target;
    } move_{};
    UniqueFd fd_;
    std::string path_;          // the record's path below the start folder
    off_t size_ = 0;            // of the record: where the next line goes
    bool written_ = false;      // a move under way is written down
    bool doneDue_ = false;      // the move written down last is whole: its line is still due
    bool unsettled_ = false;    // a move was left written down for the next run to settle
    bool unavailable_ = false;  // no record can be made here
    std::string shownFrom_, shownTo_;
  };

  UniqueFd start_, root_;
  int startBase_ = -1, rootBase_ = -1;
  BaseDisk startDisk_, rootDisk_;
  std::vector<std::string> startPath_;  // components of the start folder's path
  bool startKnown_ = false;
  OpenFiles<UniqueFd> open_;  // under their Named keys
  std::array<Named, 4> named_;
  uint64_t clock_ = 0;       // orders the uses of named_
  uint64_t operations_ = 0;  // the operations begun, numbered for the folder cache
  FolderCache folders_;
  MoveWay way_ = MoveWay::kUnknown;
  std::vector<std::string> notes_;
  std::string recordsHome_;
  bool recordsHomeKnown_ = false;
  // Where the last probe on a base where a look-up is a round trip missed its name as written:
  // the base and the folder's path below it with its "/" ("" for the base itself); -1 for none.
  int missedBase_ = -1;
  std::string missedIn_;
  Journal journal_{*this};
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_FILES_FILES_UNIX_H_
