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
