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
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "services/raised.h"

namespace drospikr {

// A step that changes the folder: what a plan records and a reporting run tells of.
struct FileAction {
  enum Kind { kMakeFolder, kMove };
  Kind kind = kMove;
  std::string from;  // kMove: the name moved (the program's name, "shot001.bmp")
  std::string to;    // the folder made, or the name moved to ("pics\001\shot001.bmp")
  bool operator==(const FileAction&) const = default;
};
using ActionSink = std::function<void(const FileAction&)>;

class Files {
 public:
  Files() = default;
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;
  virtual ~Files() = default;

  // The host's files, whose names are resolved against `startFolder` (the entry passes the
  // folder it was given, or "."). Null, with the reason in `error`, when that folder cannot be
  // opened.
  static std::unique_ptr<Files> Open(const std::string& startFolder, std::string& error);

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
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_FILES_FILES_H_
