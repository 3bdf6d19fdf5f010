#include "services/trap/trap.h"

#include <cstdio>
#include <stdexcept>

#include "services/files/error_codes.h"
#include "services/raised.h"

namespace drospikr {

namespace {
constexpr int kIdleSteps = 200 * 1000;  // the short pause before the final key wait
}

size_t Program::Find(std::string_view label) const {
  auto it = labels_.find(label);
  if (it == labels_.end()) throw std::out_of_range("no program point " + std::string(label));
  return it->second;
}

std::string Runner::PlaceOf(size_t index) {
  char place[16];
  std::snprintf(place, sizeof place, "1F2A:%04X",
                static_cast<unsigned>(0x0010 + 6 * index) & 0xFFFF);
  return place;
}

int Runner::Run(std::string_view start) {
  pc_ = program_.Find(start);
  for (;;) {
    if (StatementHook()) return status_;
    Flow flow;
    try {
      flow = program_.at(pc_)();
    } catch (const RaisedError& error) {
      if (RaiseError(error.code)) return status_;
      continue;
    } catch (const InputEnded&) {
      EndProgram();
      return status_;
    }
    if (Apply(flow)) return status_;
  }
}

bool Runner::StatementHook() {
  switch (host_.TakeRequest()) {
    case TrapHost::Request::kNone:
      return false;
    case TrapHost::Request::kBreak:
      return BreakStop();
    case TrapHost::Request::kEnd:
      return EndProgram();
  }
  return false;
}

bool Runner::Apply(const Flow& flow) {
  switch (flow.kind) {
    case Flow::kNext:
      if (++pc_ == program_.size()) return EndProgram();
      return false;
    case Flow::kJump:
      pc_ = program_.Find(flow.target);
      return false;
    case Flow::kCall:
      return CallSubroutine(flow.target);
    case Flow::kReturn:
      return ReturnFromSubroutine();
    case Flow::kResume:
      return ResumeAt(flow.target);
    case Flow::kEnd:
      return EndProgram();
  }
  return false;
}

bool Runner::RaiseError(int code) {
  trap_.lastCode = static_cast<int16_t>(code);
  failedAt_ = pc_;
  bool deliverable = code >= 1 && code <= 255;
  if (trap_.handler.empty() || trap_.inHandler || !deliverable) return FatalErrorReport();
  trap_.lastLine = 0;
  trap_.inHandler = true;
  if (!stack_.OpenHandlerActivation()) return RaiseError(kOutOfStackSpace);
  pc_ = program_.Find(trap_.handler);
  return false;
}

bool Runner::ResumeAt(std::string_view point) {
  trap_.lastCode = 0;
  if (!trap_.inHandler) return RaiseError(kResumeWithoutError);
  trap_.inHandler = false;
  stack_.CloseHandlerActivation();
  pc_ = program_.Find(point);
  return false;
}

bool Runner::CallSubroutine(std::string_view target) {
  if (!stack_.Push(pc_ + 1)) return RaiseError(kOutOfStackSpace);
  pc_ = program_.Find(target);
  return false;
}

bool Runner::ReturnFromSubroutine() {
  std::optional<size_t> point = stack_.Pop();
  if (!point) return RaiseError(kReturnWithoutGosub);
  pc_ = *point;
  return false;
}

bool Runner::EndProgram() {
  trap_.lastCode = 0;
  return CloseDown();
}

bool Runner::FatalErrorReport() {
  int code = trap_.lastCode;
  std::string message = code >= 1 && code <= 255 ? MessageForCode(code) : "Out of stack space";
  host_.WriteText("\r\n" + message + " in " + "line " + "No line number in " + "module " +
                  "DROSPIKR" + " at address " + PlaceOf(failedAt_) + "\r\n");
  trap_.runFailed = true;
  return CloseDown();
}

bool Runner::BreakStop() {
  host_.DiscardKeys();
  trap_.lastCode = kBreakCode;
  host_.WriteText("*Break*");
  return CloseDown();
}

bool Runner::CloseDown() {
  trap_.inHandler = true;
  host_.CloseAllFiles();
  if (trap_.lastCode != 0 && host_.StreamsAreConsole()) {
    host_.WriteText("\r\n");
    host_.WriteText("Hit any key to return to system");
    for (volatile int i = 0; i < kIdleSteps;) {
      i = i + 1;
    }
    host_.DiscardKeys();
    host_.ReadKey();
    host_.WriteText("\r\n");
  }
  host_.CloseConsole();
  status_ = trap_.runFailed ? 1 : 0;
  return true;
}

}  // namespace drospikr
