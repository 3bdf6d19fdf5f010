#include "services/console/renderer.h"

#include <algorithm>
#include <vector>

namespace drospikr {

int SgrForeground(int pcColour) {
  // PC colours are ordered blue-green-red, SGR's red-green-blue.
  static const int kSgr[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  return kSgr[pcColour & 15];
}

void Renderer::SetSize(int rows, int columns) {
  if (rows <= 0 || columns <= 0) rows = kRows, columns = kColumns;
  rows_ = rows;
  columns_ = columns;
}

void Renderer::Assume(const Screen& screen) {
  for (int i = 0; i < kCells; ++i) shown_[i] = screen.At(i / kColumns + 1, i % kColumns + 1);
  valid_ = true;
}

void Renderer::Invalidate() {
  valid_ = false;
  attribute_ = -1;
  row_ = column_ = -1;
}

void Renderer::MoveTo(int row, int column, std::string& out) {
  if (row == row_ && column == column_) return;
  out += "\x1b[";
  out += std::to_string(row);
  out += ';';
  out += std::to_string(column);
  out += 'H';
  row_ = row;
  column_ = column;
}

void Renderer::Draw(const Screen& screen, int index, std::string& out) {
  int row = index / kColumns + 1, column = index % kColumns + 1;
  if (row > rows_ || column > columns_) return;  // it does not fit: not shown, not known
  const Cell& cell = screen.At(row, column);
  Cell& shown = shown_[index];
  if (valid_ && shown == cell) return;
  MoveTo(row, column, out);
  char bytes[kMostCellBytes];
  out.append(bytes, static_cast<size_t>(Put(cell, bytes) - bytes));
  shown = cell;
  // After the last column the terminal's cursor waits to wrap: its place is unknown.
  if (++column_ > columns_) row_ = column_ = -1;
}

inline char* Renderer::Put(Cell cell, char* at) {
  if (cell.attribute != attribute_) {
    int a = cell.attribute;
    int foreground = SgrForeground(a & 15);
    int background = SgrForeground((a >> 4) & 7) + 10;  // always set
    *at++ = '\x1b';
    *at++ = '[';
    *at++ = '0';
    *at++ = ';';
    *at++ = static_cast<char>('0' + foreground / 10);
    *at++ = static_cast<char>('0' + foreground % 10);
    *at++ = ';';
    *at++ = static_cast<char>('0' + background / 10);
    *at++ = static_cast<char>('0' + background % 10);
    if (a & 0x80) {
      *at++ = ';';
      *at++ = '5';
    }
    *at++ = 'm';
    attribute_ = a;
  }
  *at++ = Shown(cell.character);
  return at;
}

void Renderer::DrawAll(const Screen& screen, std::string& out) {
  int rows = std::min(rows_, kRows), columns = std::min(columns_, kColumns);
  char line[kColumns * kMostCellBytes];
  for (int row = 1; row <= rows; ++row) {
    MoveTo(row, 1, out);
    const size_t first = Screen::Index(row, 1);
    char* at = line;
    for (int column = 0; column < columns; ++column) {
      const Cell& cell = screen.At(row, column + 1);
      at = Put(cell, at);
      shown_[first + static_cast<size_t>(column)] = cell;
    }
    out.append(line, static_cast<size_t>(at - line));
    column_ += columns;
    if (column_ > columns_) row_ = column_ = -1;
  }
}

void Renderer::Present(const Screen& screen, std::string& out) {
  if (screen.state().cursorHidden && !cursorHidden_) {
    out += "\x1b[?25l";
    cursorHidden_ = true;
  }
  if (!valid_) {
    DrawAll(screen, out);
    valid_ = true;
    return;
  }
  // Row by row: the fewest cursor moves. Many changes (a cleared screen) are taken in cell
  // order from the screen's marks; a few are sorted.
  const std::vector<uint16_t>& changes = screen.changes();
  if (changes.size() > kCells / 16) {
    for (int i = 0; i < kCells; ++i) {
      if (screen.Changed(i)) Draw(screen, i, out);
    }
    return;
  }
  order_.assign(changes.begin(), changes.end());
  std::sort(order_.begin(), order_.end());
  for (uint16_t index : order_) Draw(screen, index, out);
}

void Renderer::Redraw(const Screen& screen, std::string& out) {
  out += "\x1b[0m\x1b[H\x1b[2J";
  Invalidate();
  Present(screen, out);
}

void Renderer::ScrollOut(int lines, std::string& out) {
  row_ = -1;
  MoveTo(rows_, 1, out);
  out.append(static_cast<size_t>(std::max(lines, 0)), '\n');
}

int Renderer::EndRow(const Screen& screen) {
  const ConsoleState& s = screen.state();
  return std::max(screen.LastRowInUse() + 1, s.cursorRow + (s.cursorColumn > 1 ? 1 : 0));
}

void Renderer::Leave(const Screen& screen, std::string& out) {
  int row = EndRow(screen);
  row_ = -1;
  out += "\x1b[0m";
  if (row > rows_) {
    MoveTo(rows_, 1, out);
    out += '\n';
  } else {
    MoveTo(row, 1, out);
  }
  out += "\x1b[?25h";
  attribute_ = -1;
  row_ = column_ = -1;
  cursorHidden_ = false;
}

}  // namespace drospikr
