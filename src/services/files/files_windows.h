// The file operations on Windows (their contract is in files.h).
//
// Every name is formed into a full name below the start folder's root and handed to the
// wide-character calls as an extended-length path (\\?\), so no length limit or current folder
// of the process applies. The file system matches names without regard to case itself: no
// folder is ever listed. A file is opened with every kind of sharing, so the game can go on
// writing its own files; MoveFileExW without flags never replaces anything.
#ifndef DROSPIKR_SERVICES_FILES_FILES_WINDOWS_H_
#define DROSPIKR_SERVICES_FILES_FILES_WINDOWS_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "services/files/files.h"
#include "services/files/full_name.h"
#include "services/files/open_files.h"
#include "services/raised.h"

namespace drospikr {

class WindowsFiles final : public Files {
 public:
  static std::unique_ptr<WindowsFiles> Open(const std::string& startFolder, std::string& error);
  ~WindowsFiles() override;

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
  // One mount, and nothing known against a step before it is made.
  Status Stand(std::string_view folder, FolderStanding& standing) override;
  Status Examine(std::string_view name, FileFacts& facts) override;
  Status RemoveFolder(std::string_view name) override;

 private:
  // A name formed: the code it raises, its full name and its path for the calls.
  struct Named {
    int code = 0;
    FullName full;
    std::wstring path;
  };

  WindowsFiles(std::wstring root, std::vector<std::string> startPath);
  void Form(std::string_view name, Named& out) const;
  // `components` below the root as an extended-length path.
  std::wstring PathOf(const std::vector<std::string>& components) const;
  Status Check(const Named& name) const;
  // The full name's components as spelled on disk, as far as they are there, the rest as
  // written: relative to the start folder when it lies inside it, joined by "\".
  std::string OnDisk(const std::vector<std::string>& components) const;

  std::wstring root_;                   // "\\?\Z:" or "\\?\UNC\server\share"
  std::vector<std::string> startPath_;  // the start folder's components below the root
  OpenFiles<void*> open_;               // under their full names
  Named from_, to_;                     // kept for their room
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_FILES_FILES_WINDOWS_H_
