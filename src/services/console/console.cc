#include "services/console/console.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "services/console/number_format.h"
#include "services/raised.h"

namespace drospikr {

namespace {

constexpr int kCursorQueryMs = 200;

// What a crash must still undo; set while a console is open.
RawMode* g_rawMode = nullptr;
int g_screenFd = -1;

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void OnCrash(int signal) {
  if (g_screenFd >= 0) {
    static const char kShow[] = "\x1b[0m\x1b[?25h\r\n";
    ssize_t ignored = write(g_screenFd, kShow, sizeof kShow - 1);
    (void)ignored;
  }
  if (g_rawMode) g_rawMode->Leave();
  ::signal(signal, SIG_DFL);
  raise(signal);
}

void SetCrashHandlers(bool install) {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = install ? OnCrash : SIG_DFL;
  for (int s : kCrashSignals) sigaction(s, &sa, nullptr);
}

}  // namespace

void Console::OpenConsole() {
  if (open_) return;
  open_ = true;
  stdinIsConsole_ = isatty(0);
  stdoutIsConsole_ = isatty(1);
  if (!stdinIsConsole_ || !stdoutIsConsole_) {
    ttyFd_ = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  }
  screenFd_ = stdoutIsConsole_ ? 1 : ttyFd_;
  keyboardFd_ = stdinIsConsole_ ? 0 : ttyFd_;

  if (keyboardFd_ >= 0 && !rawMode_.Enter(keyboardFd_)) keyboardFd_ = -1;
  g_rawMode = &rawMode_;
  g_screenFd = screenFd_;
  SetCrashHandlers(true);
  InstallRequestSignals();

  int row = 1, column = 1;
  std::string typedAhead;
  if (keyboardFd_ >= 0 && screenFd_ >= 0) {
    QueryCursorPosition(keyboardFd_, screenFd_, kCursorQueryMs, row, column, typedAhead);
  }
  screen_ = Screen(row, column);
  if (screenFd_ >= 0) {
    int rows, columns;
    TerminalSize(screenFd_, rows, columns);
    renderer_.SetSize(rows, columns);
  }
  presentedVersion_ = screen_.version();
  presentedHidden_ = false;
  if (keyboardFd_ >= 0) keyboard_.Start(keyboardFd_, typedAhead);
}

void Console::OpenModelOnly() {
  open_ = true;
  screen_ = Screen();
}

void Console::CloseConsole() {
  if (!open_) return;
  open_ = false;
  keyboard_.Stop();
  if (screenFd_ >= 0) {
    Present();
    std::string out;
    renderer_.Close(screen_, out);
    WriteAll(screenFd_, out);
  }
  rawMode_.Leave();
  RestoreRequestSignals();
  SetCrashHandlers(false);
  g_rawMode = nullptr;
  g_screenFd = -1;
  if (ttyFd_ >= 0) close(ttyFd_);
  ttyFd_ = screenFd_ = keyboardFd_ = -1;
}

void Console::Present() {
  if (screenFd_ < 0) return;
  if (screen_.version() == presentedVersion_ && screen_.state().cursorHidden == presentedHidden_) {
    return;
  }
  std::string out;
  renderer_.Present(screen_, out);
  presentedVersion_ = screen_.version();
  presentedHidden_ = screen_.state().cursorHidden;
  if (!out.empty()) WriteAll(screenFd_, out);
}

void Console::Redraw() {
  PendingRequests().fetch_and(~static_cast<unsigned>(kRedrawPending));
  if (screenFd_ < 0) return;
  int rows, columns;
  TerminalSize(screenFd_, rows, columns);
  renderer_.SetSize(rows, columns);
  presentedVersion_ = ~0ull;
  Present();
}

void Console::ClearScreen() {
  screen_.ClearScreen();
  Present();
}

void Console::SetScreenMode(int mode) {
  screen_.SetScreenMode(mode);
  Present();
}

void Console::SetForeground(int colour) {
  screen_.SetForeground(colour);
  Present();
}

void Console::Locate(int row, int column) {
  screen_.Locate(row, column);
  Present();
}

void Console::WriteOut(std::string_view item, bool endLine) {
  if (stdoutIsConsole_) {
    screen_.WriteItem(item);
    if (endLine) screen_.EndLine();
    Present();
    return;
  }
  // Redirected output keeps its own column, so that items still move to a new line.
  std::string out;
  if (!item.empty() && ItemNeedsNewRow(outColumn_, item.size())) {
    out += "\r\n";
    outColumn_ = 1;
  }
  for (char c : item) {
    if (outColumn_ > kColumns) {
      out += "\r\n";
      outColumn_ = 1;
    }
    out += c;
    ++outColumn_;
  }
  if (endLine) {
    out += "\r\n";
    outColumn_ = 1;
  }
  WriteAll(1, out);
}

void Console::PrintText(std::string_view text, bool endLine) { WriteOut(text, endLine); }
void Console::PrintNumber(int16_t value) { WriteOut(FormatInteger(value), false); }
void Console::PrintNumber(int32_t value) { WriteOut(FormatInteger(value), false); }
void Console::PrintNumber(float value) { WriteOut(FormatSingle(value), false); }

std::string Console::PollKey() {
  if (stdinIsConsole_) return keyboard_.running() ? keyboard_.Poll() : "";
  for (;;) {
    char byte;
    ssize_t n = read(0, &byte, 1);
    if (n == 1) return std::string(1, byte);
    if (n < 0 && errno == EINTR) {
      // A signal asked for a break: let the statement end so the check can act on it.
      if (PendingRequests().load() & kBreakPending) return "";
      continue;
    }
    throw InputEnded{};
  }
}

void Console::WaitForKey() {
  Present();
  if (!keyboard_.running()) return;
  keyboard_.WaitForKeyDown([this] { Redraw(); });
}

Console::Request Console::TakeRequest() {
  std::atomic<unsigned>& pending = PendingRequests();
  if (pending.load(std::memory_order_relaxed) == 0) return Request::kNone;
  if (pending.load() & kRedrawPending) Redraw();
  if (pending.load() & kPauseActive) {
    Present();
    if (keyboard_.running()) {
      keyboard_.WaitWhilePaused([this] { Redraw(); });
    } else {
      pending.fetch_and(~static_cast<unsigned>(kPauseActive));
    }
  }
  unsigned now = pending.load();
  if (now & kKeyboardGone) return Request::kKeyboardGone;
  if (now & kBreakPending) {
    pending.fetch_and(~static_cast<unsigned>(kBreakPending));
    return Request::kBreak;
  }
  return Request::kNone;
}

void Console::WriteText(std::string_view text) {
  if (!stdoutIsConsole_) {
    for (char c : text) outColumn_ = c == '\r' || c == '\n' ? 1 : outColumn_ + 1;
    WriteAll(1, text);
    return;
  }
  for (char c : text) screen_.WriteConsoleChar(c);
  Present();
}

void Console::DiscardKeys() { keyboard_.DiscardAll(); }

void Console::ReadKey() {
  Present();
  if (keyboard_.running()) keyboard_.ReadOne([this] { Redraw(); });
}

}  // namespace drospikr
