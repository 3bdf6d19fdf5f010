/*
 * Checks RouteKey against a real Requests object: whether the key is to be queued, and whether a
 * pause or a break is left standing afterwards. RouteKey takes the queue's length as a plain
 * number, so a full queue needs no keys in it.
 */
#include "services/console/key_routing.h"

#include <gtest/gtest.h>

#include <string>

namespace drospikr {
namespace {

Key Text(std::string text) { return Key{Key::kText, std::move(text), {}}; }

TEST(RouteKey, RequestsAreTakenOutAPauseEndsOnAnyKeyButInsertAndTheQueueIsBounded) {
  // Built from single chars because a plain literal would end at its leading zero.
  const std::string kInsert{'\0', 82}, kDelete{'\0', 83}, kUp{'\0', 72};
  struct Case {
    const char* what;
    bool pausedBefore;
    Key key;
    // With 1023 keys waiting there is room for one more; with 1024 the key is refused. A pause is
    // looked at before the room, so a key that finds the queue full still ends it.
    size_t queued;
    bool queue;
    bool pausedAfter;
    bool breakAfter;
  } cases[] = {
      {"a letter", false, Text("a"), 0, true, false, false},
      {"an extended key", false, Text(kUp), 0, true, false, false},
      {"a letter ends a pause and is used up", true, Text("x"), 0, false, false, false},
      {"an extended key ends a pause", true, Text(kDelete), 0, false, false, false},
      {"Ctrl+C ends a pause", true, Text("\x03"), 0, false, false, false},
      {"Insert ends no pause and is queued", true, Text(kInsert), 0, true, true, false},
      {"Insert without a pause", false, Text(kInsert), 0, true, false, false},
      {"the break key", false, Key{Key::kBreakRequest, "", {}}, 0, false, false, true},
      {"the break key during a pause only ends it", true, Key{Key::kBreakRequest, "", {}}, 0, false,
       false, false},
      {"the pause key", false, Key{Key::kPauseRequest, "", {}}, 0, false, true, false},
      {"the pause key during a pause", true, Key{Key::kPauseRequest, "", {}}, 0, false, true,
       false},
      {"a cursor report is no key", true, Key{Key::kCursorReport, "", {3, 4}}, 0, false, true,
       false},
      {"the last room in the queue", false, Text("a"), kMostQueued - 1, true, false, false},
      {"a full queue drops the key", false, Text("a"), kMostQueued, false, false, false},
      {"a full queue: the pause still ends", true, Text("a"), kMostQueued, false, false, false},
  };
  for (const Case& c : cases) {
    Requests requests;
    // The pause is begun through the same call that RouteKey makes for the pause key.
    if (c.pausedBefore) requests.RecordPauseKey();
    // Has to run before the two checks below, which read what it recorded.
    EXPECT_EQ(RouteKey(c.key, requests, c.queued), c.queue) << c.what;
    EXPECT_EQ(requests.paused(), c.pausedAfter) << c.what;
    EXPECT_EQ(requests.breakPending(), c.breakAfter) << c.what;
  }
}

}  // namespace
}  // namespace drospikr
