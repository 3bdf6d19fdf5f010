#include "services/console/keyboard.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "services/console/key_routing.h"

namespace drospikr {

namespace {
constexpr int kMostReadsPerDrain = 16;  // a flood of bytes cannot hold the program
}  // namespace

void Keyboard::Drain(bool readable) {
  bool any = false;
  for (int reads = 0; fd() >= 0 && reads < kMostReadsPerDrain;) {
    pollfd p{fd_, POLLIN, 0};
    if (readable) {
      p.revents = POLLIN;  // the caller's poll said so a moment ago
      readable = false;
    } else {
      int ready = poll(&p, 1, 0);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
    }
    char buffer[4096];
    ssize_t n = p.revents & POLLIN ? read(fd_, buffer, sizeof buffer) : 0;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      // End of file or an error: nothing more can come from this terminal.
      gone_ = true;
      goneError_ = n < 0 ? errno : 0;
      requests_.RecordTerminalGone();
      break;
    }
    Feed(std::string_view(buffer, static_cast<size_t>(n)));
    any = true;
    ++reads;
    // Less than a buffer full: the terminal had no more to give just now.
    if (static_cast<size_t>(n) < sizeof buffer) break;
  }
  if (!any && decoder_.pending() && MonotonicMs() - lastByteMs_ >= kEscapeWaitMs) {
    for (const Key& key : decoder_.Timeout()) Handle(key);
  }
}

void Keyboard::Feed(std::string_view bytes) {
  lastByteMs_ = MonotonicMs();
  for (const Key& key : decoder_.Feed(bytes)) Handle(key);
}

int Keyboard::WaitLimitMs() const {
  if (!decoder_.pending()) return -1;
  long left = kEscapeWaitMs - (MonotonicMs() - lastByteMs_);
  return left < 0 ? 0 : static_cast<int>(left);
}

void Keyboard::Handle(const Key& key) {
  if (key.kind == Key::kCursorReport) {
    report_ = key.position;
    return;
  }
  ++keyDowns_;
  if (RouteKey(key, requests_, queue_.size())) queue_.push_back(key.text);
}

std::string Keyboard::Poll() {
  if (queue_.empty()) return "";
  std::string key = std::move(queue_.front());
  queue_.pop_front();
  return key;
}

}  // namespace drospikr
