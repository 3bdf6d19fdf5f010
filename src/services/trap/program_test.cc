#include "services/trap/program.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace drospikr {
namespace {

enum class P { Start, Twice, Missing, Sub };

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
