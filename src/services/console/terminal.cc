#include "services/console/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace drospikr {

namespace {
constexpr int kMostWaitMs = 2000;  // in all, for a descriptor that would block
}

bool WriteAll(int fd, std::string_view data) {
  int waited = 0;
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN && waited < kMostWaitMs) {
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, 100);
        waited += 100;
        continue;
      }
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool RawMode::Enter(int fd) {
  if (active_) return true;
  termios t;
  if (tcgetattr(fd, &t) != 0) return false;
  saved_ = t;
  fd_ = fd;
  return Reenter();
}

bool RawMode::Reenter() {
  if (fd_ < 0) return false;
  if (active_) return true;
  termios t = saved_;
  t.c_iflag &=
      ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON | IXOFF);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_cflag |= CS8;
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  int result;
  do {
    result = tcsetattr(fd_, TCSANOW, &t);
  } while (result != 0 && errno == EINTR);
  active_ = result == 0;
  return active_;
}

void RawMode::Leave() {
  if (!active_) return;
  // tcsetattr is async-signal-safe, so this may run from a signal handler.
  while (tcsetattr(fd_, TCSANOW, &saved_) != 0 && errno == EINTR) {
  }
  active_ = false;
}

void TerminalSize(int fd, int& rows, int& columns) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) == 0) {
    rows = ws.ws_row;
    columns = ws.ws_col;
  } else {
    rows = columns = 0;
  }
}

}  // namespace drospikr
