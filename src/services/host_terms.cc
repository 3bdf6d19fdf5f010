/*
 * Words a stop and turns it into an exit status by the host's convention, chosen by one
 * compile-time constant so that both branches compile everywhere.
 */
#include "services/host_terms.h"

namespace drospikr {

namespace {

#if defined(_WIN32)
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif
// STATUS_CONTROL_C_EXIT, as an exit status.
constexpr int kControlCExit = static_cast<int>(0xC000013Au);

}  // namespace

std::string StoppedBy(int signal) {
  if (kWindows) {
    if (signal == kInterruptSignal) return "Ctrl+C";
    if (signal == kBreakSignal) return "Ctrl+Break";
    if (signal == kHangUpSignal) return "the console closing";
  }
  return "signal " + std::to_string(signal);
}

int StoppedStatus(int signal) { return kWindows ? kControlCExit : 128 + signal; }

// Signals count from 1, so the lowest such status is 129; 128 itself is none.
bool IsStoppedStatus(int status) { return kWindows ? status == kControlCExit : status > 128; }

}  // namespace drospikr
