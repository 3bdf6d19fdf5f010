// The terminal's own services: raw mode, complete writes and its size.
//
// RawMode saves the settings before it changes anything and puts them back when left, once,
// however the program ends. Nothing here knows about keys, the screen or the program.
#ifndef DROSPIKR_SERVICES_CONSOLE_TERMINAL_H_
#define DROSPIKR_SERVICES_CONSOLE_TERMINAL_H_

#include <termios.h>

#include <string_view>

namespace drospikr {

// Writes all of `data`, going on after interruptions and short writes, and waiting a bounded
// time (about two seconds in all) when the descriptor would block. False when the write failed
// or could not finish: the terminal is gone, or as good as gone.
bool WriteAll(int fd, std::string_view data);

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

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_CONSOLE_TERMINAL_H_
