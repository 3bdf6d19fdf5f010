/*
 * Executes a program of statements by moving pc_ from one to the next, and turns errors, stop
 * requests and ends into either a new pc_ or an exit status. Loop first asks the host for a
 * pending request, then runs an action through Act and other statements through Flow. The helpers
 * answer with an Ending: empty means that the loop goes on from pc_, a value is the exit status
 * and is returned at once. An error code goes to RaiseError, which moves pc_ to the installed
 * handler or ends the run.
 */
#include "services/trap/trap.h"

#include <cstdio>

#include "services/error_codes.h"
#include "services/host_terms.h"
#include "services/raised.h"

namespace drospikr {

namespace {
constexpr int kIdleSteps = 200 * 1000;  // the short pause before the final key wait
}

Runner::Runner(const Program& program, TrapState& trap, TrapHost& host)
    : program_(program), trap_(trap), host_(host), pending_(host.Pending()) {
  // Finding each statement's target checks every point a statement names (IndexOf throws).
  targets_.resize(program_.size());
  for (size_t i = 0; i < program_.size(); ++i) {
    const Statement& s = program_.at(i);
    // A statement without a target keeps 0, which is also a real index, so targets_ may be read
    // only for kinds that carry a target.
    if (s.hasTarget()) targets_[i] = program_.IndexOf(s.target);
  }
}

std::string Runner::PlaceOf(size_t index) {
  char place[16];
  // Statements count as six bytes each from 0010: index 1 gives 1F2A:0016. The mask keeps the
  // offset to four digits, so index 10920 wraps round to 0000.
  std::snprintf(place, sizeof place, "1F2A:%04X",
                static_cast<unsigned>(0x0010 + 6 * index) & 0xFFFF);
  return place;
}

int Runner::Run(ProgramPoint start) {
  pc_ = program_.IndexOf(start);
  return Loop();
}

int Runner::RunSubroutine(ProgramPoint target) {
  // The return point past the last statement ends the run.
  if (Ending end = CallSubroutine(program_.IndexOf(target), program_.size())) return *end;
  return Loop();
}

// In the loop itself: it runs for every action.
inline int Runner::Act(const Statement& s) {
  try {
    return s.body();
  } catch (const RaisedError& error) {
    return error.code;
  } catch (const InputEnded&) {
    inputEnded_ = true;
    return -1;
  }
}

int Runner::Loop() {
  const size_t size = program_.size();
  for (;;) {
    // The check before every statement, which costs one load when nothing is pending.
    if (pending_.any()) {
      // Asked before the test for the end of the program, so a request that arrived during the
      // last statement still counts.
      if (Ending end = StatementHook()) return *end;
    }
    if (pc_ >= size) return *EndProgram();
    const Statement& s = program_.at(pc_);
    if (s.kind == Statement::kAction) {  // the common case, taken first
      if (int code = Act(s)) {
        if (code < 0) return *EndProgram();  // redirected input ran out
        // pc_ still names the failed statement here; RaiseError stores it for the report before it
        // moves on.
        if (Ending end = RaiseError(code)) return *end;
      } else {
        ++pc_;
      }
      continue;
    }
    if (Ending end = Flow(s)) return *end;
  }
}

Runner::Ending Runner::Flow(const Statement& s) {
  switch (s.kind) {
    case Statement::kAction:
      break;
    case Statement::kJump:
      pc_ = targets_[pc_];
      return {};
    case Statement::kJumpIf:
      pc_ = s.body() ? targets_[pc_] : pc_ + 1;
      return {};
    case Statement::kJumpUnless:
      pc_ = s.body() ? pc_ + 1 : targets_[pc_];
      return {};
    case Statement::kCall:
      // The return point may equal the program's size; returning to it ends the run with status 0.
      return CallSubroutine(targets_[pc_], pc_ + 1);
    case Statement::kReturn:
      return ReturnFromSubroutine();
    case Statement::kResume:
      return ResumeAt(targets_[pc_]);
    case Statement::kEnd:
      return EndProgram(s.body ? s.body() : 0);
  }
  return {};
}

Runner::Ending Runner::StatementHook() {
  Request request = host_.TakeRequest();
  switch (request.kind) {
    case Request::kNone:
      return {};
    case Request::kBreak:
      return BreakStop(request.signal);
    case Request::kEnd:
      // The terminal went away: a run that could not finish is no success.
      trap_.lastCode = 0;
      return CloseDown(1, false);
  }
  return {};
}

Runner::Ending Runner::RaiseError(int code) {
  trap_.lastCode = static_cast<int16_t>(code);
  failedAt_ = pc_;
  if (!trap_.handler || trap_.inHandler || !IsDeliverable(code)) return FatalErrorReport();
  trap_.lastLine = 0;
  trap_.lastDelivered = static_cast<int16_t>(code);
  trap_.inHandler = true;
  // inHandler is already set, so this second RaiseError takes the fatal branch and cannot recurse
  // further. pc_ has not moved either, so the report names the statement that raised the first
  // error.
  if (!stack_.OpenHandlerActivation()) return RaiseError(kOutOfStackSpace);
  pc_ = program_.IndexOf(*trap_.handler);
  return {};
}

Runner::Ending Runner::ResumeAt(size_t point) {
  trap_.lastCode = 0;
  if (!trap_.inHandler) return RaiseError(kResumeWithoutError);
  trap_.inHandler = false;
  stack_.CloseHandlerActivation();
  pc_ = point;
  return {};
}

Runner::Ending Runner::CallSubroutine(size_t target, size_t returnPoint) {
  if (!stack_.Push(returnPoint)) return RaiseError(kOutOfStackSpace);
  pc_ = target;
  return {};
}

Runner::Ending Runner::ReturnFromSubroutine() {
  // Only points of the current activation are found, so a handler cannot use up those of the main
  // program.
  std::optional<size_t> point = stack_.Pop();
  if (!point) return RaiseError(kReturnWithoutGosub);
  pc_ = *point;
  return {};
}

Runner::Ending Runner::EndProgram(int status) {
  trap_.lastCode = 0;
  return CloseDown(status, false);
}

Runner::Ending Runner::FatalErrorReport() {
  int code = trap_.lastCode;
  host_.WriteText("\r\n" + MessageForCode(code) + " in " + "line " + "No line number in " +
                  "module " + "DROSPIKR" + " at address " + PlaceOf(failedAt_) + "\r\n");
  return CloseDown(1, true);
}

Runner::Ending Runner::BreakStop(int signal) {
  brokeByKey_ = signal == 0;
  host_.DiscardKeys();
  host_.WriteText("*Break*");
  // Nobody at the keyboard asked for a stop by signal: no prompt waits for them.
  return CloseDown(signal ? StoppedStatus(signal) : 0, signal == 0);
}

Runner::Ending Runner::CloseDown(int status, bool prompt) {
  trap_.inHandler = true;
  host_.CloseAllFiles();
  if (prompt && host_.StreamsAreConsole()) {
    host_.WriteText("\r\n");
    host_.WriteText("Hit any key to return to system");
    // The volatile counter keeps the compiler from removing a loop that does nothing else.
    for (volatile int i = 0; i < kIdleSteps;) {
      i = i + 1;
    }
    // Keys typed before or during the pause are dropped, so that they cannot answer the prompt.
    host_.DiscardKeys();
    host_.ReadKey();
    host_.WriteText("\r\n");
  }
  host_.CloseConsole();
  if (int signal = host_.EndingSignal()) return StoppedStatus(signal);
  return status;
}

}  // namespace drospikr
