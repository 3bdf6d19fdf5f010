// The console's device on Windows: the process's console screen buffer and its input.
//
// The screen is written as cells (WriteConsoleOutputW) into the current screen buffer, whose
// size is left as the user has it. Until the program first clears the screen, the model's
// top-left cell is the window's; at that clear the screen moves to a fresh window's worth of
// rows below everything written so far, so earlier output stays above it. Keys are read on a
// thread of their own, which blocks in ReadConsoleInputW: some consoles (Wine's on a terminal)
// hand over keys only to a reader that waits. Ctrl+Break and the close, log-off and shut-down
// events come to the control handler; a Ctrl+C event (sent by another program: typed, Ctrl+C
// is a key) is a break as SIGINT is on Unix.
#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <deque>
#include <mutex>
#include <vector>

#include "services/console/console.h"
#include "services/console/key_routing.h"
#include "services/console/renderer.h"
#include "services/console/windows_keys.h"
#include "services/windows_text.h"

namespace drospikr {

namespace {

// The signal numbers of Unix, so that the exit status reads the same: 128 + N.
constexpr int kHangUpSignal = 1, kInterruptSignal = 2;
constexpr DWORD kTickMs = 10;
// A wait checks again this often even when nothing woke it.
constexpr DWORD kWaitMs = 100;

// What the control handler and a crash need, set while the console is taken over.
struct Shared {
  Requests* requests = nullptr;
  HANDLE wake = nullptr;
  HANDLE in = INVALID_HANDLE_VALUE, out = INVALID_HANDLE_VALUE;
  DWORD inMode = 0;
  bool inModeSaved = false;
  CONSOLE_CURSOR_INFO cursor{};
  bool cursorSaved = false;
};
Shared shared;

BOOL WINAPI OnControl(DWORD event) {
  Requests* requests = shared.requests;
  if (!requests) return FALSE;
  switch (event) {
    case CTRL_BREAK_EVENT:
      requests->RecordBreakKey();
      break;
    case CTRL_C_EVENT:
      requests->RecordSignal(kInterruptSignal);
      break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      requests->RecordSignal(kHangUpSignal);
      SetEvent(shared.wake);
      // Returning would end the process at once: the run ends it instead, within the
      // seconds Windows allows.
      Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
  SetEvent(shared.wake);
  return TRUE;
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS*) {
  GiveBackTerminalAtOnce();
  return EXCEPTION_CONTINUE_SEARCH;
}

bool IsConsole(HANDLE handle) {
  DWORD mode;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

HANDLE OpenDevice(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

void WriteAllTo(HANDLE handle, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    DWORD n = 0;
    if (!WriteFile(handle, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n,
                   nullptr) ||
        n == 0) {
      return;  // a standard output that went away is no reason to stop
    }
    done += n;
  }
}

}  // namespace

struct Console::Device {
  explicit Device(Requests& r) : requests(r) {}

  Requests& requests;
  HANDLE in = INVALID_HANDLE_VALUE, out = INVALID_HANDLE_VALUE;
  bool ownIn = false, ownOut = false;  // opened here (CONIN$, CONOUT$), closed here
  HANDLE wake = nullptr;               // set by every key and control event
  HANDLE timer = nullptr;
  HANDLE reader = nullptr;
  volatile LONG stopping = 0;
  bool readerLeft = false;  // still reading at the end: it may touch this until the process ends
  bool hasScreen = false;
  bool modeSet = false;
  SHORT top = 0, left = 0;    // the buffer cell of the screen's top-left corner
  WORD ownAttributes = 0x07;  // the console's own colours, found where the screen is placed
  bool cursorHidden = false;
  std::array<CHAR_INFO, kCells> cells;  // DrawRows' buffer

  std::atomic<unsigned long> readError{0};  // why the key reader's console went away
  std::mutex lock;                          // guards what the readers hand over
  std::deque<std::string> keys;
  uint64_t keyDowns = 0;

  static DWORD WINAPI ReadKeys(void* self);
  // Takes the key events among `records`: queued, or recorded as requests.
  void Take(const INPUT_RECORD* records, DWORD n);
  // Takes what the console holds already, without waiting: keys typed before the start.
  void TakePending();
  static void CALLBACK Tick(void* self, BOOLEAN);
  uint64_t KeyDownsNow() {
    std::lock_guard<std::mutex> hold(lock);
    return keyDowns;
  }
  // Writes screen rows `first` to `last` (from 1); false when the console is gone.
  bool DrawRows(const Screen& screen, int first, int last);
  // Moves the screen below everything written so far, at the top of the window.
  void PlaceBelowOutput();
  void Leave(const Screen& screen);
};

DWORD WINAPI Console::Device::ReadKeys(void* self) {
  Device& d = *static_cast<Device*>(self);
  INPUT_RECORD records[32];
  for (;;) {
    DWORD n = 0;
    if (!ReadConsoleInputW(d.in, records, 32, &n)) {
      if (!d.stopping) {
        d.readError = GetLastError();
        d.requests.RecordTerminalGone();
      }
      SetEvent(d.wake);
      return 0;
    }
    if (d.stopping) return 0;
    d.Take(records, n);
    SetEvent(d.wake);
  }
}

void Console::Device::Take(const INPUT_RECORD* records, DWORD n) {
  std::vector<Key> decoded;
  for (DWORD i = 0; i < n; ++i) {
    if (records[i].EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& k = records[i].Event.KeyEvent;
    ConsoleKeyEvent event;
    event.down = k.bKeyDown;
    event.repeat = k.wRepeatCount;
    event.virtualKey = k.wVirtualKeyCode;
    event.scanCode = k.wVirtualScanCode;
    event.character = static_cast<char16_t>(k.uChar.UnicodeChar);
    event.controlState = k.dwControlKeyState;
    decoded.clear();
    bool down = TranslateKeyEvent(event, decoded);
    std::lock_guard<std::mutex> hold(lock);
    keyDowns += down;
    for (Key& key : decoded) {
      if (RouteKey(key, requests, keys.size())) keys.push_back(std::move(key.text));
    }
  }
}

void Console::Device::TakePending() {
  INPUT_RECORD records[32];
  for (DWORD waiting = 0; GetNumberOfConsoleInputEvents(in, &waiting) && waiting > 0;) {
    DWORD n = 0;
    if (!ReadConsoleInputW(in, records, std::min<DWORD>(waiting, 32), &n) || n == 0) return;
    Take(records, n);
  }
}

void CALLBACK Console::Device::Tick(void* self, BOOLEAN) {
  static_cast<Device*>(self)->requests.RecordTick();
}

bool Console::Device::DrawRows(const Screen& screen, int first, int last) {
  size_t at = 0;
  for (int row = first; row <= last; ++row) {
    for (int column = 1; column <= kColumns; ++column, ++at) {
      const Cell& cell = screen.At(row, column);
      cells[at].Char.UnicodeChar = static_cast<wchar_t>(Shown(cell.character));
      // The PC's colour numbers are the console's; the console has no blinking.
      cells[at].Attributes = cell.attribute & 0x7F;
    }
  }
  SMALL_RECT region{left, static_cast<SHORT>(top + first - 1),
                    static_cast<SHORT>(left + kColumns - 1), static_cast<SHORT>(top + last - 1)};
  return WriteConsoleOutputW(out, cells.data(),
                             COORD{kColumns, static_cast<SHORT>(last - first + 1)}, COORD{0, 0},
                             &region);
}

void Console::Device::PlaceBelowOutput() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(out, &info)) return;
  const SMALL_RECT& window = info.srWindow;
  int height = window.Bottom - window.Top + 1;
  int rows = std::max(height, kRows);
  int first = info.dwCursorPosition.Y + (info.dwCursorPosition.X > 0 ? 1 : 0);
  // Too near the buffer's end: its oldest rows go, as a terminal's scrollback loses its oldest.
  if (int over = first + rows - info.dwSize.Y; over > 0) {
    SMALL_RECT moved{0, static_cast<SHORT>(std::min<int>(over, info.dwSize.Y - 1)),
                     static_cast<SHORT>(info.dwSize.X - 1), static_cast<SHORT>(info.dwSize.Y - 1)};
    CHAR_INFO blank;
    blank.Char.UnicodeChar = L' ';
    blank.Attributes = info.wAttributes;
    ScrollConsoleScreenBufferW(out, &moved, nullptr, COORD{0, 0}, &blank);
    first = std::max(0, first - over);
  }
  SMALL_RECT shown{window.Left, static_cast<SHORT>(first), window.Right,
                   static_cast<SHORT>(first + height - 1)};
  SetConsoleWindowInfo(out, TRUE, &shown);
  top = static_cast<SHORT>(first);
  left = window.Left;
  ownAttributes = info.wAttributes;
}

void Console::Device::Leave(const Screen& screen) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (cursorHidden && GetConsoleScreenBufferInfo(out, &info)) {
    // The rows below everything written in the console's own colours, so that a light scheme
    // shows no black rows around the prompt; then the cursor on a clean line there.
    for (int r = Renderer::EndRow(screen); r <= kRows && top + r - 1 < info.dwSize.Y; ++r) {
      DWORD n;
      FillConsoleOutputAttribute(out, ownAttributes, kColumns,
                                 COORD{left, static_cast<SHORT>(top + r - 1)}, &n);
    }
    int row = top + Renderer::EndRow(screen) - 1;
    if (row < info.dwSize.Y) {
      SetConsoleCursorPosition(out, COORD{left, static_cast<SHORT>(row)});
    } else {
      SetConsoleCursorPosition(out, COORD{left, static_cast<SHORT>(info.dwSize.Y - 1)});
      DWORD n;
      WriteConsoleW(out, L"\n", 1, &n, nullptr);
    }
  }
  if (shared.cursorSaved) SetConsoleCursorInfo(out, &shared.cursor);
  cursorHidden = false;
}

std::string TerminalRefusal() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  bool own = false;
  if (!IsConsole(out)) {
    out = OpenDevice(L"CONOUT$");
    own = true;
  }
  CONSOLE_SCREEN_BUFFER_INFO info;
  bool known = out != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(out, &info);
  if (own && out != INVALID_HANDLE_VALUE) CloseHandle(out);
  if (!known) return "";  // no console at all: the model alone
  int columns = info.srWindow.Right - info.srWindow.Left + 1;
  int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  if (columns >= kColumns && rows >= kRows - 1) return "";
  return "drospikr: needs a terminal of at least 80x24 (this one is " + std::to_string(columns) +
         "x" + std::to_string(rows) + ")";
}

