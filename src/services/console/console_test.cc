#include "services/console/console.h"

#include <gtest/gtest.h>

namespace drospikr {
namespace {

TEST(Console, OnlyAWaitForTheUserRunsItsHook) {
  Console console;
  console.OpenModelOnly();
  int waits = 0;
  console.WhenWaitingForTheUser([&waits] { ++waits; });
  EXPECT_EQ(console.PollKey(), "");  // a key check waits for nobody
  EXPECT_EQ(waits, 0);
  console.WaitForKey();
  EXPECT_EQ(waits, 1);
  console.ReadKey();
  EXPECT_EQ(waits, 2);
}

}  // namespace
}  // namespace drospikr
