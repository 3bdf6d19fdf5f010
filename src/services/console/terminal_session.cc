/*
 * Judges whether a terminal is usable, takes it over and moves bytes to and from it.
 * TerminalRefusal looks on its own and keeps nothing; Open picks the descriptors, starts the
 * guard, attaches the keyboard and sets screenFd_, which Size, Write and AskCursor go by. While
 * that is -1 they touch no terminal. The guard's wake pipe also ends the poll for a cursor answer
 * early.
 */
#include "services/console/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>

#include "services/console/console.h"
#include "services/system_calls.h"

namespace drospikr {

namespace {
constexpr int kCursorQueryMs = 200;
constexpr int kLeastRows = 24, kLeastColumns = 80;

int OpenTty() { return open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY); }

}  // namespace

void LetTheRefusalBeRead() {}  // a terminal outlives the program run in it

std::string TerminalRefusal() {
  UniqueFd tty;
  int fd = 1;
  if (!isatty(1)) {
    tty.reset(OpenTty());
    fd = tty.get();
  }
  if (fd < 0) return "";  // no terminal: the screen lives in the model alone
  const char* term = getenv("TERM");
  if (!term || !*term) return "drospikr: needs a terminal with cursor addressing (TERM is not set)";
  if (std::string_view(term) == "dumb") {
    return "drospikr: needs a terminal with cursor addressing (TERM=dumb)";
  }
  int rows, columns;
  TerminalSize(fd, rows, columns);
  if (rows == 0 && columns == 0) return "";  // a terminal that reports no size counts as 80x25
  // Either side too small is enough: 80 columns by 24 rows passes, 132 by 23 is refused.
  if (rows < kLeastRows || columns < kLeastColumns) {
    return TooSmallRefusal(columns, rows);
  }
  return "";
}

bool TerminalSession::Open(Keyboard& keyboard, std::string& error) {
  stdinIsConsole_ = isatty(0);
  stdoutIsConsole_ = isatty(1);
  // With only input redirected, the screen stays on 1 and keys come from /dev/tty; if that cannot
  // be opened, the guard gets -1 and skips raw mode.
  if (!stdinIsConsole_ || !stdoutIsConsole_) tty_.reset(OpenTty());
  int terminal = stdoutIsConsole_ ? 1 : tty_.get();
  int keyboardFd = stdinIsConsole_ ? 0 : tty_.get();
  guard_.emplace();
  if (!guard_->Start(requests_, keyboardFd, terminal, error)) {
    // The guard goes before tty_, whose descriptor it may need to restore the settings.
    guard_.reset();
    tty_.reset();
    return false;
  }
  if (keyboardFd >= 0 && guard_->raw()) keyboard.Attach(keyboardFd);
  if (terminal >= 0) {
    screen_.reset(sys::ReopenTerminal(terminal));
    // A terminal that cannot be reopened is written through the descriptor already found.
    screenFd_ = screen_ ? screen_.get() : terminal;
  }
  return true;
}

std::optional<CursorPosition> TerminalSession::AskCursor(Keyboard& keyboard, bool& asked) {
  asked = true;
  // Having nothing to ask leaves `asked` true, so it does not look like a failed write.
  if (keyboard.fd() < 0 || screenFd_ < 0) return std::nullopt;
  keyboard.ExpectCursorReport();
  if (!Write("\x1b[6n")) {
    asked = requests_.endingSignal() != 0;  // given up for a signal: that ends the run
    return std::nullopt;
  }
  long deadline = MonotonicMs() + kCursorQueryMs;
  // The rest is counted from the fixed deadline: a key after 50 ms leaves 150, so wake-ups cannot
  // stretch the wait.
  for (long left = kCursorQueryMs; !keyboard.cursorReport() && left > 0;
       left = deadline - MonotonicMs()) {
    // The same wake-up as every other wait: a signal is answered at once, not after the wait.
    pollfd p[2] = {{keyboard.fd(), POLLIN, 0}, {wakeFd(), POLLIN, 0}};
    bool woken = poll(p, wakeFd() >= 0 ? 2 : 1, static_cast<int>(left)) > 0;
    if (woken && guard_ && wakeFd() >= 0 && p[1].revents) guard_->DrainWake();
    keyboard.Drain(woken && (p[0].revents & POLLIN));
    if (keyboard.fd() < 0 || requests_.breakBySignal()) break;
  }
  return keyboard.cursorReport();
}

void TerminalSession::Close() {
  guard_.reset();
  screen_.reset();
  tty_.reset();
  screenFd_ = -1;
}

void TerminalSession::Size(int& rows, int& columns) const {
  if (screenFd_ < 0) {
    rows = columns = 0;
    return;
  }
  TerminalSize(screenFd_, rows, columns);
}

bool TerminalSession::Write(std::string_view bytes) {
  if (screenFd_ < 0) return false;
  return WriteAll(screenFd_, bytes, wakeFd(), [this] { return requests_.endingSignal() != 0; });
}

}  // namespace drospikr
