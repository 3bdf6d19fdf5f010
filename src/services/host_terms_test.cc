/*
 * Checks the wording and exit status of stops against the conventions of the host the test is
 * built for, then that ordinary statuses are not taken for stops.
 */
#include "services/host_terms.h"

#include <gtest/gtest.h>

namespace drospikr {
namespace {

TEST(HostTerms, AStopIsToldAndEndsAsTheHostsOwnProgramsEnd) {
  struct Case {
    int signal;
    const char* told;
  } cases[] = {
#if defined(_WIN32)
    {kInterruptSignal, "Ctrl+C"},
    {kBreakSignal, "Ctrl+Break"},
    {kHangUpSignal, "the console closing"},
    {15, "signal 15"},
#else
    {kInterruptSignal, "signal 2"},
    {kHangUpSignal, "signal 1"},
    {15, "signal 15"},
#endif
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StoppedBy(c.signal), c.told) << c.signal;
#if defined(_WIN32)
    // As an int the status is negative, so it is compared unsigned.
    EXPECT_EQ(static_cast<unsigned>(StoppedStatus(c.signal)), 0xC000013Au) << c.signal;
#else
    EXPECT_EQ(StoppedStatus(c.signal), 128 + c.signal);
#endif
    EXPECT_TRUE(IsStoppedStatus(StoppedStatus(c.signal))) << c.signal;
  }
  // 127 lies just under the range that signals use on Unix.
  for (int ordinary : {0, 1, 2, 127}) EXPECT_FALSE(IsStoppedStatus(ordinary)) << ordinary;
}

}  // namespace
}  // namespace drospikr
