// The keyboard: the keys the terminal sent, queued for PollKey, and the requests among them.
//
// Read on the program's own thread, without waiting, whenever the console asks (at each tick
// of the screen's clock and while it waits): every byte goes through one KeyDecoder, and each
// key is queued or taken as a request as RouteKey says. Each key counts as a key-down. A terminal
// that ends or fails is recorded as gone. Nothing here draws, waits or decides.
#ifndef DROSPIKR_SERVICES_CONSOLE_KEYBOARD_H_
#define DROSPIKR_SERVICES_CONSOLE_KEYBOARD_H_

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "services/console/key_decoder.h"
#include "services/console/requests.h"
#include "services/monotonic_clock.h"

namespace drospikr {

class Keyboard {
 public:
  // A lone ESC is the Escape key once this long passes without another byte.
  static constexpr int kEscapeWaitMs = 50;

  explicit Keyboard(Requests& requests) : requests_(requests) {}

  // Reads keys from `fd`, a terminal in raw mode (-1: none).
  void Attach(int fd) { fd_ = fd; }
  int fd() const { return gone_ ? -1 : fd_; }
  // Why the terminal's input ended, once it has: the errno of the read that failed, 0 for its
  // end of file.
  int goneError() const { return goneError_; }

  // Takes what the terminal has sent so far, without waiting, and ends an unfinished sequence
  // that has waited long enough. `readable`: a poll just found the terminal readable.
  void Drain(bool readable = false);
  // Decodes bytes as if the terminal had sent them.
  void Feed(std::string_view bytes);
  // How long a wait may last before Drain must run again for a lone ESC; -1: no limit.
  int WaitLimitMs() const;

  // The oldest queued key, removed; empty when none waits.
  std::string Poll();
  bool empty() const { return queue_.empty(); }
  void DiscardAll() { queue_.clear(); }
  // Keys pressed so far, requests included.
  uint64_t keyDowns() const { return keyDowns_; }

  // While a reply to the cursor query is due, the reply is no key; it is kept here.
  void ExpectCursorReport() { decoder_.ExpectCursorReport(true); }
  std::optional<CursorPosition> cursorReport() const { return report_; }

 private:
  void Handle(const Key& key);

  Requests& requests_;
  int fd_ = -1;
  bool gone_ = false;
  int goneError_ = 0;
  KeyDecoder decoder_;
  std::deque<std::string> queue_;
  uint64_t keyDowns_ = 0;
  long lastByteMs_ = 0;
  std::optional<CursorPosition> report_;
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_CONSOLE_KEYBOARD_H_