void GiveBackTerminalAtOnce() {
  if (shared.inModeSaved) SetConsoleMode(shared.in, shared.inMode);
  if (shared.cursorSaved) SetConsoleCursorInfo(shared.out, &shared.cursor);
}

Console::Console() : device_(std::make_unique<Device>(requests_)) {}

Console::~Console() {
  CloseConsole();
  // A reader that still waits for a key keeps its device: the process ends around it.
  if (device_->readerLeft) (void)device_.release();
}

bool Console::HasScreen() const { return device_->hasScreen; }

void Console::DiscardKeys() {
  std::lock_guard<std::mutex> hold(device_->lock);
  device_->keys.clear();
}

bool Console::OpenConsole(std::string& error) {
  if (open_) return true;
  Device& d = *device_;
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE), out = GetStdHandle(STD_OUTPUT_HANDLE);
  stdinIsConsole_ = IsConsole(in);
  stdoutIsConsole_ = IsConsole(out);
  d.in = stdinIsConsole_ ? in : OpenDevice(L"CONIN$");
  if (!stdinIsConsole_ && d.in != INVALID_HANDLE_VALUE && !IsConsole(d.in)) {
    CloseHandle(d.in);
    d.in = INVALID_HANDLE_VALUE;
  }
  d.ownIn = !stdinIsConsole_ && d.in != INVALID_HANDLE_VALUE;
  d.out = stdoutIsConsole_ ? out : OpenDevice(L"CONOUT$");
  d.ownOut = !stdoutIsConsole_ && d.out != INVALID_HANDLE_VALUE;
  d.wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!d.wake) {
    error = "cannot make the wake-up event: " + SystemMessage(GetLastError());
    return false;
  }
  shared.requests = &requests_;
  shared.wake = d.wake;
  shared.in = d.in;
  shared.out = d.out;

  int row = 1, column = 1;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (d.out != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(d.out, &info)) {
    d.hasScreen = true;
    d.top = info.srWindow.Top;
    d.left = info.srWindow.Left;
    row = info.dwCursorPosition.Y - info.srWindow.Top + 1;
    column = info.dwCursorPosition.X - info.srWindow.Left + 1;
    startRow_ = row;
    shared.cursorSaved = GetConsoleCursorInfo(d.out, &shared.cursor);
  }
  if (d.in != INVALID_HANDLE_VALUE && GetConsoleMode(d.in, &shared.inMode)) {
    // Keys as they are pressed: no line editing, no echo, and Ctrl+C a key like any other.
    DWORD raw = shared.inMode & ~(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT);
    if (!SetConsoleMode(d.in, raw)) {
      error = "cannot set the console's input mode: " + SystemMessage(GetLastError());
      CloseHandle(d.wake);
      d.wake = nullptr;
      return false;
    }
    shared.inModeSaved = d.modeSet = true;
  }
  SetConsoleCtrlHandler(OnControl, TRUE);
  SetUnhandledExceptionFilter(OnCrash);
  if (d.in != INVALID_HANDLE_VALUE) {
    // Keys typed before the start are taken before the first statement, as the terminal's are:
    // a break or a pause typed ahead acts before anything is drawn or moved.
    d.TakePending();
    d.reader = CreateThread(nullptr, 0, Device::ReadKeys, &d, 0, nullptr);
  }
  CreateTimerQueueTimer(&d.timer, nullptr, Device::Tick, &d, kTickMs, kTickMs, WT_EXECUTEDEFAULT);
  open_ = true;
  screen_ = Screen(std::clamp(row, 1, kRows), std::clamp(column, 1, kColumns));
  return true;
}

