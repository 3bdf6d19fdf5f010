// The terminal under the console: raw mode, the renderer and a few queries.
//
// RawMode saves the terminal's settings before it changes anything and puts them back when
// left, once, however the program ends. Renderer turns the screen model into the escape
// sequences of one update, sending only cells that differ from what the terminal shows; it
// never writes itself. Nothing here knows about keys or the program's logic.
#ifndef DROSPIKR_SERVICES_CONSOLE_TERMINAL_H_
#define DROSPIKR_SERVICES_CONSOLE_TERMINAL_H_

#include <termios.h>

#include <array>
#include <string>
#include <string_view>

#include "services/console/screen.h"

namespace drospikr {

// Writes all of `data`, retrying on EINTR and short writes. False on any other failure.
bool WriteAll(int fd, std::string_view data);

class RawMode {
 public:
  RawMode() = default;
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;
  ~RawMode() { Leave(); }

  // No echo, no line editing, no signals or flow control from keys, no CR/LF translation.
  // False, with nothing changed, when `fd` is no terminal.
  bool Enter(int fd);
  // Puts the saved settings back; safe to call again, and from a signal handler.
  void Leave();

 private:
  int fd_ = -1;
  termios saved_{};
};

// The PC colour number's SGR foreground code (30-37, 90-97).
int SgrForeground(int pcColour);

class Renderer {
 public:
  // The terminal's size; only the cells of the 80x25 screen that fit are drawn.
  void SetSize(int rows, int columns);
  // Forgets what the terminal shows, so that the next update draws every cell.
  void Invalidate();
  // Appends to `out` what makes the terminal show `screen`; hides the cursor once the screen
  // model says so.
  void Present(const Screen& screen, std::string& out);
  // Appends the cursor placed where the model's stands, shown, with attributes reset.
  void Close(const Screen& screen, std::string& out);

 private:
  void MoveTo(int row, int column, std::string& out);

  int rows_ = 24, columns_ = 80;
  bool valid_ = false;
  std::array<std::array<Cell, kColumns>, kRows> shown_{};
  int attribute_ = -1;          // last attribute sent; -1 unknown
  int row_ = -1, column_ = -1;  // where the terminal's cursor is; -1 unknown
  bool cursorHidden_ = false;
};

// The terminal's size in rows and columns; 24 by 80 when it cannot be asked.
void TerminalSize(int fd, int& rows, int& columns);

// Asks the terminal where its cursor is (ESC [ 6 n), waiting at most `timeoutMs` for the
// answer. Bytes that arrive around the answer, keys typed ahead, go to `typedAhead` in order.
// False, and row 1, column 1, when no answer came.
bool QueryCursorPosition(int inFd, int outFd, int timeoutMs, int& row, int& column,
                         std::string& typedAhead);

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_CONSOLE_TERMINAL_H_
