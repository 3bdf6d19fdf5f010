// A file system in memory for the filing tests, with codes to raise at chosen operations: a
// code such as 61 or 74 reaches the filing logic at any statement, without root or a tracer.
#ifndef DROSPIKR_TESTS_FAKE_FILES_H_
#define DROSPIKR_TESTS_FAKE_FILES_H_

#include <string>
#include <string_view>
#include <vector>

#include "services/files/planned_files.h"

namespace drospikr {

class FakeFiles : public PlannedFiles {
 public:
  enum class Op { kOpen, kClose, kCloseAll, kRename, kMakeDirectory };

  FakeFiles() : PlannedFiles(nullptr, [this](const FileAction& a) { actions.push_back(a); }) {}

  // The `nth` call (from 1) of `op` on a name that holds `within` raises `code` and changes
  // nothing; an empty `within` matches every name.
  void Fail(Op op, int nth, int code, std::string within = "") {
    faults_.push_back({op, nth, code, std::move(within), 0});
  }

  Status OpenForInput(std::string_view name, int fileNumber) override {
    return Log("open " + std::string(name) + " " + std::to_string(fileNumber),
               Fault(Op::kOpen, name),
               [&] { return PlannedFiles::OpenForInput(name, fileNumber); });
  }
  Status CloseFile(int fileNumber) override {
    return Log("close " + std::to_string(fileNumber), Fault(Op::kClose, ""),
               [&] { return PlannedFiles::CloseFile(fileNumber); });
  }
  Status CloseAll() override {
    return Log("close all", Fault(Op::kCloseAll, ""), [&] { return PlannedFiles::CloseAll(); });
  }
  Status RenameFile(std::string_view oldName, std::string_view newName) override {
    return Log("rename " + std::string(oldName) + " " + std::string(newName),
               Fault(Op::kRename, newName),
               [&] { return PlannedFiles::RenameFile(oldName, newName); });
  }
  Status MakeDirectory(std::string_view name) override {
    return Log("mkdir " + std::string(name), Fault(Op::kMakeDirectory, name),
               [&] { return PlannedFiles::MakeDirectory(name); });
  }

  std::vector<FileAction> actions;  // every move and folder made, in order
  // Every operation asked for, in order, with the code it raised when not 0: "open x 1: 53".
  std::vector<std::string> calls;

 private:
  struct Planted {
    Op op;
    int nth, code;
    std::string within;
    int seen;
  };
  template <typename Act>
  Status Log(std::string call, int fault, Act act) {
    Status s = fault ? Status::Raise(fault) : act();
    calls.push_back(s.ok() ? call : call + ": " + std::to_string(s.code()));
    return s;
  }
  int Fault(Op op, std::string_view name) {
    for (Planted& f : faults_) {
      if (f.op != op || name.find(f.within) == std::string_view::npos) continue;
      if (++f.seen == f.nth) return f.code;
    }
    return 0;
  }
  std::vector<Planted> faults_;
};

}  // namespace drospikr

#endif  // DROSPIKR_TESTS_FAKE_FILES_H_
