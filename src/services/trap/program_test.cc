#include "services/trap/program.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <type_traits>

#include "services/error_codes.h"

namespace drospikr {
namespace {

enum class P { Start, Twice, Missing, Sub };

}  // namespace
template <>
struct IsProgramPoints<P> : std::true_type {};
namespace {

// An enumeration that has not said it holds program points.
enum class NotPoints { First };
enum Plain { kFirst };

// Only an enumeration of points stands where a point belongs; an error code does not compile.
static_assert(std::is_convertible_v<P, ProgramPoint>);
static_assert(!std::is_convertible_v<ErrorCode, ProgramPoint>);
static_assert(!std::is_constructible_v<ProgramPoint, ErrorCode>);
static_assert(!std::is_constructible_v<ProgramPoint, NotPoints>);
static_assert(!std::is_constructible_v<ProgramPoint, Plain>);
static_assert(!std::is_constructible_v<ProgramPoint, int>);

TEST(Program, APointDefinedTwiceIsRefused) {
  Program p;
  p.Label(P::Twice);
  p.End();
  EXPECT_THROW(p.Label(P::Twice), std::logic_error);
  // Two points on one statement are fine.
  Program q;
  q.Label(P::Start);
  q.Label(P::Sub);
  q.End();
  EXPECT_NO_THROW(q.Check());
  EXPECT_EQ(q.IndexOf(P::Start), q.IndexOf(P::Sub));
}

TEST(Program, EveryPointAFlowNamesMustBeDefined) {
  struct Case {
    const char* what;
    void (*add)(Program&);
  } cases[] = {
      {"jump", [](Program& p) { p.Jump(P::Missing); }},
      {"conditional jump", [](Program& p) { p.JumpIf([] { return false; }, P::Missing); }},
      {"if block", [](Program& p) { p.If([] { return true; }, P::Missing); }},
      {"call", [](Program& p) { p.Call(P::Missing); }},
      {"resume", [](Program& p) { p.Resume(P::Missing); }},
  };
  for (const Case& c : cases) {
    Program p;
    p.Label(P::Start);
    c.add(p);
    p.End();
    EXPECT_THROW(p.Check(), std::logic_error) << c.what;
    p.Label(P::Missing);
    p.End();
    EXPECT_NO_THROW(p.Check()) << c.what;
  }
}

}  // namespace
}  // namespace drospikr
