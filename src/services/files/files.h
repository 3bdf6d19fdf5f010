// The file operations, with the PC's numbered error codes, on a Unix file system.
//
// Names are the program's ("pics\001\shot001.bmp": "\" stands for "/") and are resolved
// against the folder that was current when the Files object was made, through the *at calls,
// so nothing depends on the process's current folder afterwards. Names match without regard to
// the case of a to z. An operation either completes or throws RaisedError with its code and
// leaves everything as it was. A rename never replaces a file.
#ifndef DROSPIKR_SERVICES_FILES_FILES_H_
#define DROSPIKR_SERVICES_FILES_FILES_H_

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "services/error_codes.h"
#include "services/files/folder_index.h"
#include "services/files/full_name.h"

namespace drospikr {

// The one place where a host failure becomes an error code.
enum class FileOp { kOpen, kClose, kRename, kMakeDirectory };
int CodeForErrno(FileOp op, int error);

// Renames without ever replacing an existing target (RENAME_NOREPLACE); where the file system
// lacks that, MoveByLink. 0, or -1 with errno (EEXIST when the target exists).
int RenameNoReplace(int oldFd, const char* oldName, int newFd, const char* newName);
// A hard link under the new name, then the old name removed: it never replaces either.
int MoveByLink(int oldFd, const char* oldName, int newFd, const char* newName);

class Files {
 public:
  // Takes the process's current folder as the folder that names are resolved against.
  Files();
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;
  ~Files();

  // Opens an existing file for reading under `fileNumber` (1 to 255); nothing is read.
  // 52 empty name or bad number; 64 bad name or wildcard; 55 number in use; 76 folder on the
  // path missing or not a folder; 75 a folder or access denied; 70 locked; 53 no such file.
  void OpenForInput(std::string_view name, int fileNumber);
  // Closes the file under `fileNumber`; a number that is not open is ignored.
  void CloseFile(int fileNumber);
  void CloseAll();
  // Gives a file a new name, possibly in another folder; the file keeps its own spelling when
  // the new name differs from it only in case. 64 bad name or wildcard; 55 either name open;
  // 53 no such file; 76 folder missing; 58 the new name exists in any case variant, or access
  // denied; 74 another file system; 5 any other refusal.
  void RenameFile(std::string_view oldName, std::string_view newName);
  // Creates one folder; the name goes to the host unvetted. 75 exists already (in any case)
  // or access denied; 61 disk full; 76 a folder on the path missing.
  void MakeDirectory(std::string_view name);

  // The full name of `name`, or the code it raises: what the open-file table compares.
  int FullNameOf(std::string_view name, FullName& out) const;
  size_t openCount() const { return open_.size(); }
  const FolderIndex& index() const { return index_; }

 private:
  struct OpenFile {
    int fd;
    std::string fullName;
  };
  // An open folder and the name of an entry in it, after resolving a name's folder part.
  struct Place {
    int folderFd = -1;
    std::string last;
  };

  // The folder a full name is taken from (the start folder when the name lies inside it,
  // else the root) and the components below it.
  int BaseOf(const std::vector<std::string>& components, std::vector<std::string>& parts) const;
  // Opens the folder that holds the last of `components` (absolute) case-blindly, or throws 76.
  Place Resolve(const std::vector<std::string>& components);
  // The same for a name given to the host unchanged, relative to the start folder.
  Place ResolveRaw(std::string_view name);
  Place Walk(int baseFd, std::vector<std::string> parts);
  void CheckNotOpen(const FullName& name) const;

  int startFd_ = -1;
  int rootFd_ = -1;
  std::vector<std::string> startFolder_;  // components of the start folder's path
  bool startKnown_ = false;
  std::map<int, OpenFile> open_;  // the open-file table, by file number
  FolderIndex index_;
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_FILES_FILES_H_
