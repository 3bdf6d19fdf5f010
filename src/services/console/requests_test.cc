/*
 * Drives the pending requests through sequences of records and takes and checks what each sequence
 * leaves behind. The key and signal sequences run from a table, each on a fresh object, and a
 * second test covers the requests taken once and the one that stays. No signal is raised: its
 * number is passed straight to the record call.
 */
#include "services/console/requests.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <functional>

namespace drospikr {
namespace {

TEST(Requests, BreakAndPauseFollowTheirRules) {
  struct Case {
    const char* what;
    std::function<void(Requests&)> events;
    bool paused;
    std::optional<int> breakTaken;
  } cases[] = {
      {"nothing", [](Requests&) {}, false, std::nullopt},
      {"the break key", [](Requests& r) { r.RecordBreakKey(); }, false, 0},
      {"the pause key", [](Requests& r) { r.RecordPauseKey(); }, true, std::nullopt},
      {"a second pause key does nothing",
       [](Requests& r) {
         r.RecordPauseKey();
         r.RecordPauseKey();
       },
       true, std::nullopt},
      {"during a pause the break key only ends it",
       [](Requests& r) {
         r.RecordPauseKey();
         r.RecordBreakKey();
       },
       false, std::nullopt},
      {"another key ends the pause",
       [](Requests& r) {
         r.RecordPauseKey();
         EXPECT_TRUE(r.EndPause());
         EXPECT_FALSE(r.EndPause());
       },
       false, std::nullopt},
      {"a signal breaks, even during a pause",
       [](Requests& r) {
         r.RecordPauseKey();
         r.RecordSignal(SIGTERM);
       },
       false, SIGTERM},
      {"a signal after the break key names itself",
       [](Requests& r) {
         r.RecordBreakKey();
         r.RecordSignal(SIGHUP);
       },
       false, SIGHUP},
  };
  // The pause is read first and any() last: once the break is taken, a pause is the one request
  // that a case may still hold.
  for (const Case& c : cases) {
    Requests r;
    c.events(r);
    EXPECT_EQ(r.paused(), c.paused) << c.what;
    EXPECT_EQ(r.TakeBreak(), c.breakTaken) << c.what;
    EXPECT_EQ(r.TakeBreak(), std::nullopt) << c.what;  // taken once
    EXPECT_EQ(r.any(), c.paused) << c.what;
  }
}

TEST(Requests, EachRecordIsTakenOnce) {
  Requests r;
  EXPECT_FALSE(r.any());
  r.RecordResize();
  r.RecordStop();
  r.RecordContinue();
  r.RecordTick();
  EXPECT_TRUE(r.any());
  // All four are recorded before the first take, so a take that cleared more than its own bit
  // would make a later one fail.
  for (auto take :
       {&Requests::TakeResize, &Requests::TakeStop, &Requests::TakeContinue, &Requests::TakeTick}) {
    EXPECT_TRUE((r.*take)());
    EXPECT_FALSE((r.*take)());
  }
  EXPECT_FALSE(r.any());
  // This one has no take, so it still counts as pending after it was read.
  r.RecordTerminalGone();
  EXPECT_TRUE(r.terminalGone());
  EXPECT_TRUE(r.any());
}

}  // namespace
}  // namespace drospikr
