// The console: the 80x25 colour text screen and the keyboard, on a Unix terminal.
//
// The filing logic places every text with Locate and writes it with PrintText or PrintNumber;
// the screen model is the truth and the terminal shows it, updated in one write after each
// operation that changed a cell. Operations given an argument out of range raise code 5
// (RaisedError) and change nothing. OpenConsole takes the terminal over (raw mode, recording
// signal handlers, a keyboard reader); CloseConsole gives everything back and may run twice.
//
// With standard output not a terminal, texts go there as plain characters (line ends as CR LF)
// while screen operations act on /dev/tty, or on the model alone when there is none. With
// standard input not a terminal, PollKey reads its bytes and throws InputEnded at its end.
#ifndef DROSPIKR_SERVICES_CONSOLE_CONSOLE_H_
#define DROSPIKR_SERVICES_CONSOLE_CONSOLE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "services/console/keyboard.h"
#include "services/console/screen.h"
#include "services/console/terminal.h"

namespace drospikr {

class Console {
 public:
  Console() = default;
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;
  ~Console() { CloseConsole(); }

  // Takes over the process's terminal: writes nothing, clears nothing.
  void OpenConsole();
  // A console of the model alone, with no terminal and no keyboard, both streams counted as
  // the console: what tests of the logic need.
  void OpenModelOnly();
  // Cursor shown again where the model's stands, settings and signal handlers restored.
  void CloseConsole();

  void ClearScreen();
  void SetScreenMode(int mode);
  void SetForeground(int colour);
  void Locate(int row, int column);
  void PrintText(std::string_view text, bool endLine);
  void PrintNumber(int16_t value);
  void PrintNumber(int32_t value);
  void PrintNumber(float value);
  // The oldest waiting key ("" when none), as one character or code 0 and a scan code.
  std::string PollKey();
  // Returns when a key goes down after the call; takes no key. At once with no terminal.
  void WaitForKey();

  // What the trap layer needs of the console.
  enum class Request { kNone, kBreak, kKeyboardGone };
  // Costs one atomic load when nothing is pending. Waits out a pause; reports a pending break
  // (taking it) or a terminal that went away.
  Request TakeRequest();
  // Plain console text at the cursor, in the colours the cells already have.
  void WriteText(std::string_view text);
  bool StreamsAreConsole() const { return stdinIsConsole_ && stdoutIsConsole_; }
  void DiscardKeys();
  // Waits for one key press and consumes it.
  void ReadKey();

  const Screen& screen() const { return screen_; }

 private:
  void Present();
  void Redraw();
  void WriteOut(std::string_view item, bool endLine);

  Screen screen_;
  Renderer renderer_;
  RawMode rawMode_;
  Keyboard keyboard_;
  bool open_ = false;
  bool stdinIsConsole_ = true, stdoutIsConsole_ = true;
  int screenFd_ = -1;    // the terminal the screen is drawn on; -1: model only
  int keyboardFd_ = -1;  // the terminal keys come from; -1: none
  int ttyFd_ = -1;       // /dev/tty, when this console opened it
  uint64_t presentedVersion_ = ~0ull;
  bool presentedHidden_ = false;
  int outColumn_ = 1;  // column of redirected standard output
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_CONSOLE_CONSOLE_H_