void Console::CloseConsole() {
  if (!open_) return;
  open_ = false;
  Device& d = *device_;
  Present();
  if (d.hasScreen) d.Leave(screen_);
  if (d.timer) DeleteTimerQueueTimer(nullptr, d.timer, INVALID_HANDLE_VALUE);
  d.timer = nullptr;
  if (d.reader) {
    // A key event of nothing ends the reader's wait; a reader that still waits is left.
    InterlockedExchange(&d.stopping, 1);
    INPUT_RECORD nothing{};
    nothing.EventType = KEY_EVENT;
    DWORD n;
    WriteConsoleInputW(d.in, &nothing, 1, &n);
    d.readerLeft = WaitForSingleObject(d.reader, 200) != WAIT_OBJECT_0;
    CloseHandle(d.reader);
    d.reader = nullptr;
  }
  if (d.modeSet) SetConsoleMode(d.in, shared.inMode);
  d.modeSet = shared.inModeSaved = false;
  SetConsoleCtrlHandler(OnControl, FALSE);
  if (d.ownIn) CloseHandle(d.in);
  if (d.ownOut) CloseHandle(d.out);
  d.ownIn = d.ownOut = d.hasScreen = false;
  d.in = d.out = INVALID_HANDLE_VALUE;
  shared.requests = nullptr;
}

