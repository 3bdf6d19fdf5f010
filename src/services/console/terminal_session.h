// Which terminal a run uses, where its cursor stands, and its screen's output that never blocks.
//
// Finding: the terminal is standard output when that is one, else /dev/tty; the keyboard is
// standard input when that is a terminal, else the same /dev/tty; either may be missing.
// Taking over goes through a TerminalGuard (signals, raw mode, the screen's clock). The screen
// is written through a descriptor of its own that never blocks: a write that finds no room
// waits a bounded time, and not at all once a signal asked the run to end, so no terminal that
// stops reading can hold a signal back. Nothing here knows the screen's cells or the keys.
#ifndef DROSPIKR_SERVICES_CONSOLE_TERMINAL_SESSION_H_
#define DROSPIKR_SERVICES_CONSOLE_TERMINAL_SESSION_H_

#include <optional>
#include <string>
#include <string_view>

#include "services/console/cursor_report.h"
#include "services/console/keyboard.h"
#include "services/console/requests.h"
#include "services/console/terminal_guard.h"
#include "services/unique_fd.h"

namespace drospikr {

class TerminalSession {
 public:
  explicit TerminalSession(Requests& requests) : requests_(requests) {}
  ~TerminalSession() { Close(); }
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Finds the terminal and takes it over, attaching `keyboard` to it. False, with the reason
  // in `error` and the terminal as it was, when the take-over cannot be set up.
  bool Open(Keyboard& keyboard, std::string& error);
  // Asks where the terminal's cursor is, waiting at most 200 ms for the answer, or less when a
  // signal asks to end the run; keys typed meanwhile stay queued in `keyboard`. `asked` false
  // (errno saying why) when the question could not be written.
  std::optional<CursorPosition> AskCursor(Keyboard& keyboard, bool& asked);
  // Gives everything back: the terminal's settings, the signal handlers. Safe to call twice.
  void Close();

  bool stdinIsConsole() const { return stdinIsConsole_; }
  bool stdoutIsConsole() const { return stdoutIsConsole_; }
  // A screen to draw on; false: the screen lives in the model alone.
  bool hasScreen() const { return screenFd_ >= 0; }
  void Size(int& rows, int& columns) const;
  // Writes to the screen (see above). False when the terminal is gone or as good as gone, or
  // when the write was given up for a signal.
  bool Write(std::string_view bytes);

  TerminalGuard* guard() { return guard_ ? &*guard_ : nullptr; }
  int wakeFd() const { return guard_ ? guard_->wakeFd() : -1; }

 private:
  Requests& requests_;
  std::optional<TerminalGuard> guard_;
  UniqueFd tty_;     // /dev/tty, when the standard streams are not both the terminal
  UniqueFd screen_;  // the screen's terminal opened anew, never blocking
  bool stdinIsConsole_ = true, stdoutIsConsole_ = true;
  int screenFd_ = -1;  // the descriptor the screen is written to; -1: none
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_CONSOLE_TERMINAL_SESSION_H_
