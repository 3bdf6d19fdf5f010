// The file operations on a Unix file system (their contract is in files.h).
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
#include <vector>

#include "services/files/files.h"
#include "services/files/folder_cache.h"
#include "services/files/full_name.h"
#include "services/files/host_errors.h"
#include "services/files/open_files.h"
#include "services/raised.h"
#include "services/unique_fd.h"

namespace drospikr {

// Renames without ever replacing an existing target (RENAME_NOREPLACE); where the file system
// lacks that, MoveByLink; where it has no hard links either, MoveByReservation. 0, or -1 with
// errno (EEXIST when the target exists).
int RenameNoReplace(int oldFd, const char* oldName, int newFd, const char* newName);
// A hard link under the new name, then the old name removed: it never replaces either.
int MoveByLink(int oldFd, const char* oldName, int newFd, const char* newName);
// The new name reserved first (ReserveName), then the file renamed over its own reservation,
// which is removed again when that rename fails. A stop between the two steps leaves the
// marked, empty reservation under the new name and the file where it was: nothing is lost or
// replaced, and the next run that files that name takes the reservation as free.
int MoveByReservation(int oldFd, const char* oldName, int newFd, const char* newName);
// Creates `name` in `folderFd` as an empty file that carries the reservation's mark
// (O_CREAT | O_EXCL refuses any existing name, in any case on a file system that matches names
// without regard to case). 0, or -1 with errno (EEXIST when the name is there).
int ReserveName(int folderFd, const char* name);
// Sets the reservation's mark on the file open at `fd`: a modification time of 2100-01-01, which
// no screenshot has (no clock that makes one reads it yet). 0, or -1 with errno.
int MarkReservation(int fd);
// True when `st` is a reservation left behind: an empty regular file of one name that carries
// the mark (within a day of it, for a file system that keeps local time).
bool IsAbandonedReservation(const struct stat& st);

// Which file a name leads to, and how many names it has.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  nlink_t links = 0;
  FileFacts facts;
};

class UnixFiles final : public Files {
 public:
  // As Files::Open, for the callers that look at what is kept of folders.
  static std::unique_ptr<UnixFiles> Open(const std::string& startFolder, std::string& error,
                                         OthersChanges others = OthersChanges::kFollowed);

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
    // What the last probe of this very name found it to be, when it found a file: a name
    // probed again and again (the screenshot, at each step of a walk) is asked of fstat once.
    // Only a hint for the probe after it; a rename looks afresh.
    bool seen = false;
    FileIdentity seenAs;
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
                  FolderCache::Resolving how = FolderCache::Resolving::kFresh);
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
  // Keeps the file a probe opened under `fileNumber`, or raises: 75 for a folder, and 53 for
  // a name that holds what an interrupted move of the file probed just before left there (a
  // second name of that file, or its reservation), which is that file's to take. `entry` is
  // the name's last component as its folder spells it.
  Status Adopt(UniqueFd fd, int fileNumber, Named& name, std::string_view entry);
  // What a rename of `source` in `from` found under `target` in `to`, where the name is taken:
  // the move's own work that a stop interrupted (a second name of the very file, or the
  // move's abandoned reservation), the source gone, or anything else.
  enum class Found { kOther, kSecondName, kReservation, kSourceMissing };
  Found WhatTakesTheName(FolderRef& from, const std::string& source, FolderRef& to,
                         const std::string& target);

  UniqueFd start_, root_;
  int startBase_ = -1, rootBase_ = -1;
  std::vector<std::string> startPath_;  // components of the start folder's path
  bool startKnown_ = false;
  OpenFiles<UniqueFd> open_;  // under their Named keys
  std::array<Named, 4> named_;
  uint64_t clock_ = 0;       // orders the uses of named_
  uint64_t operations_ = 0;  // the operations begun, numbered for the folder cache
  // The file the last probe found, for the probe after it.
  struct Probed {
    bool known = false;
    FileIdentity file;
    std::string key;    // its Named key
    std::string entry;  // its last component as the folder spells it
  } probed_;
  FolderCache folders_;
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_FILES_FILES_UNIX_H_
