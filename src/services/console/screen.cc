#include "services/console/screen.h"

#include "services/error_codes.h"
#include "services/raised.h"

namespace drospikr {

bool ItemNeedsNewRow(int column, size_t length) {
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

void Screen::BeginOperation() {
  state_.cursorHidden = true;
  if (scrollPending_) {
    scrollPending_ = false;
    ScrollUp();
  }
}

void Screen::ClearScreen() {
  BeginOperation();
  for (auto& row : cells_) row.fill(Cell{' ', state_.textAttribute});
  state_.cursorRow = 1;
  state_.cursorColumn = 1;
  ++version_;
}

Status Screen::SetScreenMode(int mode) {
  if (mode != 0) return Status::Raise(kIllegalFunctionCall);
  BeginOperation();
  return Status();
}

Status Screen::SetForeground(int colour) {
  if (colour < 0 || colour > 31) return Status::Raise(kIllegalFunctionCall);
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
  if (ItemNeedsNewRow(state_.cursorColumn, text.size())) EndLine();
  for (char c : text) PutCell(c, false);
}

void Screen::PutCell(char c, bool keepAttribute) {
  if (state_.cursorColumn > kColumns) EndLine();
  Cell& cell = cells_[state_.cursorRow - 1][state_.cursorColumn - 1];
  cell.character = static_cast<uint8_t>(c);
  if (!keepAttribute) cell.attribute = state_.textAttribute;
  ++state_.cursorColumn;
  ++version_;
}

void Screen::EndLine() {
  BeginOperation();
  state_.cursorColumn = 1;
  if (state_.cursorRow < kScrollRows) {
    ++state_.cursorRow;
  } else {
    ScrollUp();
    state_.cursorRow = kScrollRows;
  }
}

void Screen::WriteConsoleChar(char c) {
  BeginOperation();
  if (c == '\r') {
    state_.cursorColumn = 1;
  } else if (c == '\n') {
    uint8_t column = state_.cursorColumn;
    EndLine();
    state_.cursorColumn = column > kColumns ? 1 : column;
  } else {
    PutCell(c, true);
  }
}

void Screen::ScrollUp() {
  for (int r = 0; r + 1 < kScrollRows; ++r) cells_[r] = cells_[r + 1];
  cells_[kScrollRows - 1].fill(Cell{' ', state_.textAttribute});
  ++version_;
}

}  // namespace drospikr