void Console::Present() {
  Device& d = *device_;
  if (!redirected_.empty()) WriteAllTo(GetStdHandle(STD_OUTPUT_HANDLE), redirected_.Take());
  if (!d.hasScreen) {
    screen_.ClearChanges();
    return;
  }
  // Hidden before anything is drawn, so that no update shows it.
  if (screen_.state().cursorHidden && !d.cursorHidden) {
    CONSOLE_CURSOR_INFO hidden = shared.cursor;
    if (!shared.cursorSaved) hidden.dwSize = 25;
    hidden.bVisible = FALSE;
    SetConsoleCursorInfo(d.out, &hidden);
    d.cursorHidden = true;
  }
  bool drawn = true;
  if (!pending_.empty()) {
    // Before the first clear, plain text goes where the console's own cursor stands.
    std::wstring text;
    for (char c : pending_) text += static_cast<wchar_t>(static_cast<unsigned char>(c));
    DWORD n;
    drawn = WriteConsoleW(d.out, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
    pending_.clear();
  }
  if (takeoverDue_) {
    takeoverDue_ = false;
    d.PlaceBelowOutput();
    drawn = d.DrawRows(screen_, 1, kRows) && drawn;
  } else if (uint32_t rows = screen_.changedRows(); screen_.state().cursorHidden && rows) {
    drawn = d.DrawRows(screen_, std::countr_zero(rows) + 1, 32 - std::countl_zero(rows)) && drawn;
  }
  screen_.ClearChanges();
  // A console that cannot be written to is gone: the run ends at the next statement check.
  if (!drawn && !requests_.endingSignal()) {
    screenError_ = GetLastError();
    screenFailed_ = true;
    d.hasScreen = false;
    requests_.RecordTerminalGone();
  }
}

std::string Console::TerminalFailure() const {
  if (!requests_.terminalGone()) return "";
  unsigned long error = screenFailed_ ? screenError_ : device_->readError.load();
  return error ? SystemMessage(error) : "it took no output";
}

Request Console::DrawOrStopThenTakeRequest() {
  if (requests_.TakeTick()) Present();
  return WaitOutPauseThenTakeRequest();
}

void Console::WaitOutPause() {
  Wait([this] { return !requests_.paused(); });
}

template <typename Done>
void Console::Wait(Done done) {
  for (;;) {
    if (done() || requests_.terminalGone()) break;
    Present();
    if (requests_.terminalGone()) break;  // that write found it gone
    WaitForSingleObject(device_->wake, kWaitMs);
  }
  Present();
}

std::string Console::PollKey() {
  Device& d = *device_;
  if (stdinIsConsole_) {
    std::lock_guard<std::mutex> hold(d.lock);
    if (d.keys.empty()) return "";
    std::string key = std::move(d.keys.front());
    d.keys.pop_front();
    return key;
  }
  // Redirected input: the next byte when one is there. A key check never waits: a pipe with
  // no byte yet is no key, and only the input's end ends the run.
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (GetFileType(input) == FILE_TYPE_PIPE) {
    DWORD available = 0;
    if (!PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr)) {
      // A pipe whose writer left and that holds nothing more: its end. One that cannot be
      // peeked at (Wine's view of a Unix pipe) is read never, rather than waited on.
      if (GetLastError() == ERROR_BROKEN_PIPE) throw InputEnded{};
      return "";
    }
    if (available == 0) return "";
  }
  char byte = 0;
  DWORD n = 0;
  if (ReadFile(input, &byte, 1, &n, nullptr) && n == 1) return std::string(1, byte);
  throw InputEnded{};
}

void Console::WaitForKey() {
  UserWaitBegins();
  if (device_->in == INVALID_HANDLE_VALUE) {
    Present();
    return;  // no console: nothing could end the wait
  }
  uint64_t before = device_->KeyDownsNow();
  Wait([&] { return device_->KeyDownsNow() != before || requests_.breakPending(); });
}

void Console::ReadKey() {
  UserWaitBegins();
  Device& d = *device_;
  if (d.in == INVALID_HANDLE_VALUE) {
    Present();
    return;
  }
  Wait([&] {
    std::lock_guard<std::mutex> hold(d.lock);
    return !d.keys.empty() || requests_.breakPending();
  });
  std::lock_guard<std::mutex> hold(d.lock);
  if (!d.keys.empty()) d.keys.pop_front();
}

}  // namespace drospikr
