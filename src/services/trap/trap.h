// The control layer under the filing logic: statements at labelled program points, the one
// error trap, resumption, subroutine calls, the check before every statement and the three
// ends of a run.
//
// A Program is a table of statements. The Runner executes them one after another, calling
// StatementHook before each, and moves on as each statement's Flow says. A service operation
// that fails throws RaisedError; the runner catches it, abandons the rest of the statement and
// applies RaiseError: delivery to the installed handler, or the fatal error report. Every end
// of a run goes through CloseDown, which closes all files, gives the console back and yields
// the exit status: 1 after a fatal report or a run marked failed, else 0.
#ifndef DROSPIKR_SERVICES_TRAP_TRAP_H_
#define DROSPIKR_SERVICES_TRAP_TRAP_H_

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "services/trap/return_stack.h"
#include "services/trap/trap_state.h"

namespace drospikr {

// Codes of the trap layer itself.
constexpr int kReturnWithoutGosub = 3;
constexpr int kResumeWithoutError = 20;
constexpr int kOutOfStackSpace = 256;  // internal: never delivered to the handler
constexpr int kBreakCode = 257;        // internal: marks the break stop

// How a statement hands on control. Targets are program point labels.
struct Flow {
  enum Kind { kNext, kJump, kCall, kReturn, kResume, kEnd };
  Kind kind = kNext;
  std::string_view target;

  static Flow Next() { return {kNext, {}}; }
  static Flow Jump(std::string_view label) { return {kJump, label}; }
  static Flow Call(std::string_view label) { return {kCall, label}; }
  static Flow Return() { return {kReturn, {}}; }
  static Flow Resume(std::string_view label) { return {kResume, label}; }
  static Flow End() { return {kEnd, {}}; }
};

class Program {
 public:
  // The next statement added is the program point `name` (several names may share one).
  void Label(std::string name) { labels_[std::move(name)] = statements_.size(); }
  // Adds a statement; a body that returns nothing goes on to the next statement.
  template <typename Body>
  void Add(Body body) {
    if constexpr (std::is_void_v<std::invoke_result_t<Body>>) {
      statements_.push_back([body] {
        body();
        return Flow::Next();
      });
    } else {
      statements_.push_back(std::function<Flow()>(body));
    }
  }
  // Index of a labelled statement; throws std::out_of_range for an unknown label.
  size_t Find(std::string_view label) const;
  size_t size() const { return statements_.size(); }
  const std::function<Flow()>& at(size_t i) const { return statements_[i]; }

 private:
  std::vector<std::function<Flow()>> statements_;
  std::map<std::string, size_t, std::less<>> labels_;
};

// What the trap layer needs of its host: the console and the open files.
class TrapHost {
 public:
  enum class Request { kNone, kBreak, kEnd };
  virtual ~TrapHost() = default;
  // The pending user requests: must cost next to nothing when none is pending; waits out a
  // pause. kEnd: the keyboard went away and the run must end as EndProgram does.
  virtual Request TakeRequest() = 0;
  // Plain console text at the cursor.
  virtual void WriteText(std::string_view text) = 0;
  virtual bool StreamsAreConsole() = 0;
  virtual void DiscardKeys() = 0;
  virtual void ReadKey() = 0;
  virtual void CloseAllFiles() = 0;
  virtual void CloseConsole() = 0;
};

class Runner {
 public:
  Runner(const Program& program, TrapState& trap, TrapHost& host)
      : program_(program), trap_(trap), host_(host) {}

  // Runs from the statement labelled `start` until the run ends; returns the exit status.
  int Run(std::string_view start);

  // The place of statement `index` in the fatal report: "1F2A:" and four hex digits.
  static std::string PlaceOf(size_t index);

 private:
  // Each returns true when the run has ended (status_ then holds the exit status).
  bool StatementHook();
  bool Apply(const Flow& flow);
  bool RaiseError(int code);
  bool ResumeAt(std::string_view point);
  bool CallSubroutine(std::string_view target);
  bool ReturnFromSubroutine();
  bool EndProgram();
  bool FatalErrorReport();
  bool BreakStop();
  bool CloseDown();

  const Program& program_;
  TrapState& trap_;
  TrapHost& host_;
  ReturnStack stack_;
  size_t pc_ = 0;
  size_t failedAt_ = 0;  // statement of the operation that failed last
  int status_ = 0;
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_TRAP_TRAP_H_
