// The calls on a terminal's descriptor that every part shares: raw mode, whole writes, size.
//
// RawMode saves the settings before it changes anything and puts them back when left, once,
// however the program ends. Nothing here knows about keys, the screen or the program.
#ifndef DROSPIKR_SERVICES_CONSOLE_TERMINAL_H_
#define DROSPIKR_SERVICES_CONSOLE_TERMINAL_H_

#include <termios.h>

#include <cerrno>
#include <string_view>

#include "services/monotonic_clock.h"

namespace drospikr {

// Writes all of `data`, going on after interruptions and short writes. A descriptor that would
// block is waited on for a bounded time (about two seconds in all), and not at all once
// `abandon` (when given) says so. False when the write failed, wrote nothing (a write of 0
// bytes is no progress), or could not finish: the terminal is gone, or as good as gone. errno
// then says why, 0 when the terminal took nothing.
bool WriteAll(int fd, std::string_view data);
// Reads a wake-up pipe's non-blocking reading end empty: the bytes only ever said "look".
void DrainWakePipe(int fd);
// The same, also woken by `wakeFd` (-1: none) while it waits for room, which it drains; it
// gives up as soon as `abandon` holds.
template <typename Abandon>
bool WriteAll(int fd, std::string_view data, int wakeFd, Abandon abandon);

class RawMode {
 public:
  RawMode() = default;
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;
  ~RawMode() { Leave(); }

  // No echo, no line editing, no signals or flow control from keys, no CR/LF translation.
  // The settings before are saved the first time. False, with nothing changed, when `fd` is
  // no terminal.
  bool Enter(int fd);
  // Raw again after Leave, on the same terminal, keeping the settings saved first.
  bool Reenter();
  // Raw again whatever this believes: after a stop that no handler saw, someone else (the
  // shell) may have put the terminal back to its own settings.
  bool Enforce();
  // Puts the saved settings back; safe to call again, and from a signal handler.
  void Leave();
  bool active() const { return active_; }
  int fd() const { return fd_; }
  const termios& saved() const { return saved_; }

 private:
  int fd_ = -1;
  bool active_ = false;
  termios saved_{};
};

// The terminal's size in rows and columns; 0 by 0 when it cannot be asked.
void TerminalSize(int fd, int& rows, int& columns);

namespace internal {
// Writes what can be written of `data` now, taking it off: done, waiting for room, or failed.
enum class WriteStep { kDone, kWait, kFailed };
WriteStep WriteSome(int fd, std::string_view& data);
// Waits up to `ms` for room on `fd` or a byte on `wakeFd`, draining the latter.
void WaitForRoom(int fd, int wakeFd, int ms);
inline constexpr long kMostWriteWaitMs = 2000;
}  // namespace internal

template <typename Abandon>
bool WriteAll(int fd, std::string_view data, int wakeFd, Abandon abandon) {
  long deadline = -1;
  for (;;) {
    switch (internal::WriteSome(fd, data)) {
      case internal::WriteStep::kDone:
        return true;
      case internal::WriteStep::kFailed:
        return false;
      case internal::WriteStep::kWait:
        break;
    }
    long now = MonotonicMs();
    if (deadline < 0) deadline = now + internal::kMostWriteWaitMs;
    if (abandon() || now >= deadline) {
      errno = 0;  // it took no output in all that time
      return false;
    }
    internal::WaitForRoom(fd, wakeFd, static_cast<int>(deadline - now));
  }
}

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_CONSOLE_TERMINAL_H_
