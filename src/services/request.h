// What the console asks of the program between two statements: nothing, a break, or the end.
//
// The console makes them (from the break key, a terminating signal, a terminal that went
// away) and the trap layer acts on them; both speak this one type.
#ifndef DROSPIKR_SERVICES_REQUEST_H_
#define DROSPIKR_SERVICES_REQUEST_H_

#include <atomic>
#include <cstdint>

namespace drospikr {

// The word that tells whether any request may be pending: the console sets it (from its
// keyboard, its clock and its signal handlers) and the trap layer reads it before every
// statement, with one load.
class PendingWord {
 public:
  bool any() const { return bits_.load(std::memory_order_relaxed) != 0; }

 protected:
  std::atomic<uint32_t> bits_{0};
  static_assert(std::atomic<uint32_t>::is_always_lock_free);
};

struct Request {
  enum Kind {
    kNone,
    kBreak,  // the break stop
    kEnd,    // the terminal went away: the run ends with status 1, no prompt waiting
  };
  Kind kind = kNone;
  int signal = 0;  // kBreak: the signal that asked for it; 0 for the break key
  bool operator==(const Request&) const = default;
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_REQUEST_H_
