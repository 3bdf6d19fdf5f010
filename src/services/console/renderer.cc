#include "services/console/renderer.h"

#include <algorithm>
#include <cstring>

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
  std::memcpy(shown_.data(), screen.Row(1), sizeof shown_);
  valid_ = true;
}

void Renderer::Invalidate() {
  valid_ = false;
  attribute_ = -1;
  row_ = column_ = -1;
}

namespace {

// Writes `n` (0 or more) in decimal at `at`; returns where it ended.
char* PutNumber(int n, char* at) {
  char digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (count > 0) *at++ = digits[--count];
  return at;
}

}  // namespace

void Renderer::MoveTo(int row, int column, std::string& out) {
  if (row == row_ && column == column_) return;
  char bytes[24];
  char* at = bytes;
  *at++ = '\x1b';
  *at++ = '[';
  at = PutNumber(row, at);
  *at++ = ';';
  at = PutNumber(column, at);
  *at++ = 'H';
  out.append(bytes, static_cast<size_t>(at - bytes));
  row_ = row;
  column_ = column;
}

void Renderer::DrawChanges(const Screen& screen, int row, std::string& out) {
  if (row > rows_) return;  // it does not fit: not shown, not known
  const int columns = std::min(columns_, kColumns);
  const Cell* cells = screen.Row(row);
  Cell* shown = &shown_[Screen::Index(row, 1)];
  for (int column = 0; column < columns;) {
    if (shown[column] == cells[column]) {
      ++column;
      continue;
    }
    // A run of changed cells: one move, then its cells.
    int end = column + 1;
    while (end < columns && !(shown[end] == cells[end])) ++end;
    DrawRun(row, column, cells + column, end - column, out);
    std::memcpy(shown + column, cells + column, static_cast<size_t>(end - column) * sizeof(Cell));
    column = end;
  }
}

void Renderer::DrawRun(int row, int column, const Cell* cells, int count, std::string& out) {
  MoveTo(row, column + 1, out);
  char bytes[kColumns * kMostCellBytes];
  char* at = bytes;
  // The colour sent last, kept in a local: the bytes written could otherwise be the member.
  int attribute = attribute_;
  for (int i = 0; i < count;) {
    if (cells[i].attribute != attribute) {
      attribute = cells[i].attribute;
      at = PutColours(attribute, at);
    }
    // The cells that share that colour, in one plain loop.
    int end = i + 1;
    while (end < count && cells[end].attribute == attribute) ++end;
    for (int j = i; j < end; ++j) *at++ = Shown(cells[j].character);
    i = end;
  }
  out.append(bytes, static_cast<size_t>(at - bytes));
  // After the last column the terminal's cursor waits to wrap: its place is unknown.
  column_ += count;
  if (column_ > columns_) row_ = column_ = -1;
}

char* Renderer::PutColours(int attribute, char* at) {
  int foreground = SgrForeground(attribute & 15);
  int background = SgrForeground((attribute >> 4) & 7) + 10;  // always set
  *at++ = '\x1b';
  *at++ = '[';
  *at++ = '0';
  *at++ = ';';
  *at++ = static_cast<char>('0' + foreground / 10);
  *at++ = static_cast<char>('0' + foreground % 10);
  *at++ = ';';
  *at++ = static_cast<char>('0' + background / 10);
  *at++ = static_cast<char>('0' + background % 10);
  if (attribute & 0x80) {
    *at++ = ';';
    *at++ = '5';
  }
  *at++ = 'm';
  attribute_ = attribute;
  return at;
}

void Renderer::DrawAll(const Screen& screen, std::string& out) {
  int rows = std::min(rows_, kRows), columns = std::min(columns_, kColumns);
  // A cell a byte, and a move and a colour or two a row: room for it all at once.
  out.reserve(out.size() + static_cast<size_t>(rows) * static_cast<size_t>(columns + 32));
  for (int row = 1; row <= rows; ++row) {
    DrawRun(row, 0, screen.Row(row), columns, out);
    std::memcpy(&shown_[Screen::Index(row, 1)], screen.Row(row),
                static_cast<size_t>(columns) * sizeof(Cell));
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
  // Row by row, from the top: the fewest cursor moves, whatever order the changes came in.
  const uint32_t changed = screen.changedRows();
  for (int row = 1; row <= kRows; ++row) {
    if (changed & (1u << (row - 1))) DrawChanges(screen, row, out);
  }
}

void Renderer::Redraw(const Screen& screen, std::string& out) {
  // The first row erased alone, then the rest: a clear from the top-left corner (ED 2, or ED 0
  // there) is what GNU screen copies into its scrollback, a blank page of it.
  out += "\x1b[0m\x1b[H\x1b[2K\x1b[2;1H\x1b[J";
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
    out += "\x1b[J";  // the rows below, in the terminal's own colours: no black on a light theme
  }
  out += "\x1b[?25h";
  attribute_ = -1;
  row_ = column_ = -1;
  cursorHidden_ = false;
}

}  // namespace drospikr
