// The user's and the system's pending requests: the only place where their rules are written.
//
// A break (the break key, or a terminating signal), a pause (the pause key, until the next
// other key), a resize, a stop and a continue by job control, a tick of the screen's clock,
// and a terminal that went away. Signal handlers record into it, so every operation on it is
// one atomic step and the record operations are async-signal-safe; the statement check reads it
// with one load. Nothing here waits, draws or decides what follows.
#ifndef DROSPIKR_SERVICES_CONSOLE_REQUESTS_H_
#define DROSPIKR_SERVICES_CONSOLE_REQUESTS_H_

#include <atomic>
#include <cstdint>
#include <optional>

#include "services/request.h"

namespace drospikr {

class Requests : public PendingWord {
 public:
  // The break key: a break request, except during a pause, which it only ends.
  void RecordBreakKey();
  // A terminating signal: a break request that also ends any pause. Async-signal-safe.
  void RecordSignal(int signal);
  // The pause key: begins a pause; during one it does nothing.
  void RecordPauseKey();
  // Any other key: ends a pause. True when there was one to end (the key is then used up).
  bool EndPause();
  bool paused() const { return (bits_.load() & kPause) != 0; }

  // The pending break, taken: the signal that asked for it, 0 for the break key.
  std::optional<int> TakeBreak();
  bool breakPending() const { return (bits_.load() & kBreak) != 0; }
  // True when a signal (not the key) asked for the pending break.
  bool breakBySignal() const { return (bits_.load() & kSignalMask) != 0; }
  // The last terminating signal that arrived, taken or not; 0 when none ever did. It decides
  // the exit status whatever end the run took meanwhile.
  int endingSignal() const { return endingSignal_.load(); }

  // Async-signal-safe records, each taken once.
  void RecordResize() { bits_.fetch_or(kResize); }
  bool TakeResize() { return Take(kResize); }
  void RecordStop() { bits_.fetch_or(kStop); }
  bool TakeStop() { return Take(kStop); }
  void RecordContinue() { bits_.fetch_or(kContinue); }
  bool TakeContinue() { return Take(kContinue); }
  void RecordTick() { bits_.fetch_or(kTick); }
  bool TakeTick() { return Take(kTick); }

  // The terminal is gone for good; the run must end.
  void RecordTerminalGone() { bits_.fetch_or(kGone); }
  bool terminalGone() const { return (bits_.load() & kGone) != 0; }

 private:
  static constexpr uint32_t kBreak = 1, kPause = 2, kResize = 4, kStop = 8, kContinue = 16,
                            kTick = 32, kGone = 64;
  static constexpr int kSignalShift = 8;
  static constexpr uint32_t kSignalMask = 0xFFu << kSignalShift;

  bool Take(uint32_t bit) { return (bits_.fetch_and(~bit) & bit) != 0; }

  std::atomic<int> endingSignal_{0};
  static_assert(std::atomic<int>::is_always_lock_free);
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_CONSOLE_REQUESTS_H_
