// The program's one clock: milliseconds that only go forward, for the bounds of its waits.
// Nothing the program decides about files rests on it.
#ifndef DROSPIKR_SERVICES_MONOTONIC_CLOCK_H_
#define DROSPIKR_SERVICES_MONOTONIC_CLOCK_H_

#include <chrono>

namespace drospikr {

inline long MonotonicMs() {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count());
}

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_MONOTONIC_CLOCK_H_
