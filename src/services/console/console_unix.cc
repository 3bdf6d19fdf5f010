#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "services/console/console.h"
#include "services/console/keyboard.h"
#include "services/console/renderer.h"
#include "services/console/terminal_session.h"

namespace drospikr {

namespace {
// A terminal that goes away ends its reader's input and signals its session, in no fixed
// order; this long is given to the signal when the end of input came first.
constexpr int kHangUpWaitMs = 100;
}  // namespace

struct Console::Device {
  explicit Device(Requests& requests) : keyboard(requests), terminal(requests) {}
  Keyboard keyboard;
  TerminalSession terminal;
  Renderer renderer;
};

Console::Console() : device_(std::make_unique<Device>(requests_)) {}
Console::~Console() { CloseConsole(); }

bool Console::HasScreen() const { return device_->terminal.hasScreen(); }
void Console::DiscardKeys() { device_->keyboard.DiscardAll(); }

bool Console::OpenConsole(std::string& error) {
  if (open_) return true;
  if (!device_->terminal.Open(device_->keyboard, error)) return false;
  open_ = true;
  stdinIsConsole_ = device_->terminal.stdinIsConsole();
  stdoutIsConsole_ = device_->terminal.stdoutIsConsole();
  // Where the host's cursor is; keys typed before the answer stay queued in order, and an
  // answer that comes later is taken out of the keys all the same.
  int row = 1, column = 1;
  if (std::optional<CursorPosition> at = device_->terminal.AskCursor(device_->keyboard)) {
    row = at->row;
    column = at->column;
    startRow_ = at->row;
  }
  screen_ = Screen(row, column);
  if (device_->terminal.hasScreen()) {
    int rows, columns;
    device_->terminal.Size(rows, columns);
    device_->renderer.SetSize(rows, columns);
    device_->renderer.Assume(screen_);
  }
  return true;
}

void Console::CloseConsole() {
  if (!open_) return;
  open_ = false;
  Present();
  LeaveScreen();
  AwaitHangUp();
  device_->terminal.Close();
  device_->keyboard.Attach(-1);
}

std::string Console::TerminalFailure() const {
  if (!requests_.terminalGone()) return "";
  int error = screenFailed_ ? static_cast<int>(screenError_) : device_->keyboard.goneError();
  if (error) return std::strerror(error);
  return screenFailed_ ? "it took no output" : "end of file";
}

void Console::AwaitHangUp() {
  if (!requests_.terminalGone() || requests_.endingSignal() || device_->terminal.wakeFd() < 0) {
    return;
  }
  long deadline = MonotonicMs() + kHangUpWaitMs;
  for (long left = kHangUpWaitMs; left > 0 && !requests_.endingSignal();
       left = deadline - MonotonicMs()) {
    pollfd p{device_->terminal.wakeFd(), POLLIN, 0};
    poll(&p, 1, static_cast<int>(left));
    if (TerminalGuard* guard = device_->terminal.guard()) guard->DrainWake();
  }
}

void Console::Present() {
  if (!redirected_.empty()) {
    WriteAll(1, redirected_.Take());  // a standard output that went away is no reason to stop
  }
  if (!device_->terminal.hasScreen() || screenFailed_) {
    screen_.ClearChanges();
    return;
  }
  std::string out = std::move(pending_);
  pending_.clear();
  if (takeoverDue_) {
    // The first clear: what the terminal shows goes up into its scrollback, all of it when
    // where its cursor stood is not known.
    takeoverDue_ = false;
    device_->renderer.ScrollOut(
        startRow_ > 0 ? std::min(startRow_, device_->renderer.rows()) : device_->renderer.rows(),
        out);
    device_->renderer.Redraw(screen_, out);
  } else if (screen_.state().cursorHidden) {
    device_->renderer.Present(screen_, out);
  }
  screen_.ClearChanges();
  if (!out.empty()) Send(out);
}

void Console::Send(const std::string& out) {
  if (device_->terminal.Write(out)) return;
  // Given up for a signal that ends the run: the terminal is still there to be given back.
  if (requests_.endingSignal()) return;
  // A terminal that cannot be written to is gone: the run ends at the next statement check.
  // The end still tries to give the cursor back.
  screenFailed_ = true;
  screenError_ = static_cast<unsigned long>(errno);
  requests_.RecordTerminalGone();
}

void Console::LeaveScreen() {
  if (!device_->terminal.hasScreen() || !screen_.state().cursorHidden) return;
  std::string out;
  device_->renderer.Leave(screen_, out);
  // The end of the run or a stop: nothing more to tell, but a failure that may pass is tried
  // once more, for the cursor's sake.
  if (!device_->terminal.Write(out)) device_->terminal.Write(out);
}

void Console::Redraw() {
  Present();
  if (!device_->terminal.hasScreen() || screenFailed_) return;
  int rows, columns;
  device_->terminal.Size(rows, columns);
  device_->renderer.SetSize(rows, columns);
  if (!takenOver_) return;  // the terminal keeps what it shows
  // A resized terminal re-wraps what it shows: clear it all before drawing again.
  std::string out;
  device_->renderer.Redraw(screen_, out);
  Send(out);
}

void Console::StopHere() {
  Present();
  LeaveScreen();
  device_->terminal.guard()->Stop();
  requests_.TakeContinue();
  Redraw();
}

void Console::AnswerSignals() {
  TerminalGuard* guard = device_->terminal.guard();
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
    device_->keyboard.Drain();
    Present();
  }
  AnswerSignals();
  return WaitOutPauseThenTakeRequest();
}

