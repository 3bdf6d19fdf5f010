#include "services/console/console.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "services/console/number_format.h"

namespace drospikr {

namespace {
// A terminal that goes away ends its reader's input and signals its session, in no fixed
// order; this long is given to the signal when the end of input came first.
constexpr int kHangUpWaitMs = 100;
}  // namespace

bool Console::OpenConsole(std::string& error) {
  if (open_) return true;
  if (!terminal_.Open(keyboard_, error)) return false;
  open_ = true;
  stdinIsConsole_ = terminal_.stdinIsConsole();
  stdoutIsConsole_ = terminal_.stdoutIsConsole();
  // Where the host's cursor is; keys typed before the answer stay queued in order, and an
  // answer that comes later is taken out of the keys all the same.
  int row = 1, column = 1;
  if (std::optional<CursorPosition> at = terminal_.AskCursor(keyboard_)) {
    row = at->row;
    column = at->column;
    startRow_ = at->row;
  }
  screen_ = Screen(row, column);
  if (terminal_.hasScreen()) {
    int rows, columns;
    terminal_.Size(rows, columns);
    renderer_.SetSize(rows, columns);
    renderer_.Assume(screen_);
  }
  return true;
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
  AwaitHangUp();
  terminal_.Close();
  keyboard_.Attach(-1);
}

void Console::AwaitHangUp() {
  if (!requests_.terminalGone() || requests_.endingSignal() || terminal_.wakeFd() < 0) return;
  long deadline = MonotonicMs() + kHangUpWaitMs;
  for (long left = kHangUpWaitMs; left > 0 && !requests_.endingSignal();
       left = deadline - MonotonicMs()) {
    pollfd p{terminal_.wakeFd(), POLLIN, 0};
    poll(&p, 1, static_cast<int>(left));
    if (TerminalGuard* guard = terminal_.guard()) guard->DrainWake();
  }
}

void Console::Present() {
  if (!redirected_.empty()) {
    WriteAll(1, redirected_.Take());  // a standard output that went away is no reason to stop
  }
  if (!terminal_.hasScreen()) {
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
  if (terminal_.Write(out)) return;
  // Given up for a signal that ends the run: the terminal is still there to be given back.
  if (requests_.endingSignal()) return;
  // A terminal that cannot be written to is gone: the run ends as EndProgram does.
  terminal_.LoseScreen();
  requests_.RecordTerminalGone();
}

void Console::LeaveScreen() {
  if (!terminal_.hasScreen() || !screen_.state().cursorHidden) return;
  std::string out;
  renderer_.Leave(screen_, out);
  terminal_.Write(out);  // the end of the run or a stop: nothing more to tell
}

void Console::Redraw() {
  Present();
  if (!terminal_.hasScreen()) return;
  int rows, columns;
  terminal_.Size(rows, columns);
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
  terminal_.guard()->Stop();
  requests_.TakeContinue();
  Redraw();
}

void Console::AnswerSignals() {
  TerminalGuard* guard = terminal_.guard();
  if (!guard) return;
  if (requests_.TakeStop()) StopHere();
  if (requests_.TakeContinue()) {
    guard->Reenter();  // stopped by someone else: the shell may have changed the settings
    Redraw();
  }
  if (requests_.TakeResize()) Redraw();
}

Request Console::DrawOrStopThenTakeRequest() {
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
  TerminalGuard* guard = terminal_.guard();
  if (guard) guard->Ticking(false);
  for (;;) {
    keyboard_.Drain();
    AnswerSignals();
    if (done() || requests_.terminalGone()) break;
    Present();
    if (requests_.terminalGone()) break;  // that write found it gone
    pollfd fds[3];
    nfds_t n = 0;
    if (keyboard_.fd() >= 0) fds[n++] = {keyboard_.fd(), POLLIN, 0};
    if (input >= 0) fds[n++] = {input, POLLIN, 0};
    if (terminal_.wakeFd() >= 0) fds[n++] = {terminal_.wakeFd(), POLLIN, 0};
    if (n == 0) break;  // nothing could ever end the wait
    if (poll(fds, n, keyboard_.WaitLimitMs()) > 0 && guard) guard->DrainWake();
  }
  if (guard) guard->Ticking(true);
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
  if (!stdoutIsConsole_) {
    redirected_.WriteItem(item, endLine);
    return;
  }
  screen_.WriteItem(item);
  if (endLine) screen_.EndLine();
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
    redirected_.WriteText(text);
    return;
  }
  // Before the first clear the text goes where the terminal's own cursor stands.
  if (!takenOver_ && terminal_.hasScreen()) pending_ += text;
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
