// Files that tell of each move and folder made: the files under them act, and each step that
// completed is handed to the sink, in order. Every code is theirs.
#ifndef DROSPIKR_SERVICES_FILES_REPORTED_FILES_H_
#define DROSPIKR_SERVICES_FILES_REPORTED_FILES_H_

#include <string>
#include <utility>

#include "services/files/files.h"

namespace drospikr {

class ReportedFiles final : public Files {
 public:
  ReportedFiles(Files& under, ActionSink sink) : under_(under), sink_(std::move(sink)) {}

  Status OpenForInput(std::string_view name, int fileNumber) override {
    return under_.OpenForInput(name, fileNumber);
  }
  Status CloseFile(int fileNumber) override { return under_.CloseFile(fileNumber); }
  Status CloseAll() override { return under_.CloseAll(); }
  Status RenameFile(std::string_view oldName, std::string_view newName) override {
    Status s = under_.RenameFile(oldName, newName);
    if (s.ok()) sink_({FileAction::kMove, std::string(oldName), std::string(newName)});
    return s;
  }
  Status MakeDirectory(std::string_view name) override {
    Status s = under_.MakeDirectory(name);
    if (s.ok()) sink_({FileAction::kMakeFolder, "", std::string(name)});
    return s;
  }
  void ForgetFolders() override { under_.ForgetFolders(); }
  size_t openCount() const override { return under_.openCount(); }

 private:
  Files& under_;
  ActionSink sink_;
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_FILES_REPORTED_FILES_H_
