/*
 * Checks that installing a handler replaces the earlier one and leaves the code, the line and the
 * busy flag alone.
 */
#include "services/trap/trap_state.h"

#include <gtest/gtest.h>

namespace drospikr {
namespace {

enum class Point { First, Second };

}  // namespace
template <>
struct IsProgramPoints<Point> : std::true_type {};
namespace {

TEST(TrapState, InstallTrapTwiceKeepsTheSecondAndChangesNothingElse) {
  TrapState trap;
  // The code and the flag start away from their defaults, so a reset would show.
  trap.lastCode = 53;
  trap.inHandler = true;
  InstallTrap(trap, Point::First);
  InstallTrap(trap, Point::Second);
  EXPECT_EQ(trap.handler, ProgramPoint(Point::Second));
  EXPECT_EQ(ErrCode(trap), 53);
  EXPECT_TRUE(trap.inHandler);
  EXPECT_EQ(ErrLine(trap), 0);
}

}  // namespace
}  // namespace drospikr
