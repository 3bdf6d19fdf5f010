// The control layer under the filing logic: the one error trap, resumption, subroutine calls,
// the check before every statement and the three ends of a run.
//
// The Runner executes a Program (program.h) statement after statement, calling StatementHook
// before each. An action that raises a code (a Status that is not ok, or a thrown RaisedError)
// abandons the rest of its statement, and RaiseError follows: delivery to the installed handler,
// or the fatal error report. Every end of a run goes through CloseDown, which closes all files,
// gives the console back and yields the exit status the end carries: the status of the End
// statement, 1 after a fatal report, 0 after the break key; StoppedStatus(N) whenever signal N
// arrived.
#ifndef DROSPIKR_SERVICES_TRAP_TRAP_H_
#define DROSPIKR_SERVICES_TRAP_TRAP_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/request.h"
#include "services/trap/program.h"
#include "services/trap/return_stack.h"
#include "services/trap/trap_state.h"

namespace drospikr {

// What the trap layer needs of its host: the console and the open files.
class TrapHost {
 public:
  virtual ~TrapHost() = default;
  // The word that says whether a request may be pending, asked once: the check before every
  // statement reads it, and asks for the request only when it is set.
  virtual const PendingWord& Pending() const = 0;
  // The pending request, taken. May bring the screen up to date, stop the process for job
  // control and wait out a pause first.
  virtual Request TakeRequest() = 0;
  // Plain console text at the cursor.
  virtual void WriteText(std::string_view text) = 0;
  virtual bool StreamsAreConsole() = 0;
  virtual void DiscardKeys() = 0;
  virtual void ReadKey() = 0;
  virtual void CloseAllFiles() = 0;
  virtual void CloseConsole() = 0;
  // The terminating signal that arrived at any time during the run, the closing steps
  // included; 0 when none did. Asked once the console is given back: a signal wins over the
  // end it interrupted.
  virtual int EndingSignal() = 0;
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
  // True once the run ended with the break stop the break key asked for.
  bool brokeByKey() const { return brokeByKey_; }

  // The place of statement `index` in the fatal report: "1F2A:" and four hex digits.
  static std::string PlaceOf(size_t index);

 private:
  // The run goes on (nothing), or it ended with this exit status.
  using Ending = std::optional<int>;

  int Loop();
  // Runs an action: the code it raised, 0 for none, -1 when redirected input ran out.
  int Act(const Statement& statement);
  // Any statement but an action.
  Ending Flow(const Statement& statement);
  Ending StatementHook();
  Ending RaiseError(int code);
  Ending ResumeAt(size_t point);
  Ending CallSubroutine(size_t target, size_t returnPoint);
  Ending ReturnFromSubroutine();
  Ending EndProgram(int status = 0);
  Ending FatalErrorReport();
  Ending BreakStop(int signal);
  Ending CloseDown(int status, bool prompt);

  const Program& program_;
  std::vector<size_t> targets_;  // each statement's target point, found once
  TrapState& trap_;
  TrapHost& host_;
  const PendingWord& pending_;
  ReturnStack stack_;
  size_t pc_ = 0;
  size_t failedAt_ = 0;  // statement of the operation that failed last
  bool inputEnded_ = false;
  bool brokeByKey_ = false;
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_TRAP_TRAP_H_