void Console::WaitOutPause() {
  Wait([this] { return !requests_.paused(); });
}

template <typename Done>
void Console::Wait(Done done) {
  TerminalGuard* guard = device_->terminal.guard();
  if (guard) guard->Ticking(false);
  bool keysReady = false;
  for (;;) {
    device_->keyboard.Drain(keysReady);
    AnswerSignals();
    if (done() || requests_.terminalGone()) break;
    Present();
    if (requests_.terminalGone()) break;  // that write found it gone
    pollfd fds[2];
    nfds_t n = 0;
    if (device_->keyboard.fd() >= 0) fds[n++] = {device_->keyboard.fd(), POLLIN, 0};
    if (device_->terminal.wakeFd() >= 0) fds[n++] = {device_->terminal.wakeFd(), POLLIN, 0};
    if (n == 0) break;  // nothing could ever end the wait
    bool woken = poll(fds, n, device_->keyboard.WaitLimitMs()) > 0;
    keysReady = woken && device_->keyboard.fd() >= 0 && (fds[0].revents & POLLIN);
    if (woken && guard && device_->terminal.wakeFd() >= 0 && fds[n - 1].revents) {
      guard->DrainWake();
    }
  }
  if (guard) guard->Ticking(true);
  Present();
}

std::string Console::PollKey() {
  if (stdinIsConsole_) return device_->keyboard.Poll();
  // Redirected input: the next byte when one is there. A key check never waits: a pipe with
  // no byte yet is no key, and only the input's end ends the run.
  for (;;) {
    pollfd p{0, POLLIN, 0};
    int ready = poll(&p, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return "";
    char byte;
    ssize_t n = read(0, &byte, 1);
    if (n == 1) return std::string(1, byte);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return "";
    throw InputEnded{};
  }
}

void Console::WaitForKey() {
  UserWaitBegins();
  if (device_->keyboard.fd() < 0) {
    Present();
    return;  // no terminal: nothing could end the wait
  }
  device_->keyboard.Drain();  // keys typed before the call do not end it
  uint64_t before = device_->keyboard.keyDowns();
  Wait([&] { return device_->keyboard.keyDowns() != before || requests_.breakPending(); });
}

void Console::ReadKey() {
  UserWaitBegins();
  if (device_->keyboard.fd() < 0) {
    Present();
    return;
  }
  Wait([&] { return !device_->keyboard.empty() || requests_.breakPending(); });
  device_->keyboard.Poll();
}

}  // namespace drospikr
