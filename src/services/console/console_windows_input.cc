// The Windows console's input: its mode, the key reader, the screen's clock and the control
// events (console_windows_device.h).
#include <windows.h>

#include <algorithm>
#include <vector>

#include "services/console/console_windows_device.h"
#include "services/console/key_routing.h"
#include "services/console/windows_keys.h"
#include "services/host_terms.h"
#include "services/raised.h"
#include "services/windows_text.h"

namespace drospikr {

namespace windows_console {

Shared shared;

bool IsConsole(HANDLE handle) {
  DWORD mode;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

HANDLE OpenDevice(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

}  // namespace windows_console

using windows_console::IsConsole;
using windows_console::OpenDevice;
using windows_console::shared;

namespace {

constexpr DWORD kTickMs = 10;
// A wait checks again this often even when nothing woke it.
constexpr DWORD kWaitMs = 100;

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

}  // namespace

WindowsConsoleDevice::WindowsConsoleDevice(Requests& requests)
    : requests_(requests), input_(new Input(requests)) {}

WindowsConsoleDevice::~WindowsConsoleDevice() {
  // A reader that still waits for a key keeps what it shares: the process ends around it.
  if (!readerLeft_) delete input_;
}

DWORD WINAPI WindowsConsoleDevice::ReadKeys(void* self) {
  Input& input = *static_cast<Input*>(self);
  INPUT_RECORD records[32];
  for (;;) {
    DWORD n = 0;
    if (!ReadConsoleInputW(input.in, records, 32, &n)) {
      if (!input.stopping) {
        input.readError = GetLastError();
        input.requests.RecordTerminalGone();
      }
      SetEvent(input.wake);
      return 0;
    }
    if (input.stopping) return 0;
    input.Take(records, n);
    SetEvent(input.wake);
  }
}

void WindowsConsoleDevice::Input::Take(const INPUT_RECORD* records, DWORD n) {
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

void WindowsConsoleDevice::TakePending() {
  INPUT_RECORD records[32];
  for (DWORD waiting = 0; GetNumberOfConsoleInputEvents(in_, &waiting) && waiting > 0;) {
    DWORD n = 0;
    if (!ReadConsoleInputW(in_, records, std::min<DWORD>(waiting, 32), &n) || n == 0) return;
    input_->Take(records, n);
  }
}

void CALLBACK WindowsConsoleDevice::Tick(void* requests, BOOLEAN) {
  static_cast<Requests*>(requests)->RecordTick();
}

bool WindowsConsoleDevice::TakeOverInput(std::string& error) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  bool console = IsConsole(in);
  in_ = console ? in : OpenDevice(L"CONIN$");
  if (!console && in_ != INVALID_HANDLE_VALUE && !IsConsole(in_)) {
    CloseHandle(in_);
    in_ = INVALID_HANDLE_VALUE;
  }
  ownIn_ = !console && in_ != INVALID_HANDLE_VALUE;
  input_->in = in_;
  input_->wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!input_->wake) {
    error = "cannot make the wake-up event: " + SystemMessage(GetLastError());
    return false;
  }
  shared.requests = &requests_;
  shared.wake = input_->wake;
  shared.in = in_;
  if (in_ != INVALID_HANDLE_VALUE && GetConsoleMode(in_, &shared.inMode)) {
    // Keys as they are pressed: no line editing, no echo, and Ctrl+C a key like any other.
    DWORD raw = shared.inMode & ~(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT);
    if (!SetConsoleMode(in_, raw)) {
      error = "cannot set the console's input mode: " + SystemMessage(GetLastError());
      CloseHandle(input_->wake);
      input_->wake = nullptr;
      shared.requests = nullptr;
      return false;
    }
    shared.inModeSaved = modeSet_ = true;
  }
  SetConsoleCtrlHandler(OnControl, TRUE);
  if (in_ != INVALID_HANDLE_VALUE) {
    // Keys typed before the start are taken before the first statement, as the terminal's are:
    // a break or a pause typed ahead acts before anything is drawn or moved.
    TakePending();
    reader_ = CreateThread(nullptr, 0, ReadKeys, input_, 0, nullptr);
  }
  CreateTimerQueueTimer(&timer_, nullptr, Tick, &requests_, kTickMs, kTickMs, WT_EXECUTEDEFAULT);
  return true;
}

void WindowsConsoleDevice::GiveBackInput() {
  if (timer_) DeleteTimerQueueTimer(nullptr, timer_, INVALID_HANDLE_VALUE);
  timer_ = nullptr;
  if (reader_) {
    // A key event of nothing ends the reader's wait; a reader that still waits is left.
    InterlockedExchange(&input_->stopping, 1);
    INPUT_RECORD nothing{};
    nothing.EventType = KEY_EVENT;
    DWORD n;
    WriteConsoleInputW(in_, &nothing, 1, &n);
    readerLeft_ = WaitForSingleObject(reader_, 200) != WAIT_OBJECT_0;
    CloseHandle(reader_);
    reader_ = nullptr;
  }
  if (modeSet_) SetConsoleMode(in_, shared.inMode);
  modeSet_ = shared.inModeSaved = false;
  SetConsoleCtrlHandler(OnControl, FALSE);
  if (ownIn_) CloseHandle(in_);
  ownIn_ = false;
  in_ = INVALID_HANDLE_VALUE;
}

std::string WindowsConsoleDevice::PollKey() {
  std::lock_guard<std::mutex> hold(input_->lock);
  if (input_->keys.empty()) return "";
  std::string key = std::move(input_->keys.front());
  input_->keys.pop_front();
  return key;
}

bool WindowsConsoleDevice::HasKey() {
  std::lock_guard<std::mutex> hold(input_->lock);
  return !input_->keys.empty();
}

uint64_t WindowsConsoleDevice::keyDowns() {
  std::lock_guard<std::mutex> hold(input_->lock);
  return input_->keyDowns;
}

void WindowsConsoleDevice::DiscardKeys() {
  std::lock_guard<std::mutex> hold(input_->lock);
  input_->keys.clear();
}

std::string WindowsConsoleDevice::ReadInputByte() {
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

bool WindowsConsoleDevice::WaitForInput() {
  if (!input_->wake) return false;
  WaitForSingleObject(input_->wake, kWaitMs);
  return true;
}

std::string WindowsConsoleDevice::GoneReason(bool drawFailed) const {
  unsigned long error = drawFailed ? drawError_ : input_->readError.load();
  return error ? SystemMessage(error) : "it took no output";
}

}  // namespace drospikr
