#include "services/console/console.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "services/console/number_format.h"

namespace drospikr {

namespace {
constexpr int kCursorQueryMs = 200;
constexpr int kLeastRows = 24, kLeastColumns = 80;
}  // namespace

std::string TerminalRefusal() {
  UniqueFd tty;
  int fd = 1;
  if (!isatty(1)) {
    tty.reset(open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY));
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
  if (rows < kLeastRows || columns < kLeastColumns) {
    return "drospikr: needs a terminal of at least 80x24 (this one is " + std::to_string(columns) +
           "x" + std::to_string(rows) + ")";
  }
  return "";
}

void Console::OpenConsole() {
  if (open_) return;
  open_ = true;
  stdinIsConsole_ = isatty(0);
  stdoutIsConsole_ = isatty(1);
  if (!stdinIsConsole_ || !stdoutIsConsole_) {
    tty_.reset(open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY));
  }
  screenFd_ = stdoutIsConsole_ ? 1 : tty_.get();
  int keyboardFd = stdinIsConsole_ ? 0 : tty_.get();
  guard_.emplace(requests_, keyboardFd, screenFd_);
  if (keyboardFd >= 0 && guard_->raw()) keyboard_.Attach(keyboardFd);

  // Where the host's cursor is; keys typed before the answer stay queued in order, and an
  // answer that comes later is taken out of the keys all the same.
  int row = 1, column = 1;
  if (keyboard_.fd() >= 0 && screenFd_ >= 0) {
    keyboard_.ExpectCursorReport();
    if (WriteAll(screenFd_, "\x1b[6n")) {
      long deadline = MonotonicMs() + kCursorQueryMs;
      for (long left = kCursorQueryMs; !keyboard_.cursorReport() && left > 0;
           left = deadline - MonotonicMs()) {
        pollfd p{keyboard_.fd(), POLLIN, 0};
        poll(&p, 1, static_cast<int>(left));
        keyboard_.Drain();
        if (keyboard_.fd() < 0) break;
      }
    }
    if (std::optional<CursorPosition> at = keyboard_.cursorReport()) {
      row = at->row;
      column = at->column;
      startRow_ = at->row;
    }
  }
  screen_ = Screen(row, column);
  if (screenFd_ >= 0) {
    int rows, columns;
    TerminalSize(screenFd_, rows, columns);
    renderer_.SetSize(rows, columns);
    renderer_.Assume(screen_);
  }
}

void Console::OpenModelOnly() {
  open_ = true;
  screen_ = Screen();
}

void Console::CloseConsole() {
  if (!open_) return;
  open_ = false;
  Present();
  LeaveScreen();
  guard_.reset();
  tty_.reset();
  screenFd_ = -1;
  keyboard_.Attach(-1);
}

void Console::Present() {
  if (!redirected_.empty()) {
    WriteAll(1, redirected_);  // a standard output that went away is no reason to stop
    redirected_.clear();
  }
  if (screenFd_ < 0) {
    screen_.ClearChanges();
    return;
  }
  std::string out = std::move(pending_);
  pending_.clear();
  if (takeoverDue_) {
    // The first clear: what the terminal shows goes up into its scrollback, all of it when
    // where its cursor stood is not known.
    takeoverDue_ = false;
    renderer_.ScrollOut(startRow_ > 0 ? std::min(startRow_, renderer_.rows()) : renderer_.rows(),
                        out);
    renderer_.Redraw(screen_, out);
  } else if (screen_.state().cursorHidden) {
    renderer_.Present(screen_, out);
  }
  screen_.ClearChanges();
  if (!out.empty()) Send(out);
}

void Console::Send(const std::string& out) {
  if (!WriteAll(screenFd_, out)) {
    // A terminal that cannot be written to is gone: the run ends as EndProgram does.
    screenFd_ = -1;
    requests_.RecordTerminalGone();
  }
}

void Console::LeaveScreen() {
  if (screenFd_ < 0 || !screen_.state().cursorHidden) return;
  std::string out;
  renderer_.Leave(screen_, out);
  WriteAll(screenFd_, out);  // the end of the run or a stop: nothing more to tell
}

void Console::Redraw() {
  Present();
  if (screenFd_ < 0) return;
  int rows, columns;
  TerminalSize(screenFd_, rows, columns);
  renderer_.SetSize(rows, columns);
  if (!takenOver_) return;  // the terminal keeps what it shows
  // A resized terminal re-wraps what it shows: clear it all before drawing again.
  std::string out;
  renderer_.Redraw(screen_, out);
  Send(out);
}

void Console::StopHere() {
  Present();
  LeaveScreen();
  guard_->Stop();
  requests_.TakeContinue();
  Redraw();
}

