// Where Wine's console on a terminal differs from the Windows console the Windows program is
// made for. That program is tested here under Wine (DROSPIKR_RUNNER names it), run as a Windows
// console runs it: the terminal keeps no signal or flow-control keys (Ctrl+\, Ctrl+S and Ctrl+C
// reach the console as keys), and keys typed ahead are written into the console's input buffer.
// A check that meets one of these differences is not made there, and the test says which in its
// output; a test that cannot be made there is left out of scripts/test-windows. This is the one
// list of them.
#ifndef DROSPIKR_TESTS_E2E_WINE_H_
#define DROSPIKR_TESTS_E2E_WINE_H_

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "e2e/emulated_terminal.h"

namespace drospikr::e2e {

enum class WineDifference {
  kBlackBackground,
  kShellLines,
  kClosedTerminal,
  kSignals,
  kCtrlBreakEvent,
  kTypedCtrlC,
  kSystemMessages,
  kDanglingLinks,
  kStartFailure,
};

struct WineNote {
  WineDifference which;
  const char* what;
};

inline constexpr WineNote kWineDifferences[] = {
    {WineDifference::kBlackBackground,
     "Wine draws the black background (colour 0) as the terminal's default background"},
    {WineDifference::kShellLines,
     "Wine's console starts as an empty buffer laid over the terminal, its cursor at the top "
     "left: what the terminal showed before is drawn over, not kept above the screen"},
    {WineDifference::kClosedTerminal,
     "a closed terminal is SIGHUP to Wine, which ends it: the console's close event never "
     "reaches the program"},
    {WineDifference::kCtrlBreakEvent,
     "Wine cannot send the console's Ctrl+Break event (GenerateConsoleCtrlEvent fails with "
     "error 6, ERROR_INVALID_HANDLE): the break by that event is not tested there; Ctrl+\\ "
     "typed, the same break, is"},
    {WineDifference::kTypedCtrlC,
     "Wine's console on a terminal drops a typed 0x03: a Ctrl+C key is written into the "
     "console's input buffer as a key record instead (EmulatedTerminal::SendKeyRecords), as "
     "Windows gives it"},
    {WineDifference::kSystemMessages,
     "Wine's texts of the Windows errors are its own (\"File not found\" for Windows' \"The "
     "system cannot find the file specified.\"): only the line up to the text is checked"},
    {WineDifference::kDanglingLinks,
     "a Unix symbolic link that leads nowhere is no file to Wine, where Windows has no such "
     "link: a fixture made of one is not run there"},
    {WineDifference::kStartFailure,
     "Wine now and then cannot start a process at all: it finds its fixed address for the "
     "shared user data taken (\"failed to map the shared user data: c0000018\", "
     "STATUS_CONFLICTING_ADDRESSES) and ends it with status 1 before any of the program runs, "
     "the console left blank and, with WINEDEBUG=-all, nothing said (about one run in 2,000 on "
     "a loaded machine). Runs under Wine show Wine's errors of its address space (err+virtual, "
     "WineDebugSetting), and a run that ends so is made again (WineFailedToStart)"},
    {WineDifference::kSignals,
     "Unix signals go to Wine, not to the program: SIGTERM, SIGINT and the job-control signals "
     "end or stop Wine itself"},
};

inline bool UnderWine() {
  return std::string_view(ProgramRunner()).find("wine") != std::string_view::npos;
}

inline const char* WineDifferenceText(WineDifference which) {
  for (const WineNote& note : kWineDifferences) {
    if (note.which == which) return note.what;
  }
  return "";
}

// WINEDEBUG for a run under Wine: `given` (the setting of the tests, if any) with Wine's errors
// of its address space shown, so that a start that failed says so.
inline std::string WineDebugSetting(const char* given) {
  return given && *given ? std::string(given) + ",err+virtual" : "err+virtual";
}

// True when `errors`, what a run under Wine wrote on standard error, say that Wine could not
// start a process of the run at all: nothing of the program ran, and the run is made again.
inline bool WineFailedToStart(std::string_view errors) {
  return errors.find("wine: failed to map the shared user data") != std::string_view::npos;
}

// Whether the run in `folder` that ended with `status` and `errors` is to be started again:
// under Wine, when Wine could not start it and it was started again fewer than twice so far
// (`startsAgain`, counted here). Says so on the tests' standard error.
inline bool StartAgainAfterWine(int status, std::string_view errors, const std::string& folder,
                                int& startsAgain) {
  if (!UnderWine() || status == 0 || startsAgain >= 2 || !WineFailedToStart(errors)) {
    return false;
  }
  ++startsAgain;
  std::fprintf(stderr, "under Wine the run in %s could not start, and was started again: %.*s",
               folder.c_str(), static_cast<int>(errors.size()), errors.data());
  return true;
}

// True where the check can be made: everywhere but under Wine, where it says why it is not.
inline bool CheckedHere(WineDifference which) {
  if (!UnderWine()) return true;
  std::printf("not checked under Wine: %s\n", WineDifferenceText(which));
  return false;
}

}  // namespace drospikr::e2e

#define SKIP_UNDER_WINE(which)                                                              \
  do {                                                                                      \
    if (::drospikr::e2e::UnderWine()) {                                                     \
      GTEST_SKIP() << "skipped under Wine: " << ::drospikr::e2e::WineDifferenceText(which); \
    }                                                                                       \
  } while (false)

#endif  // DROSPIKR_TESTS_E2E_WINE_H_
