/*
 * Runs the two stepping routines over the numbers 1 to 999 and checks the names, counters,
 * checkpoints and milestone lines they leave. FilingHarness supplies the state, the screen and the
 * trap, and its Call runs a single routine; a new harness for each number keeps flags and screen
 * text from carrying over. TempFolder holds real files, so moves are confirmed by reading the
 * contents back. Further tests cover a rename that fails and names that are not made of digits.
 */
#include "filing/number_stepping.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "filing_harness.h"
#include "temp_folder.h"

namespace drospikr {
namespace {

// Pads to three digits with zeros: 7 gives "007".
std::string Digits(int n) {
  char d[8];
  std::snprintf(d, sizeof d, "%03d", n);
  return d;
}

// What rows 17 and 18 should hold after a sub-folder step onto `next`: the milestone lines in
// black for a units step, nothing for a tens carry, green onto a multiple of 100 or at 999.
struct Milestone {
  bool written;
  int colour;
};
// Takes the number before the step: 41 gives black lines, 49 none, 199 and 999 green. The colour
// in the middle case is not compared.
Milestone MilestoneFor(int before) {
  if (before % 10 != 9) return {true, 0};
  if (before % 100 != 99) return {false, 7};
  return {true, 2};
}

void ExpectMilestone(const FilingHarness& h, int before) {
  Milestone m = MilestoneFor(before);
  if (m.written) {
    EXPECT_EQ(h.Row(17), kMilestoneLine1) << before;
    EXPECT_EQ(h.Row(18), kMilestoneLine2) << before;
    // Row returns the text even when it is black on black, so the attribute is what tells a
    // blanked line from a visible one.
    EXPECT_EQ(h.screen().At(17, 1).attribute, m.colour) << before;
    // Column 15 is the last character of the second line, so the colour is seen to reach its end.
    EXPECT_EQ(h.screen().At(18, 15).attribute, m.colour) << before;
  } else {
    EXPECT_EQ(h.Row(17), "") << before;
    EXPECT_EQ(h.Row(18), "") << before;
  }
}

TEST(AdvanceDirectory, EverySubFolderNumberStepsToTheNext) {
  TempFolder t;
  for (int n = 1; n <= 999; ++n) {
    FilingHarness h(t.path());
    // Needed for 999, where Resume without a pending error raises 20 and a handler must be there
    // to take it.
    InstallTrap(h.trap(), Point::ErrorTrap);
    h.state().dirName = Digits(n) + "\\";
    h.state().fileName = "shot042.bmp";
    h.state().picsPrefix = "pics\\";
    h.Call(Point::AdvanceDirectory);

    ExpectMilestone(h, n);
    EXPECT_EQ(h.state().fileName, "shot042.bmp");
    EXPECT_EQ(h.state().wrapped, 0);
    if (n < 999) {
      EXPECT_EQ(h.state().dirName, Digits(n + 1) + "\\") << n;
      EXPECT_EQ(h.state().checkpoint, 10) << n;
      EXPECT_EQ(h.state().atCapacity, 0) << n;
    } else {
      // Capacity: no step; the trap ran without an error, then once more for code 20.
      EXPECT_EQ(h.state().dirName, "999\\");
      EXPECT_EQ(h.state().atCapacity, 1);
      EXPECT_EQ(h.state().checkpoint, 7);  // the summary's
      // The second pass through the trap has overwritten the first: code 20, with checkpoint 9
      // left by AdvanceDirectory.
      EXPECT_EQ(h.Row(1), "[Programming helpers: 20 , 0 , 9 ,pics\\999\\shot042.bmp]");
      EXPECT_EQ(h.Row(13).rfind("An error has occured.", 0), 0u);
    }
  }
}

TEST(MoveAndStepFile, EveryFileNumberIsMovedAndStepsToTheNext) {
  TempFolder t;
  t.Folder("pics/005");
  for (int n = 1; n <= 999; ++n) {
    std::string name = "shot" + Digits(n) + ".bmp";
    // The contents carry the number too, so reading them back shows that the right file arrived.
    t.File(name, "picture " + Digits(n));
    FilingHarness h(t.path());
    h.state().fileName = name;
    h.state().dirName = "005\\";
    h.state().picsPrefix = "pics\\";
    h.state().targetPath = "pics\\005\\" + name;
    h.state().nextOrdinal = static_cast<float>(n);
    h.Call(Point::MoveAndStepFile);

    EXPECT_FALSE(t.Exists(name)) << n;
    EXPECT_EQ(t.Read("pics/005/" + name), "picture " + Digits(n)) << n;
    EXPECT_EQ(h.state().nextOrdinal, n + 1) << n;
    EXPECT_EQ(h.state().checkpoint, 13) << n;
    EXPECT_EQ(h.state().wrapped, 0) << n;
    // 41 % 999 + 1 is 42, while 999 % 999 + 1 is 1, the wrap to shot001.bmp.
    EXPECT_EQ(h.state().fileName, "shot" + Digits(n % 999 + 1) + ".bmp") << n;
    if (n < 999) {
      EXPECT_EQ(h.state().dirName, "005\\") << n;
      EXPECT_EQ(h.Row(17), "") << n;  // the file stepper writes nothing
    } else {
      // The wrap: the next sub-folder, by a units step with the lines in black.
      EXPECT_EQ(h.state().dirName, "006\\");
      EXPECT_EQ(h.Row(17), kMilestoneLine1);
      EXPECT_EQ(h.screen().At(17, 1).attribute, 0);
    }
  }
}

TEST(MoveAndStepFile, AFailingRenameCountsButStepsNothing) {
  TempFolder t;
  t.File("shot007.bmp", "new");
  // The destination already exists, which makes the rename fail; the differing contents show
  // afterwards that neither file was touched.
  t.File("pics/001/shot007.bmp", "old");
  FilingHarness h(t.path());
  // A value that MoveAndStepFile does not set itself, so finding it unchanged proves that the
  // steps after the rename did not run.
  h.state().checkpoint = 8;
  h.state().fileName = "shot007.bmp";
  h.state().dirName = "001\\";
  h.state().targetPath = "pics\\001\\shot007.bmp";
  h.state().nextOrdinal = 3;
  EXPECT_EQ(h.Call(Point::MoveAndStepFile), 1);  // no trap installed: the report ends the run
  EXPECT_EQ(h.state().nextOrdinal, 4);
  EXPECT_EQ(h.state().fileName, "shot007.bmp");
  EXPECT_EQ(h.state().checkpoint, 8);
  EXPECT_EQ(t.Read("shot007.bmp"), "new");
  EXPECT_EQ(t.Read("pics/001/shot007.bmp"), "old");
}

TEST(NumberStepping, ACharacterThatIsNoDigitStepsByItsCodeAndAnEmptyNameRaisesFive) {
  TempFolder t;
  FilingHarness h(t.path());
  // "A" is not "9", so it takes the units step: code 65 becomes 66, which is "B".
  h.state().dirName = "04A\\";
  h.Call(Point::AdvanceDirectory);
  EXPECT_EQ(h.state().dirName, "04B\\");

  FilingHarness empty(t.path());
  // An empty dirName yields an empty units digit, and Asc raises 5 on it; with no trap installed
  // the run ends with status 1.
  EXPECT_EQ(empty.Call(Point::AdvanceDirectory), 1);
  EXPECT_TRUE(empty.AnyRowStartsWith("Illegal function call in line"));
}

}  // namespace
}  // namespace drospikr
