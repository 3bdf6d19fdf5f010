/*
 * Runs the two parts of the summary code on their own, with the state set by hand in place of a
 * filing run. One test checks the closing lines and exit status, the other what the "Please wait"
 * row gains as the file number rises.
 */
#include "filing/summary.h"

#include <gtest/gtest.h>

#include "fake_files.h"
#include "filing_harness.h"

namespace drospikr {
namespace {

TEST(Summary, TellsHowManyMovedAndOnlyTheEndOfTheBatchIsASuccess) {
  struct Case {
    float nextOrdinal, noMoreFiles, atCapacity;
    const char* moved;
    int status;
  } cases[] = {
      {1, 1, 0, "Moved 0 files.", 0},
      {37, 1, 0, "Moved 36 files.", 0},
      {5, 0, 0, "Moved 4 files.", 1},  // the unexpected error
      {2, 1, 1, "Moved 1 files.", 1},  // the capacity, written over by the end of the batch
  };
  for (const Case& c : cases) {
    FakeFiles files;
    FilingHarness h(files);
    Program p;
    AddSummary(p, h.filing());
    // Setting the state after the program is built works because the statements read it through a
    // reference when they run.
    h.state().nextOrdinal = c.nextOrdinal;
    h.state().noMoreFiles = c.noMoreFiles;
    h.state().atCapacity = c.atCapacity;
    EXPECT_EQ(h.Run(p, Point::Summary), c.status) << c.moved;
    // The texts "Moved" and "files." hold no spaces, so those around the number come from its
    // formatting: 37 gives 36 with a space on each side.
    EXPECT_EQ(h.Row(16), c.moved);
    EXPECT_EQ(h.screen().At(16, 1).attribute, 15);
    EXPECT_EQ(h.Row(19), "Press Any Key(tm) to continue.");
    EXPECT_EQ(h.screen().At(19, 1).attribute, 10);
    EXPECT_EQ(h.state().checkpoint, 7);
  }
}

TEST(Summary, TheDotsComeBeforeTheFifthAndTheTenthMoveOnly) {
  FakeFiles files;
  // One harness serves all twelve calls, so a dot once written stays on the row for the later
  // ones.
  FilingHarness h(files);
  Program p;
  AddSummary(p, h.filing());
  std::string dots;
  for (int next = 1; next <= 12; ++next) {
    h.state().nextOrdinal = static_cast<float>(next);
    h.Call(Point::ShowProgressDots);
    dots += std::to_string(next) + ":" + h.Row(12) + " ";
  }
  // The first dot stands at column 70, after 69 blanks, and the second right beside it at 71:
  // numbers 5 to 9 show one dot, 10 to 12 show two.
  EXPECT_EQ(dots, "1: 2: 3: 4: 5:" + std::string(69, ' ') + ". 6:" + std::string(69, ' ') +
                      ". 7:" + std::string(69, ' ') + ". 8:" + std::string(69, ' ') +
                      ". 9:" + std::string(69, ' ') + ". 10:" + std::string(69, ' ') +
                      ".. 11:" + std::string(69, ' ') + ".. 12:" + std::string(69, ' ') + ".. ");
}

}  // namespace
}  // namespace drospikr
