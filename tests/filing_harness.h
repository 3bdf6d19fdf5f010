// The real filing program on a console of the model alone and real files in a folder (or any
// files, such as a fake), for tests that look at the program's state and screen without a
// terminal.
#ifndef DROSPIKR_TESTS_FILING_HARNESS_H_
#define DROSPIKR_TESTS_FILING_HARNESS_H_

#include <memory>
#include <string>

#include "filing/program.h"
#include "services/console/console.h"
#include "services/files/files.h"
#include "services/trap/trap.h"
#include "services_host.h"

namespace drospikr {

// Points of a test's own statements, after those of the filing program.
enum class TestPoint : uint16_t { Test = 1000 };
template <>
struct IsProgramPoints<TestPoint> : std::true_type {};

class FilingHarness {
 public:
  explicit FilingHarness(const std::string& folder) {
    std::string error;
    owned_ = Files::Open(folder, error);
    if (!owned_) std::abort();
    Build(*owned_);
  }
  // On `files`, which outlive the harness.
  explicit FilingHarness(Files& files) { Build(files); }

  // The whole program; a test may add statements of its own at TestPoint points.
  Program& program() { return program_; }
  FilingState& state() { return filing_->state; }
  TrapState& trap() { return trap_; }
  const Screen& screen() const { return console_.screen(); }

  // Calls `subroutine` as if from outside the program; its return ends the run.
  int Call(ProgramPoint subroutine) {
    ServicesHost host(console_, *files_);
    Runner runner(program_, trap_, host);
    return runner.RunSubroutine(subroutine);
  }

  int Run(ProgramPoint start) { return Run(program_, start); }
  // Runs a program of the test's own, made of parts of the filing program.
  int Run(const Program& program, ProgramPoint start) {
    ServicesHost host(console_, *files_);
    Runner runner(program, trap_, host);
    return runner.Run(start);
  }
  Filing& filing() { return *filing_; }

  // The text of a row of the screen model, without trailing blanks.
  std::string Row(int row) const {
    std::string text;
    for (int c = 1; c <= kColumns; ++c) text += static_cast<char>(screen().At(row, c).character);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  // True when some row of the screen model begins with `prefix`.
  bool AnyRowStartsWith(const std::string& prefix) const {
    for (int r = 1; r <= kRows; ++r) {
      if (Row(r).rfind(prefix, 0) == 0) return true;
    }
    return false;
  }

 private:
  void Build(Files& files) {
    files_ = &files;
    console_.OpenModelOnly();
    filing_ = std::make_unique<Filing>(Filing{FilingState{}, console_, files, trap_});
    program_ = BuildFilingProgram(*filing_);
  }

  Console console_;
  std::unique_ptr<Files> owned_;
  Files* files_ = nullptr;
  TrapState trap_;
  std::unique_ptr<Filing> filing_;
  Program program_;
};

}  // namespace drospikr

#endif  // DROSPIKR_TESTS_FILING_HARNESS_H_
