/*
 * Writes to a descriptor that may be non-blocking, and takes a terminal into raw mode and back.
 * WriteSome writes until the descriptor would block and WaitForRoom sleeps until it has room;
 * WriteAll alternates the two. RawMode saves the settings in Enter, and both Enforce and Leave
 * work from that copy.
 */
#include "services/console/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace drospikr {

namespace internal {

WriteStep WriteSome(int fd, std::string_view& data) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return WriteStep::kWait;
    if (n == 0) errno = 0;  // no progress at all, and no error to say
    if (n <= 0) return WriteStep::kFailed;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return WriteStep::kDone;
}

void WaitForRoom(int fd, int wakeFd, int ms) {
  pollfd p[2] = {{fd, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
  // Reports nothing back: after room, a wake-up, a timeout or an interruption alike, the caller
  // tries the write again and checks its own deadline.
  if (poll(p, wakeFd >= 0 ? 2 : 1, ms) > 0 && wakeFd >= 0 && (p[1].revents & POLLIN)) {
    DrainWakePipe(wakeFd);
  }
}

}  // namespace internal

void DrainWakePipe(int fd) {
  // Ends when a read finds nothing, so on a blocking descriptor it would hang after the last byte.
  char drain[64];
  while (read(fd, drain, sizeof drain) > 0) {
  }
}

bool WriteAll(int fd, std::string_view data) {
  return WriteAll(fd, data, -1, [] { return false; });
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
  if (active_) return fd_ >= 0;
  return Enforce();
}

bool RawMode::Enforce() {
  if (fd_ < 0) return false;
  // Starts from the saved settings, not the current ones, so changes made by others meanwhile do
  // not get in.
  termios t = saved_;
  t.c_iflag &=
      ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON | IXOFF);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_cflag |= CS8;
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  // A read returns as soon as one byte is there, with no timer.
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
  // tcsetattr is async-signal-safe, so this may run from a signal handler. A failure may pass
  // (no memory for a moment): the settings are worth a few more tries.
  for (int tries = 0; tcsetattr(fd_, TCSANOW, &saved_) != 0 && (errno == EINTR || tries < 3);) {
    // Interrupted calls are not counted; other errors allow three more tries, four calls in all.
    if (errno != EINTR) ++tries;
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
