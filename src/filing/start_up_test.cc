/*
 * Runs the StartUp statements without the filing loop and compares the whole screen, cell by cell,
 * with one built from a table of expected texts; then it checks the first values. The second test
 * puts a failing statement ahead of the same code to show that no handler is installed by then.
 */
#include "filing/start_up.h"

#include <gtest/gtest.h>

#include "filing_harness.h"
#include "services/error_codes.h"
#include "services/raised.h"
#include "temp_folder.h"
#include "test_support.h"

namespace drospikr {
namespace {

TEST(StartUp, WritesExactlyTheInstructionScreenThenGivesTheFirstValues) {
  TempFolder t;
  FilingHarness h(t.path());
  Program p;
  AddStartUp(p, h.filing());
  // StartUp ends in a jump to LoopTop, so that point has to exist here.
  p.Label(Point::LoopTop);  // stop where the filing loop would begin
  p.End();
  EXPECT_EQ(h.Run(p, Point::StartUp), 0);

  // Rows and columns count from 1 as on the screen, leaving index 0 unused; the strings themselves
  // count from 0, hence the column - 1 below.
  std::string expected[kRows + 1];
  int colour[kRows + 1][kColumns + 1];
  for (int r = 1; r <= kRows; ++r) {
    expected[r] = std::string(kColumns, ' ');
    for (int c = 1; c <= kColumns; ++c) colour[r][c] = 7;
  }
  for (const ScreenText& x : kInstructionScreen) {
    std::string text = x.text;
    // A text may fill its row up to column 80 but not pass it, which also keeps the colour loop
    // inside its array.
    ASSERT_LE(x.column - 1 + text.size(), 80u) << x.text;
    expected[x.row].replace(x.column - 1, text.size(), text);
    for (size_t i = 0; i < text.size(); ++i) colour[x.row][x.column + i] = x.colour;
  }
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      const Cell& cell = h.screen().At(r, c);
      // The cast keeps a character above 127 from comparing as a negative number where char is
      // signed.
      ASSERT_EQ(cell.character, static_cast<uint8_t>(expected[r][c - 1])) << r << "," << c;
      ASSERT_EQ(cell.attribute, colour[r][c]) << r << "," << c;  // on black, no blink
    }
  }

  const FilingState& s = h.state();
  EXPECT_EQ(h.trap().handler, ProgramPoint(Point::ErrorTrap));
  EXPECT_EQ(s.nextOrdinal, 1);
  EXPECT_EQ(s.probingDestination, 0);
  EXPECT_EQ(s.wrapped, 0);
  EXPECT_EQ(s.atCapacity, 0);
  EXPECT_EQ(s.picsPrefix, "pics\\");
  EXPECT_EQ(s.fileName, "shot001.bmp");
  EXPECT_EQ(s.dirName, "001\\");
  EXPECT_EQ(s.checkpoint, 1);
  // StartUp gives this no value, so it must still be empty.
  EXPECT_EQ(s.targetPath, "");
}

TEST(StartUp, AScreenErrorBeforeTheTrapIsInstalledIsNotTrapped) {
  TempFolder t;
  FilingHarness h(t.path());
  Program p;
  p.Label(TestPoint::Test);  // a failing screen statement first, then the real start
  p.Add([] { return Status::Raise(kIllegalFunctionCall); });
  AddStartUp(p, h.filing());
  p.Label(Point::LoopTop);
  p.End();
  // Had the error not ended the run, control would have gone on into StartUp and installed the
  // handler.
  EXPECT_EQ(h.Run(p, TestPoint::Test), 1);
  EXPECT_FALSE(h.trap().handler.has_value());
}

}  // namespace
}  // namespace drospikr
