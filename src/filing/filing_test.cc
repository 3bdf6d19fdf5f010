#include <gtest/gtest.h>

#include "e2e/fixture.h"
#include "filing/start_up.h"
#include "filing_harness.h"
#include "services/raised.h"

namespace drospikr {
namespace {

using e2e::TempFolder;

struct Text {
  int row, column, colour;
  const char* text;
};

const Text kStartUpScreen[] = {
    {3, 1, 2, "Visit Fernwik Corporation @ www.fernwik.example"},
    {5, 1, 12, "This program requires 'pics'-folder to be in the same folder as this program."},
    {6, 1, 15, "Please note: This program doesn't move files that do not have a previous file."},
    {7, 14, 15, "For example: there's a file named shot003.bmp but no shot002.bmp."},
    {9, 1, 15, "If you feel this program is taking too long, move existing directories in pics\\"},
    {10, 1, 15, "to another location, because the number of directories is starting to get big."},
    {12, 1, 15, "Please wait, while Drossentar Pikra processes images to a new folder."},
    {23, 1, 15, "Drossentar belongs to its makers; this free helper files its screenshots."},
};

TEST(StartUp, WritesExactlyTheInstructionScreenThenGivesTheFirstValues) {
  TempFolder t;
  FilingHarness h(t.path());
  h.program().Label("LoopTop");  // stop where the filing loop would begin
  h.program().Add([] { return Flow::End(); });
  EXPECT_EQ(h.Run("StartUp"), 0);

  std::string expected[kRows + 1];
  int colour[kRows + 1][kColumns + 1];
  for (int r = 1; r <= kRows; ++r) {
    expected[r] = std::string(kColumns, ' ');
    for (int c = 1; c <= kColumns; ++c) colour[r][c] = 7;
  }
  for (const Text& x : kStartUpScreen) {
    std::string text = x.text;
    ASSERT_LE(x.column - 1 + text.size(), 80u) << x.text;
    expected[x.row].replace(x.column - 1, text.size(), text);
    for (size_t i = 0; i < text.size(); ++i) colour[x.row][x.column + i] = x.colour;
  }
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      const Cell& cell = h.screen().At(r, c);
      ASSERT_EQ(cell.character, static_cast<uint8_t>(expected[r][c - 1])) << r << "," << c;
      ASSERT_EQ(cell.attribute, colour[r][c]) << r << "," << c;  // on black, no blink
    }
  }
  EXPECT_EQ(std::string(kStartUpScreen[6].text).size(), 69u);

  const FilingState& s = h.state();
  EXPECT_EQ(h.trap().handler, "ErrorTrap");
  EXPECT_EQ(s.nextOrdinal, 1);
  EXPECT_EQ(s.probingDestination, 0);
  EXPECT_EQ(s.wrapped, 0);
  EXPECT_EQ(s.atCapacity, 0);
  EXPECT_EQ(s.picsPrefix, "pics\\");
  EXPECT_EQ(s.fileName, "shot001.bmp");
  EXPECT_EQ(s.dirName, "001\\");
  EXPECT_EQ(s.checkpoint, 1);
  EXPECT_EQ(s.targetPath, "");
}

TEST(StartUp, AScreenErrorBeforeTheTrapIsInstalledIsNotTrapped) {
  TempFolder t;
  FilingHarness h(t.path());
  h.program().Label("StartUp");  // a failing screen statement first, then the real start
  h.program().Add([] { throw RaisedError{5}; });
  EXPECT_EQ(h.Run("StartUp"), 1);
  EXPECT_TRUE(h.trap().handler.empty());
}

TEST(ErrorTrap, CapacityWhileTheTrapIsBusyAfter75RunsOutOfReturnPoints) {
  // Code 75 leaves the trap busy; when the loop then meets capacity on every pass, each pass
  // leaves the return point of an abandoned AdvanceDirectory call behind.
  TempFolder t;
  t.File("shot001.bmp");
  t.File("pics/999/shot001.bmp");
  FilingHarness h(t.path());
  h.program().Label("Test");
  h.program().Add([&] {
    InstallTrap(h.trap(), "ErrorTrap");
    FilingState& s = h.state();
    s.nextOrdinal = 1;
    s.picsPrefix = "pics\\";
    s.fileName = "shot001.bmp";
    s.dirName = "999\\";
  });
  h.program().Add([] { throw RaisedError{75}; });  // as a probe refused with 75 would
  EXPECT_EQ(h.Run("Test"), 1);

  EXPECT_EQ(h.Row(1), "[Programming helpers: 75 , 0 , 9 ,pics\\999\\shot001.bmp]");
  EXPECT_EQ(h.Row(17), "Congratulations! Another '100 times files moved' milestone completed.");
  bool reported = false;
  for (int r = 1; r <= kRows; ++r) {
    reported = reported || h.Row(r).rfind(
                               "Out of stack space in line No line number in module "
                               "DROSPIKR at address 1F2A:",
                               0) == 0;
  }
  EXPECT_TRUE(reported);
  EXPECT_EQ(h.state().atCapacity, 1);
  EXPECT_TRUE(t.Exists("shot001.bmp"));  // nothing was moved
}

}  // namespace
}  // namespace drospikr
