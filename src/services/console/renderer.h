// Turns the screen model into the escape sequences that make a terminal show it.
//
// The renderer remembers what the terminal shows, the colour last sent and where the
// terminal's cursor stands, so an update sends only the cells that changed and repeats no colour
// or cursor move. The screen sits in the terminal's top-left corner; cells that do not fit are
// not drawn. It builds the bytes of an update in one string and never writes itself.
#ifndef DROSPIKR_SERVICES_CONSOLE_RENDERER_H_
#define DROSPIKR_SERVICES_CONSOLE_RENDERER_H_

#include <array>
#include <cstdint>
#include <string>

#include "services/console/screen.h"

namespace drospikr {

// The PC colour number's SGR foreground code (30-37, 90-97).
int SgrForeground(int pcColour);

// What a cell's character is shown as: itself when printable ASCII, else "?".
constexpr char Shown(uint8_t character) {
  return character >= 32 && character <= 126 ? static_cast<char>(character) : '?';
}

class Renderer {
 public:
  // The terminal's size; one that reports 0 by 0 counts as 25 by 80. Cells that came to fit
  // are drawn at the next Redraw.
  void SetSize(int rows, int columns);
  int rows() const { return rows_; }
  // Takes the terminal to show `screen` as it is: before the program's first clear the
  // terminal keeps what it shows, and only cells the program changes are drawn over it.
  void Assume(const Screen& screen);
  // Forgets what the terminal shows: the next Present draws every cell that fits.
  void Invalidate();
  // Appends what makes the terminal show `screen`: the cells of its changed rows that differ
  // from what the terminal shows (every cell after Invalidate); hides the cursor once the
  // model says so.
  void Present(const Screen& screen, std::string& out);
  // The whole display cleared, then the screen drawn in full: after a resize or a stop, and
  // when the program first clears the screen.
  void Redraw(const Screen& screen, std::string& out);
  // What the terminal shows scrolled up into its scrollback: `lines` line feeds from its last
  // row.
  void ScrollOut(int lines, std::string& out);
  // Gives the terminal back: attributes reset, the rows from EndRow down blanked in the
  // terminal's own colours, the cursor shown at column 1 of EndRow, or, past the terminal's
  // last row, on a fresh last row after one line feed there.
  void Leave(const Screen& screen, std::string& out);

  // The first row below every row that holds a character other than a blank, and not above
  // the model's cursor (below it when the cursor is past column 1): where the shell's prompt
  // starts on a clean line and covers nothing.
  static int EndRow(const Screen& screen);

 private:
  void MoveTo(int row, int column, std::string& out);
  // The most bytes one cell takes: its colours and its character.
  static constexpr int kMostCellBytes = 13;
  // Writes at `at` the colours of `attribute` and returns where they end.
  char* PutColours(int attribute, char* at);
  // Moves to `column` (from 0) of `row`, then draws `count` cells there, each colour sent once.
  void DrawRun(int row, int column, const Cell* cells, int count, std::string& out);
  // The cells of `row` that differ from what the terminal shows.
  void DrawChanges(const Screen& screen, int row, std::string& out);
  // Every cell that fits, row by row: what nothing is known to show yet.
  void DrawAll(const Screen& screen, std::string& out);

  int rows_ = 25, columns_ = 80;
  bool valid_ = false;
  std::array<Cell, kCells> shown_{};
  int attribute_ = -1;          // last attribute sent; -1 unknown
  int row_ = -1, column_ = -1;  // where the terminal's cursor is; -1 unknown
  bool cursorHidden_ = false;
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_CONSOLE_RENDERER_H_