void Console::AnswerSignals() {
  if (!guard_) return;
  if (requests_.TakeStop()) StopHere();
  if (requests_.TakeContinue()) {
    guard_->Reenter();  // stopped by someone else: the shell may have changed the settings
    Redraw();
  }
  if (requests_.TakeResize()) Redraw();
}

Console::Request Console::Service() {
  if (requests_.TakeTick()) {
    keyboard_.Drain();
    Present();
  }
  AnswerSignals();
  if (requests_.paused()) {
    Wait([this] { return !requests_.paused(); });
  }
  if (requests_.terminalGone()) return {Request::kEnd, 0};
  if (std::optional<int> signal = requests_.TakeBreak()) return {Request::kBreak, *signal};
  return {};
}

template <typename Done>
void Console::Wait(Done done, int input) {
  if (guard_) guard_->Ticking(false);
  for (;;) {
    keyboard_.Drain();
    AnswerSignals();
    if (done() || requests_.terminalGone()) break;
    Present();
    pollfd fds[3];
    nfds_t n = 0;
    if (keyboard_.fd() >= 0) fds[n++] = {keyboard_.fd(), POLLIN, 0};
    if (input >= 0) fds[n++] = {input, POLLIN, 0};
    if (guard_ && guard_->wakeFd() >= 0) fds[n++] = {guard_->wakeFd(), POLLIN, 0};
    if (n == 0) break;  // nothing could ever end the wait
    if (poll(fds, n, keyboard_.WaitLimitMs()) > 0 && guard_) guard_->DrainWake();
  }
  if (guard_) guard_->Ticking(true);
  Present();
}

Status Console::ClearScreen() {
  screen_.ClearScreen();
  if (!takenOver_) takenOver_ = takeoverDue_ = true;
  return Status();
}

Status Console::SetScreenMode(int mode) { return screen_.SetScreenMode(mode); }
Status Console::SetForeground(int colour) { return screen_.SetForeground(colour); }
Status Console::Locate(int row, int column) { return screen_.Locate(row, column); }

void Console::WriteOut(std::string_view item, bool endLine) {
  if (stdoutIsConsole_) {
    screen_.WriteItem(item);
    if (endLine) screen_.EndLine();
    return;
  }
  // Redirected output keeps its own column, so that items still move to a new line.
  if (!item.empty() && ItemNeedsNewRow(outColumn_, item.size())) {
    redirected_ += "\r\n";
    outColumn_ = 1;
  }
  for (char c : item) {
    if (outColumn_ > kColumns) {
      redirected_ += "\r\n";
      outColumn_ = 1;
    }
    redirected_ += c;
    ++outColumn_;
  }
  if (endLine) {
    redirected_ += "\r\n";
    outColumn_ = 1;
  }
}

void Console::PrintText(std::string_view text, bool endLine) { WriteOut(text, endLine); }
void Console::PrintNumber(int16_t value) { WriteOut(FormatInteger(value), false); }
void Console::PrintNumber(int32_t value) { WriteOut(FormatInteger(value), false); }
void Console::PrintNumber(float value) { WriteOut(FormatSingle(value), false); }

std::string Console::PollKey() {
  if (stdinIsConsole_) return keyboard_.Poll();
  // Redirected input: the next byte, waited for; the break key and the signals are seen all
  // the while, and leave the statement to the check that acts on them.
  for (;;) {
    bool readable = false;
    Wait(
        [&] {
          if (requests_.breakPending()) return true;
          pollfd p{0, POLLIN, 0};
          readable = poll(&p, 1, 0) > 0;
          return readable;
        },
        0);
    if (!readable) return "";
    char byte;
    ssize_t n = read(0, &byte, 1);
    if (n == 1) return std::string(1, byte);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    throw InputEnded{};
  }
}

void Console::WaitForKey() {
  if (keyboard_.fd() < 0) {
    Present();
    return;  // no terminal: nothing could end the wait
  }
  keyboard_.Drain();  // keys typed before the call do not end it
  uint64_t before = keyboard_.keyDowns();
  Wait([&] { return keyboard_.keyDowns() != before || requests_.breakPending(); });
}

void Console::WriteText(std::string_view text) {
  if (!stdoutIsConsole_) {
    for (char c : text) outColumn_ = c == '\r' || c == '\n' ? 1 : outColumn_ + 1;
    redirected_ += text;
    return;
  }
  // Before the first clear the text goes where the terminal's own cursor stands.
  if (!takenOver_ && screenFd_ >= 0) pending_ += text;
  for (char c : text) screen_.WriteConsoleChar(c);
}

void Console::ReadKey() {
  if (keyboard_.fd() < 0) {
    Present();
    return;
  }
  Wait([&] { return !keyboard_.empty() || requests_.breakPending(); });
  keyboard_.Poll();
}

}  // namespace drospikr
