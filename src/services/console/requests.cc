/*
 * Keeps pending break, pause and signal requests as bits of one atomic word, so that concurrent
 * updates do not overwrite each other.
 */
#include "services/console/requests.h"

namespace drospikr {

void Requests::RecordBreakKey() {
  uint32_t old = bits_.load();
  for (;;) {
    // During a pause the break key only ends it.
    uint32_t next = (old & kPause) ? (old & ~kPause) : (old | kBreak);
    if (bits_.compare_exchange_weak(old, next)) return;
  }
}

void Requests::RecordSignal(int signal) {
  // Stored before the break bit is set, so whoever sees that bit finds the signal here.
  endingSignal_.store(signal);
  uint32_t number = static_cast<uint32_t>(signal & 0xFF) << kSignalShift;
  uint32_t old = bits_.load();
  while (!bits_.compare_exchange_weak(old, ((old & ~kPause) & ~kSignalMask) | kBreak | number)) {
  }
}

void Requests::RecordPauseKey() { bits_.fetch_or(kPause); }

bool Requests::EndPause() { return Take(kPause); }

// Gives the signal number, or 0 for a break by key alone, and clears both in one step.
std::optional<int> Requests::TakeBreak() {
  uint32_t old = bits_.load();
  while (old & kBreak) {
    if (bits_.compare_exchange_weak(old, old & ~(kBreak | kSignalMask))) {
      return static_cast<int>((old & kSignalMask) >> kSignalShift);
    }
  }
  return std::nullopt;
}

}  // namespace drospikr
