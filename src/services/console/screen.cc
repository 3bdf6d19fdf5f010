/*
 * Keeps the grid of cells that the program writes to, with the cursor and colour that the next
 * write uses. A screen operation checks its arguments, then calls BeginOperation, which hides the
 * cursor and makes a scroll still owed, and only then does its own work. Cells are stored through
 * Put and PutRun, which mark a row only when a value in it differs. The cursor may rest at column
 * 81: the wrap waits for the next character.
 */
#include "services/console/screen.h"

#include <algorithm>
#include <cstring>

#include "services/error_codes.h"

namespace drospikr {

bool ItemNeedsNewRow(int column, size_t length) {
  // 81 - column is the room left: 3 cells at column 78, so 3 characters stay and 4 move. At column
  // 81 it is 0; a larger column would turn negative and become huge in the cast.
  return column != 1 && length > static_cast<size_t>(81 - column);
}

Screen::Screen(int startRow, int startColumn) {
  if (startRow >= kRows) {
    scrollPending_ = startRow == kRows;
    startRow = kScrollRows;
  }
  state_.cursorRow = static_cast<uint8_t>(startRow < 1 ? 1 : startRow);
  state_.cursorColumn =
      static_cast<uint8_t>(startColumn < 1 || startColumn > kColumns ? 1 : startColumn);
}

// Only the row of `index` is marked, so a run past its end would change the next row unmarked.
void Screen::PutRun(size_t index, const Cell* values, size_t count) {
  // Texts are mostly written again over themselves: look first, change only if needed.
  if (std::memcmp(&cells_[index], values, count * sizeof(Cell)) == 0) return;
  std::memcpy(&cells_[index], values, count * sizeof(Cell));
  changedRows_ |= 1u << (index / kColumns);
}

int Screen::LastRowInUse() const {
  for (int row = kRows; row >= 1; --row) {
    for (int column = 1; column <= kColumns; ++column) {
      if (At(row, column).character != ' ') return row;
    }
  }
  return 0;
}

void Screen::BeginOperation() {
  state_.cursorHidden = true;
  if (scrollPending_) {
    scrollPending_ = false;
    ScrollUp();
  }
}

void Screen::ClearScreen() {
  BeginOperation();
  for (size_t row = 0; row < kRows; ++row) BlankRow(row);
  state_.cursorRow = 1;
  state_.cursorColumn = 1;
}

Status Screen::SetScreenMode(int mode) {
  if (mode != 0) return Status::Raise(kIllegalFunctionCall);
  BeginOperation();
  return Status();
}

Status Screen::SetForeground(int colour) {
  if (colour < 0 || colour > 31) return Status::Raise(kIllegalFunctionCall);
  // Comes before the new colour is set, so a scroll still owed blanks its row in the old one.
  BeginOperation();
  state_.foreground = static_cast<uint8_t>(colour);
  state_.textAttribute = static_cast<uint8_t>((colour >= 16 ? 0x80 : 0) |
                                              ((state_.background % 8) << 4) | (colour % 16));
  return Status();
}

Status Screen::Locate(int row, int column) {
  if (row < 1 || row > kRows || column < 1 || column > kColumns) {
    return Status::Raise(kIllegalFunctionCall);
  }
  BeginOperation();
  state_.cursorRow = static_cast<uint8_t>(row);
  state_.cursorColumn = static_cast<uint8_t>(column);
  return Status();
}

void Screen::WriteItem(std::string_view text) {
  BeginOperation();
  if (text.empty()) return;
  if (ItemNeedsNewRow(state_.cursorColumn, text.size())) NewLine();
  // Row by row: the characters that fit before the end of the row go in one run.
  while (!text.empty()) {
    // 85 characters from column 1 go as a run of 80, then a new row here and a run of 5. Without
    // it the second run would be 0 long and the loop would never end.
    if (CharacterNeedsNewRow(state_.cursorColumn)) NewLine();
    size_t run = std::min(text.size(), static_cast<size_t>(kColumns + 1 - state_.cursorColumn));
    size_t index = Index(state_.cursorRow, state_.cursorColumn);
    uint8_t attribute = state_.textAttribute;
    Cell cells[kColumns];
    for (size_t i = 0; i < run; ++i) cells[i] = Cell{static_cast<uint8_t>(text[i]), attribute};
    PutRun(index, cells, run);
    state_.cursorColumn = static_cast<uint8_t>(state_.cursorColumn + run);
    text.remove_prefix(run);
  }
}

void Screen::PutCharacter(char c, bool keepAttribute) {
  if (CharacterNeedsNewRow(state_.cursorColumn)) NewLine();
  size_t index = Index(state_.cursorRow, state_.cursorColumn);
  Put(index, Cell{static_cast<uint8_t>(c),
                  keepAttribute ? cells_[index].attribute : state_.textAttribute});
  ++state_.cursorColumn;
}

void Screen::EndLine() {
  BeginOperation();
  NewLine();
}

void Screen::NewLine() {
  state_.cursorColumn = 1;
  // Row 25 takes the other branch too: the region scrolls and the cursor lands on row 24.
  if (state_.cursorRow < kScrollRows) {
    ++state_.cursorRow;
  } else {
    ScrollUp();
    state_.cursorRow = kScrollRows;
  }
}

void Screen::WriteConsoleChar(char c) {
  if (c == '\r') {
    state_.cursorColumn = 1;
  } else if (c == '\n') {
    uint8_t column = state_.cursorColumn;
    NewLine();
    // A column of 81 was a wrap still owed, and NewLine has just made it; keeping it would skip a
    // second row.
    state_.cursorColumn = column > kColumns ? 1 : column;
  } else {
    PutCharacter(c, true);
  }
}

void Screen::ScrollUp() {
  // From the top down, so each row is copied up before it is overwritten itself.
  for (size_t row = 0; row + 1 < kScrollRows; ++row) {
    PutRun(row * kColumns, &cells_[(row + 1) * kColumns], kColumns);
  }
  BlankRow(kScrollRows - 1);
}

void Screen::BlankRow(size_t row) {
  Cell blank[kColumns];
  std::fill(std::begin(blank), std::end(blank), Cell{' ', state_.textAttribute});
  PutRun(row * kColumns, blank, kColumns);
}

}  // namespace drospikr
