#include "services/console/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <regex>

namespace drospikr {

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, 100);
        continue;
      }
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool RawMode::Enter(int fd) {
  if (fd_ >= 0) return true;
  termios t;
  if (tcgetattr(fd, &t) != 0) return false;
  saved_ = t;
  t.c_iflag &=
      ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON | IXOFF);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_cflag |= CS8;
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &t) != 0) return false;
  fd_ = fd;
  return true;
}

void RawMode::Leave() {
  if (fd_ < 0) return;
  // tcsetattr is async-signal-safe, so this may run from a signal handler.
  while (tcsetattr(fd_, TCSANOW, &saved_) != 0 && errno == EINTR) {
  }
  fd_ = -1;
}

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

void TerminalSize(int fd, int& rows, int& columns) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows = ws.ws_row;
    columns = ws.ws_col;
  } else {
    rows = 24;
    columns = 80;
  }
}

namespace {
long NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}
}  // namespace

bool QueryCursorPosition(int inFd, int outFd, int timeoutMs, int& row, int& column,
                         std::string& typedAhead) {
  row = column = 1;
  if (!WriteAll(outFd, "\x1b[6n")) return false;
  static const std::regex kReport("\x1b\\[([0-9]+);([0-9]+)R");
  std::string got;
  long deadline = NowMs() + timeoutMs;
  for (;;) {
    std::smatch m;
    if (std::regex_search(got, m, kReport)) {
      row = std::stoi(m[1].str());
      column = std::stoi(m[2].str());
      typedAhead += m.prefix().str();
      typedAhead += m.suffix().str();
      return true;
    }
    long left = deadline - NowMs();
    if (left <= 0) break;
    pollfd p{inFd, POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[256];
    ssize_t n = read(inFd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  typedAhead += got;
  return false;
}

}  // namespace drospikr
