// Files that plan instead of acting: each move and folder creation is recorded in memory, in
// order, and later operations are answered as if it had been made. What the plan does not
// know (a name no planned step touched) is asked of the files under it, which are only ever
// probed; with none under it, the plan is a whole file system in memory, seeded by the caller.
//
// A probe of a name the plan knows opens nothing. A name is known once a planned step touched
// it or a folder on its path was planned: below a planned folder, only what the plan put there
// is. What the files under the plan answer of a name is kept as part of the plan, a snapshot
// of the folder as it is now. Each step is told (TellStepsTo) with its names as the files
// under it spell them. A step that the folders under it already refuse (a folder this user may
// not write, a read-only file system, two mounts: Stand, asked once a folder) is planned to
// fail with the code the step would raise; what only the moment of a step can tell (a disk
// full) a plan cannot know. Every other code is the one the operation would raise now.
#ifndef DROSPIKR_SERVICES_FILES_PLANNED_FILES_H_
#define DROSPIKR_SERVICES_FILES_PLANNED_FILES_H_

#include <map>
#include <string>
#include <string_view>

#include "services/files/files.h"

namespace drospikr {

class PlannedFiles : public Files {
 public:
  // A plan over `under` (not owned; null for a file system in memory alone). `sink` hears each
  // step as it is planned; it may be empty.
  explicit PlannedFiles(Files* under, ActionSink sink = {});

  // Seeds the plan with what is there already: a file, or a folder, under the name. For a file
  // system in memory alone, every folder on the path is to be seeded first.
  void AddFile(std::string_view name);
  void AddFolder(std::string_view name);
  // What the plan holds under `name` now: a file, a folder, or nothing it knows of.
  bool HasFile(std::string_view name) const;
  bool HasFolder(std::string_view name) const;

  Status OpenForInput(std::string_view name, int fileNumber) override;
  Status CloseFile(int fileNumber) override;
  Status CloseAll() override;
  Status RenameFile(std::string_view oldName, std::string_view newName) override;
  Status MakeDirectory(std::string_view name) override;
  void ForgetFolders() override;
  size_t openCount() const override { return open_.size(); }
  Status Locate(std::string_view name, std::string& spelled) override;
  Status ListNames(std::string_view folder, std::vector<std::string>& names,
                   const NameFilter& wanted = {}) override;
  Status Stand(std::string_view folder, FolderStanding& standing) override;
  Status Examine(std::string_view name, FileFacts& facts) override;
  Status RemoveFolder(std::string_view name) override;

 private:
  enum class Kind { kFile, kFolder, kGone };
  // What a name is, as the plan would find it: one of these, or a code of the files under it.
  enum Answer { kIsFile = -1, kIsFolder = -2, kMissing = 53, kPathMissing = 76 };
  struct Entry {
    Kind kind;
    bool planned;         // a folder made by the plan: everything below it is the plan's
    std::string spelled;  // the name as on disk (for a name moved away: as it was)
    std::string origin;   // a file the plan moved there: where it is on disk
  };
  struct Open {
    std::string key;
  };

  // The name's key: its letters in upper case, "/" as "\".
  static std::string KeyOf(std::string_view name);
  // What the plan alone says `key` is: an Answer, or -3 when the files under it are to be asked.
  int Known(const std::string& key) const;
  // What `key` is: an Answer, or a code the files under the plan raised for a probe of it;
  // `spelled`, the name as on disk, the rest as written.
  int Find(const std::string& key, std::string_view name, std::string& spelled);
  // The name as the plan spells it: a known entry's own spelling, else the spelling of the
  // nearest folder the plan knows and the rest as written; empty when it knows no folder on
  // the way.
  std::string PlanSpelling(const std::string& key, std::string_view name) const;
  // The folder of a step, for Foreseen: the nearest folder on the way that is on disk.
  std::string FolderOnDisk(const std::string& key, std::string_view name) const;
  // True when `name` is refused before anything is looked at (the code in `code`).
  static bool Refused(std::string_view name, int& code);

  // Where a folder on disk stands, asked of the files under the plan once for each folder: a
  // plan changes nothing, so it holds for the whole plan.
  Status StandingUnder(const std::string& folder, FolderStanding& standing);
  // What a step would be refused for, from where its folders stand: ok when nothing.
  Status Foreseen(FileAction::Kind kind, const std::string& folder, const std::string& other);

  Files* under_;
  std::map<std::string, std::pair<Status, FolderStanding>> standings_;  // by the folder's key
  std::map<std::string, Entry> entries_;
  std::map<int, Open> open_;
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_FILES_PLANNED_FILES_H_
