#include "services/console/renderer.h"

#include <algorithm>

namespace drospikr {

int SgrForeground(int pcColour) {
  // PC colours are ordered blue-green-red, SGR's red-green-blue.
  static const int kSgr[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  return kSgr[pcColour & 15];
}

void Renderer::SetSize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  Invalidate();
}

void Renderer::Invalidate() {
  valid_ = false;
  attribute_ = -1;
  row_ = column_ = -1;
}

void Renderer::MoveTo(int row, int column, std::string& out) {
  if (row == row_ && column == column_) return;
  out += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
  row_ = row;
  column_ = column;
}

void Renderer::Present(const Screen& screen, std::string& out) {
  if (screen.state().cursorHidden && !cursorHidden_) {
    out += "\x1b[?25l";
    cursorHidden_ = true;
  }
  int rows = std::min(rows_, kRows), columns = std::min(columns_, kColumns);
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= columns; ++c) {
      const Cell& cell = screen.At(r, c);
      Cell& shown = shown_[r - 1][c - 1];
      if (valid_ && shown == cell) continue;
      MoveTo(r, c, out);
      if (cell.attribute != attribute_) {
        int a = cell.attribute;
        out += "\x1b[0;" + std::to_string(SgrForeground(a & 15)) + ";" +
               std::to_string(40 + SgrForeground((a >> 4) & 7) - 30) + ((a & 0x80) ? ";5m" : "m");
        attribute_ = a;
      }
      char ch = static_cast<char>(cell.character);
      out += (cell.character >= 32 && cell.character <= 126) ? ch : '?';
      shown = cell;
      // After the last column the terminal's cursor waits to wrap: its place is unknown.
      if (++column_ > columns_) row_ = column_ = -1;
    }
  }
  valid_ = true;
}

void Renderer::Close(const Screen& screen, std::string& out) {
  int row = std::min<int>(screen.state().cursorRow, rows_);
  int column = std::min<int>({screen.state().cursorColumn, kColumns, columns_});
  row_ = column_ = -1;
  MoveTo(row, column, out);
  out += "\x1b[0m\x1b[?25h";
  attribute_ = -1;
  cursorHidden_ = false;
}

}  // namespace drospikr
