// The console's device on Windows: the process's console screen buffer and its input.
//
// The screen is written as cells (WriteConsoleOutputW) into the current screen buffer, whose
// size is left as the user has it. Until the program first clears the screen, the model's
// top-left cell is the window's; at that clear the screen moves to a fresh window's worth of
// rows below everything written so far, so earlier output stays above it
// (console_windows_screen.cc). Keys are read on a thread of their own, which blocks in
// ReadConsoleInputW: some consoles (Wine's on a terminal) hand over keys only to a reader that
// waits. Ctrl+Break and the close, log-off and shut-down events come to the control handler; a
// Ctrl+C event (sent by another program: typed, Ctrl+C is a key) is a break as SIGINT is on
// Unix (console_windows_input.cc).
#ifndef DROSPIKR_SERVICES_CONSOLE_CONSOLE_WINDOWS_DEVICE_H_
#define DROSPIKR_SERVICES_CONSOLE_CONSOLE_WINDOWS_DEVICE_H_

#include <windows.h>

#include <array>
#include <atomic>
#include <deque>
#include <mutex>
#include <string>

#include "services/console/console_device.h"

namespace drospikr {

namespace windows_console {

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
extern Shared shared;

bool IsConsole(HANDLE handle);
// CONIN$ or CONOUT$, for reading and writing.
HANDLE OpenDevice(const wchar_t* name);

}  // namespace windows_console

class WindowsConsoleDevice final : public ConsoleDevice {
 public:
  explicit WindowsConsoleDevice(Requests& requests);
  ~WindowsConsoleDevice() override;

  bool TakeOver(Start& start, std::string& error) override;
  void Assume(const Screen&) override {}
  void GiveBack() override;

  bool hasScreen() const override { return hasScreen_; }
  bool Draw(const Screen& screen, std::string_view plain, bool takeOver) override;
  // The console's window keeps its size, and nothing asks for a draw again.
  bool DrawAgain(const Screen&, bool) override { return true; }
  bool Leave(const Screen& screen) override;
  void WriteOutput(const std::string& text) override;

  bool hasKeyboard() const override { return in_ != INVALID_HANDLE_VALUE; }
  void TakeKeys() override {}  // the reader takes them as they come
  std::string PollKey() override;
  bool HasKey() override;
  uint64_t keyDowns() override;
  void DiscardKeys() override;
  std::string ReadInputByte() override;

  bool WaitForInput() override;
  void Ticking(bool) override {}
  void StopProcess() override {}
  void Reenter() override {}
  void AwaitHangUp() override {}
  std::string GoneReason(bool drawFailed) const override;

 private:
  // What the key reader shares with the program: kept alive for a reader still waiting at
  // the end, which may touch it until the process ends.
  struct Input {
    explicit Input(Requests& r) : requests(r) {}
    Requests& requests;
    HANDLE in = INVALID_HANDLE_VALUE;
    HANDLE wake = nullptr;  // set by every key and control event
    volatile LONG stopping = 0;
    std::atomic<unsigned long> readError{0};  // why the reader's console went away
    std::mutex lock;                          // guards what the reader hands over
    std::deque<std::string> keys;
    uint64_t keyDowns = 0;
    // Takes the key events among `records`: queued, or recorded as requests.
    void Take(const INPUT_RECORD* records, DWORD n);
  };

  // Input (console_windows_input.cc): the input's mode, the reader, the clock and the control
  // events, taken over and given back.
  bool TakeOverInput(std::string& error);
  void GiveBackInput();
  // Takes what the console holds already, without waiting: keys typed before the start.
  void TakePending();
  static DWORD WINAPI ReadKeys(void* input);
  static void CALLBACK Tick(void* requests, BOOLEAN);

  // Drawing (console_windows_screen.cc): rows `first` to `last` (from 1); false when the
  // console is gone.
  bool DrawRows(const Screen& screen, int first, int last);
  // Moves the screen below everything written so far, at the top of the window.
  void PlaceBelowOutput();

  Requests& requests_;
  Input* input_;  // owned, unless the reader was left waiting
  HANDLE in_ = INVALID_HANDLE_VALUE, out_ = INVALID_HANDLE_VALUE;
  bool ownIn_ = false, ownOut_ = false;  // opened here (CONIN$, CONOUT$), closed here
  HANDLE timer_ = nullptr;
  HANDLE reader_ = nullptr;
  bool readerLeft_ = false;
  bool modeSet_ = false;
  bool hasScreen_ = false;
  SHORT top_ = 0, left_ = 0;   // the buffer cell of the screen's top-left corner
  WORD ownAttributes_ = 0x07;  // the console's own colours, found where the screen is placed
  bool cursorHidden_ = false;
  unsigned long drawError_ = 0;
  std::array<CHAR_INFO, kCells> cells_;  // DrawRows' buffer
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_CONSOLE_CONSOLE_WINDOWS_DEVICE_H_
