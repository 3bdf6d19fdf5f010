// The control layer under the filing logic: the one error trap, resumption, subroutine calls,
// the check before every statement and the three ends of a run.
//
// The Runner executes a Program (program.h) statement after statement, calling StatementHook
// before each. An action that raises a code (a Status that is not ok, or a thrown RaisedError)
// abandons the rest of its statement, and RaiseError follows: delivery to the installed handler,
// or the fatal error report. Every end of a run goes through CloseDown, which closes all files,
// gives the console back and yields the exit status: 1 after a fatal report or a run marked
// failed, 128 + N after a stop by signal N, else 0.
#ifndef DROSPIKR_SERVICES_TRAP_TRAP_H_
#define DROSPIKR_SERVICES_TRAP_TRAP_H_

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "services/trap/program.h"
#include "services/trap/return_stack.h"
#include "services/trap/trap_state.h"

namespace drospikr {

// What the trap layer needs of its host: the console and the open files.
class TrapHost {
 public:
  struct Request {
    enum Kind { kNone, kBreak, kEnd };
    Kind kind = kNone;
    int signal = 0;  // kBreak: the signal that asked for it; 0 for the break key
  };
  virtual ~TrapHost() = default;
  // The pending user requests; waits out a pause. kEnd: the keyboard went away and the run
  // must end as EndProgram does. Asked only when `pending` (below) is not 0.
  virtual Request TakeRequest() = 0;
  // Plain console text at the cursor.
  virtual void WriteText(std::string_view text) = 0;
  virtual bool StreamsAreConsole() = 0;
  virtual void DiscardKeys() = 0;
  virtual void ReadKey() = 0;
  virtual void CloseAllFiles() = 0;
  virtual void CloseConsole() = 0;

  // A word that is 0 while no request can be pending, so that the check before every
  // statement is one load; a host without one is asked every time.
  const std::atomic<uint32_t>* pending = nullptr;
};

class Runner {
 public:
  // Checks the program's points (std::logic_error for a fault of its text).
  Runner(const Program& program, TrapState& trap, TrapHost& host);

  // Runs from `start` until the run ends; returns the exit status.
  int Run(ProgramPoint start);
  // Calls the subroutine `target` as if from outside the program; its return ends the run.
  int RunSubroutine(ProgramPoint target);

  // True once the run ended because redirected keyboard input ran out at a key check.
  bool inputEnded() const { return inputEnded_; }

  // The place of statement `index` in the fatal report: "1F2A:" and four hex digits.
  static std::string PlaceOf(size_t index);

 private:
  // The run goes on (nothing), or it ended with this exit status.
  using Ending = std::optional<int>;

  int Loop();
  Ending Execute(const Statement& statement);
  Ending StatementHook();
  Ending RaiseError(int code);
  Ending ResumeAt(uint32_t point);
  Ending CallSubroutine(uint32_t target, size_t returnPoint);
  Ending ReturnFromSubroutine();
  Ending EndProgram();
  Ending FatalErrorReport();
  Ending BreakStop(int signal);
  Ending CloseDown(bool prompt);

  const Program& program_;
  TrapState& trap_;
  TrapHost& host_;
  ReturnStack stack_;
  size_t pc_ = 0;
  size_t failedAt_ = 0;  // statement of the operation that failed last
  int signal_ = 0;       // the signal that stopped the run, if one did
  bool inputEnded_ = false;
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_TRAP_TRAP_H_
