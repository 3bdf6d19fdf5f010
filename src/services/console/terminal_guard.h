// The order of taking a terminal over and giving it back: one object, whose destructor undoes.
//
// Start takes the steps in this order: the signal handlers first (the terminal's scope of the
// one SignalCatcher), so that no signal can come between the steps and leave the terminal
// changed; then raw mode on the keyboard's terminal; then the screen's clock, a tick every
// 10 ms. The destructor undoes exactly the steps taken, in reverse, once; a set-up that fails
// half way undoes them at once. A crash gives the terminal back from its handler. One guard at
// a time, since signals belong to the process.
#ifndef DROSPIKR_SERVICES_CONSOLE_TERMINAL_GUARD_H_
#define DROSPIKR_SERVICES_CONSOLE_TERMINAL_GUARD_H_

#include <optional>
#include <string>
#include <string_view>

#include "services/console/requests.h"
#include "services/console/signal_catcher.h"
#include "services/console/terminal.h"
#include "services/unique_fd.h"

namespace drospikr {

class TerminalGuard {
 public:
  TerminalGuard() = default;
  ~TerminalGuard();
  TerminalGuard(const TerminalGuard&) = delete;
  TerminalGuard& operator=(const TerminalGuard&) = delete;

  // Takes the steps. `keyboardFd`: the terminal to put in raw mode (-1: none); `screenFd`: the
  // one a crash shows the cursor on again (-1: none). False, with `error` saying which step
  // failed and every step taken undone (the terminal as it was), when the wake pipe, a handler
  // or the clock cannot be had.
  bool Start(Requests& requests, int keyboardFd, int screenFd, std::string& error);

  // Readable whenever a signal arrived since the last Drain: for waits to poll.
  int wakeFd() const { return wakeRead_.get(); }
  void DrainWake();
  bool raw() const { return raw_.active(); }

  // The screen's clock: on while the program runs, off while it waits.
  void Ticking(bool on);
  // Job control: the terminal given back and the process stopped; returns once continued,
  // with the terminal raw again.
  void Stop();
  // Raw mode again after a continue, whatever the terminal was left in while stopped.
  void Reenter() { raw_.Enforce(); }

 private:
  bool started_ = false;
  UniqueFd wakeRead_, wakeWrite_;
  std::optional<SignalCatcher> signals_;
  RawMode raw_;
  bool ticking_ = false;
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_CONSOLE_TERMINAL_GUARD_H_
