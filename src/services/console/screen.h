// The console's screen model: 25 rows of 80 cells, the cursor and the colours.
//
// This is the truth of what the program wrote; the terminal only shows it. The model never
// touches a file descriptor. An argument out of range raises code 5 and changes nothing. Rows
// and columns count from 1. It marks the rows whose cells changed, so that bringing a terminal
// up to date looks at those rows alone.
#ifndef DROSPIKR_SERVICES_CONSOLE_SCREEN_H_
#define DROSPIKR_SERVICES_CONSOLE_SCREEN_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "services/raised.h"

namespace drospikr {

constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr int kScrollRows = 24;  // rows 1 to 24 scroll; row 25 never moves
constexpr int kCells = kRows * kColumns;

struct Cell {
  uint8_t character = ' ';
  uint8_t attribute = 7;  // bits 0-3 foreground, 4-6 background, 7 blink
  bool operator==(const Cell&) const = default;
};

static_assert(sizeof(Cell) == 2, "cells are compared as bytes");

struct ConsoleState {
  uint8_t cursorRow = 1;     // 1 to 25
  uint8_t cursorColumn = 1;  // 1 to 81; 81: the next character first goes to the next row
  uint8_t foreground = 7;    // 0 to 31; 16 and up blink
  uint8_t background = 0;
  uint8_t textAttribute = 7;
  bool cursorHidden = false;  // true from the first screen operation on
};

// The wrapping rule, which redirected output follows too. True when an item of `length`
// characters must start on the next row: it does not fit in the cells left from `column` and
// does not already start in column 1.
bool ItemNeedsNewRow(int column, size_t length);
// True when a character at `column` must first go to the next row: the last went into column 80.
constexpr bool CharacterNeedsNewRow(int column) { return column > kColumns; }

class Screen {
 public:
  // The screen as the host left it is unknown to the model, so it starts blank. A start-up
  // cursor on row 25 is kept on row 24 and scrolls the region once at the first operation.
  explicit Screen(int startRow = 1, int startColumn = 1);

  // The screen operations; each is the first screen operation when none came before.
  void ClearScreen();
  // Only mode 0, the colour text screen this already is, is valid; it changes nothing.
  Status SetScreenMode(int mode);
  Status SetForeground(int colour);
  Status Locate(int row, int column);
  // Writes one item at the cursor, first moving to the next row when it does not fit.
  void WriteItem(std::string_view text);
  void EndLine();
  // Plain console text, no screen operation: one character at a time, CR and LF move the
  // cursor, other characters keep the attribute the cell already has.
  void WriteConsoleChar(char c);

  const Cell& At(int row, int column) const { return cells_[Index(row, column)]; }
  // The 80 cells of `row`.
  const Cell* Row(int row) const { return &cells_[Index(row, 1)]; }
  const ConsoleState& state() const { return state_; }
  // Bit row - 1 is set for each row in which a cell changed its value since ClearChanges.
  uint32_t changedRows() const { return changedRows_; }
  void ClearChanges() { changedRows_ = 0; }
  // The last row holding a character other than a blank; 0 when none does.
  int LastRowInUse() const;

  static size_t Index(int row, int column) {
    return static_cast<size_t>((row - 1) * kColumns + (column - 1));
  }

 private:
  void BeginOperation();
  // Stores a cell; a cell that keeps its value is no change.
  void Put(size_t index, Cell value) {
    if (cells_[index] == value) return;
    cells_[index] = value;
    changedRows_ |= 1u << (index / kColumns);
  }
  // Stores `count` cells from `index`, all on one row.
  void PutRun(size_t index, const Cell* values, size_t count);
  // Row `row` (from 0) in blanks of the text colour.
  void BlankRow(size_t row);
  void PutCharacter(char c, bool keepAttribute);
  void NewLine();
  void ScrollUp();

  std::array<Cell, kCells> cells_{};
  ConsoleState state_;
  bool scrollPending_ = false;
  uint32_t changedRows_ = 0;
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_CONSOLE_SCREEN_H_
