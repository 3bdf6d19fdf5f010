// The words a host has for what the program meets outside its screen: the name of the window
// it runs in, and how a run that a signal stopped is told and ends. Windows has no signals:
// its console's events are caught as the signals they stand for (Ctrl+C as kInterruptSignal,
// Ctrl+Break as kBreakSignal, the console closing, a log-off or a shut-down as kHangUpSignal).
#ifndef DROSPIKR_SERVICES_HOST_TERMS_H_
#define DROSPIKR_SERVICES_HOST_TERMS_H_

#include <string>

namespace drospikr {

inline constexpr int kHangUpSignal = 1, kInterruptSignal = 2, kBreakSignal = 21;

// What the user calls the window the screen is drawn in.
#if defined(_WIN32)
inline constexpr char kScreenName[] = "console";
#else
inline constexpr char kScreenName[] = "terminal";
#endif

// What stopped the run, after "stopped by": "signal 15" on Unix; on Windows "Ctrl+C",
// "Ctrl+Break" and "the console closing" (else "signal N").
std::string StoppedBy(int signal);
// The exit status of a run that `signal` stopped: 128 + N, as a Unix shell reports it; on
// Windows STATUS_CONTROL_C_EXIT (0xC000013A), with which every console program stopped so
// ends.
int StoppedStatus(int signal);
// True when `status` is one StoppedStatus gives.
bool IsStoppedStatus(int status);

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_HOST_TERMS_H_
