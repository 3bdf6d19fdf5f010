// The file operations, with the PC's numbered error codes: the one contract that the host's
// files (files_unix.h on a Unix file system, which matches case itself; files_windows.h, where
// the file system does), the plan of a dry run (planned_files.h) and the tests' fakes keep.
//
// Names are the program's ("pics\001\shot001.bmp") and are resolved against the start folder
// given when the Files object was made, so nothing depends on the process's current folder
// later. Names match without regard to the case of a to z. An operation either completes or
// returns the code it raises and leaves everything as it was. A rename never replaces
// anything.
#ifndef DROSPIKR_SERVICES_FILES_FILES_H_
#define DROSPIKR_SERVICES_FILES_FILES_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "services/files/host_errors.h"
#include "services/raised.h"

namespace drospikr {

// A step that changed the folder, or that a plan would make, with its names as they are
// spelled on disk, in the host's own form ("PICS/001/SHOT001.BMP" on Unix), below the start
// folder.
struct FileAction {
  enum Kind { kMakeFolder, kMove, kRemoveFolder };
  Kind kind = kMove;
  std::string from;  // kMove: the name moved ("SHOT001.BMP")
  std::string to;    // the folder made or removed ("PICS/001"), or the name moved to
  bool operator==(const FileAction& other) const {
    return kind == other.kind && from == other.from && to == other.to;
  }
  // kMove, when the files know it without asking: the file's size and modification time.
  bool known = false;
  uint64_t size = 0;
  int64_t mtimeNs = 0;
};

// What a file is, as a record of it tells it again later: its size and modification time.
struct FileFacts {
  uint64_t size = 0;
  int64_t mtimeNs = 0;
  bool operator==(const FileFacts&) const = default;
};
using ActionSink = std::function<void(const FileAction&)>;

// Where a folder stands: its mount (a rename between two folders of different mounts is
// refused) and, when a change in it would be refused, what for: kRefused (this user may not
// write it) or kHeld (a read-only file system).
struct FolderStanding {
  uint64_t mount = 0;
  bool refused = false;
  FailureKind why = FailureKind::kOther;
};

class Files {
 public:
  Files() = default;
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;
  virtual ~Files() = default;

  // Whether the names kept of a folder follow other programs' changes (a run that moves), or
  // are the folder's as read once (a plan: it changes nothing and is over in moments).
  enum class OthersChanges { kFollowed, kNotFollowed };
  // The host's files, whose names are resolved against `startFolder` (the entry passes the
  // folder it was given, or "."). Null, with the reason in `error`, when that folder cannot be
  // opened.
  static std::unique_ptr<Files> Open(const std::string& startFolder, std::string& error,
                                     OthersChanges others = OthersChanges::kFollowed);

  // Opens an existing file for reading under `fileNumber` (1 to 255); nothing is read.
  // 52 empty name or bad number; 64 bad name or wildcard; 55 number in use; 76 folder on the
  // path missing, not a folder or a loop; 75 a folder, a socket or a device, or access
  // refused; 70 locked, or held by another program's lease; 53 no such file, and only then;
  // 57 any other refusal.
  virtual Status OpenForInput(std::string_view name, int fileNumber) = 0;
  // A number that is not open is ignored. 75 when the host refuses (the number is free all
  // the same).
  virtual Status CloseFile(int fileNumber) = 0;
  // Closes every open number in the order of the numbers; the first refusal gives the code
  // (75), and every number is free all the same.
  virtual Status CloseAll() = 0;
  // Gives a file a new name, possibly in another folder; it keeps its own spelling when the
  // new name differs from it only in case. 64 bad name or wildcard; 55 either name open; 53
  // no such file; 76 folder missing; 58 the new name exists in any case variant; 75 access
  // refused; 74 another file system; 5 any other refusal.
  virtual Status RenameFile(std::string_view oldName, std::string_view newName) = 0;
  // Creates one folder; the name goes to the host unvetted. 75 it exists already (in any
  // case), or access refused; 61 disk full; 76 a folder on the path missing.
  virtual Status MakeDirectory(std::string_view name) = 0;
  // Lets go of whatever is kept of folders, for the end of the run or a wait for the user;
  // later operations work as before.
  virtual void ForgetFolders() = 0;
  // How many numbers are open.
  virtual size_t openCount() const = 0;

  // Looks `name` up as OpenForInput does, without opening it under a number: the code
  // OpenForInput would raise now (ok when it is a file that would open), and in `spelled` the
  // name in the host's form with every component that is there spelled as on disk, the rest
  // as written.
  virtual Status Locate(std::string_view name, std::string& spelled) = 0;
  // The names in the folder `folder` ("" for the start folder) as spelled on disk, in no
  // order, that `wanted` (when given) accepts. Nothing, and no code, for a folder that may not
  // be listed; 76 when it is not there.
  using NameFilter = std::function<bool(std::string_view name)>;
  virtual Status ListNames(std::string_view folder, std::vector<std::string>& names,
                           const NameFilter& wanted = {}) = 0;
  // The size and modification time of the file `name` leads to (OpenForInput's codes: 53
  // missing, 75 a folder, ...); nothing is opened under a number.
  virtual Status Examine(std::string_view name, FileFacts& facts) = 0;
  // Removes the folder `name` when it is empty. 75 when it is not empty or may not be
  // removed; 76 when it is not there.
  virtual Status RemoveFolder(std::string_view name) = 0;
  // Where the folder `folder` stands, for a plan to tell before a step what the step would be
  // refused for: the mount it lies on, and whether this user may not change it. 76 and the
  // other codes of resolving a folder when it is not there.
  virtual Status Stand(std::string_view folder, FolderStanding& standing) = 0;

  // Finishes or undoes whatever a move that an earlier run began and never ended left behind
  // (a kill or a power cut half way through it), in any spelling, before anything else is
  // done; where that is for the player to settle, a note says which files to look at.
  virtual void FinishStoppedMoves() {}
  // The lines for standard error gathered since the last call: what the files did that the
  // player should know of (a file written back, two files left to compare), each taken once.
  virtual std::vector<std::string> TakeNotes() { return {}; }

  // Hears every step made from now on, once it is whole, with its names as on disk: a move
  // is told after it completed, never one that failed. An empty sink hears nothing.
  void TellStepsTo(ActionSink sink) { tell_ = std::move(sink); }

 protected:
  bool telling() const { return static_cast<bool>(tell_); }
  void Tell(const FileAction& action) const {
    if (tell_) tell_(action);
  }

 private:
  ActionSink tell_;
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_FILES_FILES_H_
