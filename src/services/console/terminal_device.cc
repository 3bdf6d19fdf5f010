#include "services/console/terminal_device.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "services/raised.h"

namespace drospikr {

namespace {
// A terminal that goes away ends its reader's input and signals its session, in no fixed
// order; this long is given to the signal when the end of input came first.
constexpr int kHangUpWaitMs = 100;
}  // namespace

std::unique_ptr<ConsoleDevice> MakeHostDevice(Requests& requests) {
  return std::make_unique<TerminalDevice>(requests);
}

bool TerminalDevice::TakeOver(Start& start, std::string& error) {
  if (!terminal_.Open(keyboard_, error)) return false;
  start.stdinIsConsole = terminal_.stdinIsConsole();
  start.stdoutIsConsole = terminal_.stdoutIsConsole();
  // Where the host's cursor is; keys typed before the answer stay queued in order, and an
  // answer that comes later is taken out of the keys all the same.
  bool asked = true;
  if (std::optional<CursorPosition> at = terminal_.AskCursor(keyboard_, asked)) {
    start.row = at->row;
    start.column = at->column;
    startRow_ = at->row;
  }
  // A terminal that refuses the question fails as any write does: the run ends at once.
  if (!asked) {
    drawError_ = errno;
    start.gone = true;
  }
  return true;
}

void TerminalDevice::Assume(const Screen& screen) {
  if (!terminal_.hasScreen()) return;
  int rows, columns;
  terminal_.Size(rows, columns);
  renderer_.SetSize(rows, columns);
  renderer_.Assume(screen);
}

void TerminalDevice::GiveBack() {
  terminal_.Close();
  keyboard_.Attach(-1);
}

bool TerminalDevice::Send(const std::string& out) {
  if (out.empty() || terminal_.Write(out)) return true;
  drawError_ = errno;
  return false;
}

bool TerminalDevice::Draw(const Screen& screen, std::string_view plain, bool takeOver) {
  std::string out(plain);
  if (takeOver) {
    // The first clear: what the terminal shows goes up into its scrollback, all of it when
    // where its cursor stood is not known.
    int rows = renderer_.rows();
    renderer_.ScrollOut(startRow_ > 0 ? std::min(startRow_, rows) : rows, out);
    renderer_.Redraw(screen, out);
  } else if (screen.state().cursorHidden) {
    renderer_.Present(screen, out);
  }
  return Send(out);
}

bool TerminalDevice::DrawAgain(const Screen& screen, bool takenOver) {
  int rows, columns;
  terminal_.Size(rows, columns);
  renderer_.SetSize(rows, columns);
  if (!takenOver) return true;  // the terminal keeps what it shows
  // A resized terminal re-wraps what it shows: clear it all before drawing again.
  std::string out;
  renderer_.Redraw(screen, out);
  return Send(out);
}

bool TerminalDevice::Leave(const Screen& screen) {
  if (!terminal_.hasScreen() || !screen.state().cursorHidden) return true;
  std::string out;
  renderer_.Leave(screen, out);
  // The end of the run or a stop: a failure that may pass is tried once more, for the
  // cursor's sake; one that does not is the terminal gone.
  if (terminal_.Write(out) || terminal_.Write(out)) return true;
  drawError_ = errno;
  return false;
}

void TerminalDevice::WriteOutput(const std::string& text) { WriteAll(1, text); }

void TerminalDevice::TakeKeys() {
  keyboard_.Drain(keysReady_);
  keysReady_ = false;
}

std::string TerminalDevice::ReadInputByte() {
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

bool TerminalDevice::WaitForInput() {
  pollfd fds[2];
  nfds_t n = 0;
  if (keyboard_.fd() >= 0) fds[n++] = {keyboard_.fd(), POLLIN, 0};
  if (terminal_.wakeFd() >= 0) fds[n++] = {terminal_.wakeFd(), POLLIN, 0};
  if (n == 0) return false;
  bool woken = poll(fds, n, keyboard_.WaitLimitMs()) > 0;
  keysReady_ = woken && keyboard_.fd() >= 0 && (fds[0].revents & POLLIN);
  if (woken && terminal_.wakeFd() >= 0 && fds[n - 1].revents) {
    if (TerminalGuard* guard = terminal_.guard()) guard->DrainWake();
  }
  return true;
}

void TerminalDevice::Ticking(bool on) {
  if (TerminalGuard* guard = terminal_.guard()) guard->Ticking(on);
}

void TerminalDevice::StopProcess() {
  if (TerminalGuard* guard = terminal_.guard()) guard->Stop();
}

void TerminalDevice::Reenter() {
  if (TerminalGuard* guard = terminal_.guard()) guard->Reenter();
}

void TerminalDevice::AwaitHangUp() {
  if (!requests_.terminalGone() || requests_.endingSignal() || terminal_.wakeFd() < 0) return;
  long deadline = MonotonicMs() + kHangUpWaitMs;
  for (long left = kHangUpWaitMs; left > 0 && !requests_.endingSignal();
       left = deadline - MonotonicMs()) {
    pollfd p{terminal_.wakeFd(), POLLIN, 0};
    poll(&p, 1, static_cast<int>(left));
    if (TerminalGuard* guard = terminal_.guard()) guard->DrainWake();
  }
}

std::string TerminalDevice::GoneReason(bool drawFailed) const {
  int error = drawFailed ? drawError_ : keyboard_.goneError();
  if (error) return std::strerror(error);
  return drawFailed ? "it took no output" : "end of file";
}

}  // namespace drospikr
