// Turns the screen model into the escape sequences that make a terminal show it.
//
// The renderer remembers what the terminal shows, the colour last sent and where the
// terminal's cursor stands, so an update sends only the cells that differ and repeats no colour
// or cursor move. It builds the bytes of an update in one string and never writes itself.
#ifndef DROSPIKR_SERVICES_CONSOLE_RENDERER_H_
#define DROSPIKR_SERVICES_CONSOLE_RENDERER_H_

#include <array>
#include <string>

#include "services/console/screen.h"

namespace drospikr {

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

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_CONSOLE_RENDERER_H_
