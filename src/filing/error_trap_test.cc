#include "filing/error_trap.h"

#include <gtest/gtest.h>

#include <functional>

#include "filing/number_stepping.h"
#include "filing_harness.h"
#include "services/error_codes.h"
#include "services/trap/trap_state.h"
#include "temp_folder.h"

namespace drospikr {
namespace {

// Where ErrorTrap left for, told by the exit status of a stand-in at each of its ways out.
enum Left { kLoopTop = 100, kAfterMove = 101, kSummary = 102 };

TEST(ErrorTrap, EachCodeAndStateLeadsToItsWayOutAndItsLines) {
  struct Case {
    const char* what;
    int code;  // raised and delivered; 0: entered by the capacity jump instead
    // Preset flags, standing for what the loop and the number stepping would have left behind when
    // the error came.
    float probingDestination, atCapacity;
    // Prepares the folder after shot001.bmp has been put in it; the sub-folder case makes just
    // "pics", so that the trap has to create 001.
    std::function<void(const TempFolder&)> fixture;
    Left left;
    const char* helpers;  // row 1, as far as given
    const char* row13;
    // nullptr leaves the row unchecked; "" demands an empty row.
    const char* row14;
    const char* moved;  // the file the move left in place, if one was due
  } cases[] = {
      {"a missing destination file: moved", 53, 1, 0,
       [](const TempFolder& t) { t.Folder("pics/001"); }, kAfterMove,
       "[Programming helpers: 53 , 0 , 1 ,pics\\001\\shot001.bmp]", "", "", "pics/001/shot001.bmp"},
      {"a missing sub-folder: made, then moved", 76, 1, 0,
       [](const TempFolder& t) { t.Folder("pics"); }, kAfterMove, "[Programming helpers: 76 ", "",
       "", "pics/001/shot001.bmp"},
      {"a missing screenshot: the end of the batch", 53, 0, 0, [](const TempFolder&) {}, kSummary,
       "[Programming helpers: 53 ", "The program couldn't find anymore bitmaps to copy.",
       "The program couldn't find 'shot001.bmp'.", nullptr},
      {"access refused: back to the loop, the trap still busy", 75, 0, 0, [](const TempFolder&) {},
       kLoopTop, "[Programming helpers: 75 ", "", "", nullptr},
      {"any other code: the unexpected error", 70, 1, 0, [](const TempFolder&) {}, kSummary,
       "[Programming helpers: 70 ",
       "An error has occured. Please write down the programming helpers at the top",
       "of the screen and consult with The Fernwik via support@fernwik.example", nullptr},
      {"capacity from the loop: the unexpected error, then 20", 0, 0, 1, [](const TempFolder&) {},
       kSummary, "[Programming helpers: 20 ",
       "An error has occured. Please write down the programming helpers at the top", nullptr,
       nullptr},
      {"capacity after a wrap: the batch end over the capacity lines", 53, 0, 1,
       [](const TempFolder&) {}, kSummary, "[Programming helpers: 53 ",
       "The program couldn't find anymore bitmaps to copy.at capacity. Please",
       "The program couldn't find 'shot001.bmp'.else and restart the program.", nullptr},
  };
  for (const Case& c : cases) {
    TempFolder t;
    // The screenshot is there even in the missing-file cases: the code is raised by hand, so no
    // probe looks for it, and its staying in place shows that nothing was moved.
    t.File("shot001.bmp");
    c.fixture(t);
    FilingHarness h(t.path());
    FilingState& s = h.state();
    Program p;
    // ErrorTrap calls MoveAndStepFile, so the real stepping has to be in the same program.
    AddNumberStepping(p, h.filing());
    AddErrorTrap(p, h.filing());
    bool busy = false;  // whether the trap was still busy where it left for
    p.Label(Point::LoopTop);
    // Noted at the way out itself, before End finishes the run.
    p.Add([&] { busy = h.trap().inHandler; });
    p.End([] { return kLoopTop; });
    p.Label(Point::AfterMove);
    p.Add([&] { busy = h.trap().inHandler; });
    p.End([] { return kAfterMove; });
    p.Label(Point::Summary);
    p.Add([&] { busy = h.trap().inHandler; });
    p.End([] { return kSummary; });
    p.Label(Point::ShowProgressDots);
    p.Return();
    p.Label(TestPoint::Test);
    p.Add([&] {
      InstallTrap(h.trap(), Point::ErrorTrap);
      s.nextOrdinal = 1, s.picsPrefix = "pics\\", s.fileName = "shot001.bmp", s.dirName = "001\\";
      s.checkpoint = 1;
      s.probingDestination = c.probingDestination;
      s.atCapacity = c.atCapacity;
    });
    if (c.code) {
      p.Add([&c] { return Status::Raise(c.code); });
    } else {
      // Entered this way the trap has no error to resume from. Its first pass writes the
      // unexpected-error lines, its Resume raises 20, and the second pass overwrites row 1 with
      // that code.
      p.Jump(Point::ErrorTrap);
    }
    EXPECT_EQ(h.Run(p, TestPoint::Test), c.left) << c.what;
    // rfind with position 0 matches at the start or not at all, so this is a prefix test.
    EXPECT_EQ(h.Row(1).rfind(c.helpers, 0), 0u) << c.what << ": " << h.Row(1);
    // Rows are compared whole, leftovers included: the batch-end text is 50 characters long, so in
    // the wrap case the capacity line still shows from column 51, "at capacity. Please".
    EXPECT_EQ(h.Row(13), c.row13) << c.what;
    if (c.row14) {
      EXPECT_EQ(h.Row(14), c.row14) << c.what;
    }
    if (c.moved) {
      EXPECT_TRUE(t.Exists(c.moved)) << c.what;
      EXPECT_FALSE(t.Exists("shot001.bmp")) << c.what;
      // The stepped name proves that MoveAndStepFile ran to its end and not just as far as the
      // rename.
      EXPECT_EQ(s.fileName, "shot002.bmp") << c.what;
    } else {
      EXPECT_TRUE(t.Exists("shot001.bmp")) << c.what;
    }
    // Leaving by Resume frees the trap; the jump to LoopTop after 75 does not.
    EXPECT_EQ(busy, c.left == kLoopTop) << c.what;
  }
}

TEST(ErrorTrap, CapacityWhileTheTrapIsBusyAfter75RunsOutOfReturnPoints) {
  // Code 75 leaves the trap busy; when the loop then meets capacity on every pass, each pass
  // leaves the return point of an abandoned AdvanceDirectory call behind.
  TempFolder t;
  t.File("shot001.bmp");
  // The name is taken in the last sub-folder, so both probes succeed and the loop goes on to
  // AdvanceDirectory, which cannot step past 999.
  t.File("pics/999/shot001.bmp");
  FilingHarness h(t.path());
  h.program().Label(TestPoint::Test);
  h.program().Add([&] {
    InstallTrap(h.trap(), Point::ErrorTrap);
    FilingState& s = h.state();
    s.nextOrdinal = 1;
    s.picsPrefix = "pics\\";
    s.fileName = "shot001.bmp";
    s.dirName = "999\\";
  });
  h.program().Add([] { return Status::Raise(kPathFileAccessError); });  // as a refused probe
  EXPECT_EQ(h.Run(TestPoint::Test), 1);

  // Checkpoint 9 is set inside AdvanceDirectory, so this line comes from a capacity jump and not
  // from the first entry. The code is still 75, which sends the trap back to LoopTop on every such
  // pass.
  EXPECT_EQ(h.Row(1), "[Programming helpers: 75 , 0 , 9 ,pics\\999\\shot001.bmp]");
  EXPECT_EQ(h.Row(17), "Congratulations! Another '100 times files moved' milestone completed.");
  EXPECT_TRUE(h.AnyRowStartsWith(
      "Out of stack space in line No line number in module DROSPIKR at address 1F2A:"));
  EXPECT_EQ(h.state().atCapacity, 1);
  EXPECT_TRUE(t.Exists("shot001.bmp"));  // nothing was moved
}

}  // namespace
}  // namespace drospikr
