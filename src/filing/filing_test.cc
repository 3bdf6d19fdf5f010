/*
 * Runs the start-up steps and the whole filing program and checks the screen, the variables, the
 * exit status and the moves. The start-up tests build a short program that stops at LoopTop, so
 * that what StartUp leaves can be seen before the loop changes it. The whole-run table uses
 * FakeFiles to make a chosen file operation fail and follows the code to its outcome. Whether the
 * trap is busy at that moment decides between a report by ErrorTrap and a fatal message.
 */
#include <gtest/gtest.h>

#include "fake_files.h"
#include "filing/start_up.h"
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
  p.Label(Point::LoopTop);  // stop where the filing loop would begin
  p.End();
  EXPECT_EQ(h.Run(p, Point::StartUp), 0);

  // Row 0 and colour column 0 stay unused, so that both arrays are indexed from 1 like the screen.
  std::string expected[kRows + 1];
  int colour[kRows + 1][kColumns + 1];
  for (int r = 1; r <= kRows; ++r) {
    expected[r] = std::string(kColumns, ' ');
    // Cells without text are expected in attribute 7 with a blank in them, so stray output
    // anywhere fails the test.
    for (int c = 1; c <= kColumns; ++c) colour[r][c] = 7;
  }
  for (const ScreenText& x : kInstructionScreen) {
    std::string text = x.text;
    // A text running past column 80 would lengthen the expected row and write beyond the colour
    // array, hence an assertion that stops the test.
    ASSERT_LE(x.column - 1 + text.size(), 80u) << x.text;
    // Screen columns count from 1 and string positions from 0: a text at column 1 goes to position
    // 0.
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
  // Still empty, because the path is first formed in the loop, after the screenshot probe.
  EXPECT_EQ(s.targetPath, "");
}

TEST(StartUp, AScreenErrorBeforeTheTrapIsInstalledIsNotTrapped) {
  TempFolder t;
  FilingHarness h(t.path());
  Program p;
  // This label runs straight on into StartUp's steps, so the failure comes before StartUp can
  // install the trap.
  p.Label(TestPoint::Test);  // a failing screen statement first, then the real start
  p.Add([] { return Status::Raise(kIllegalFunctionCall); });
  AddStartUp(p, h.filing());
  p.Label(Point::LoopTop);
  p.End();
  EXPECT_EQ(h.Run(p, TestPoint::Test), 1);
  // No handler is set, which shows that the run ended at the raised code and did not go on into
  // StartUp.
  EXPECT_FALSE(h.trap().handler.has_value());
}

TEST(ErrorTrap, CapacityWhileTheTrapIsBusyAfter75RunsOutOfReturnPoints) {
  // Code 75 leaves the trap busy; when the loop then meets capacity on every pass, each pass
  // leaves the return point of an abandoned AdvanceDirectory call behind.
  TempFolder t;
  t.File("shot001.bmp");
  // With the name taken in 999 the destination probe finds a file, so no 53 arises that could lead
  // to a move.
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
  // Status 1 comes from the fatal report: the trap is still busy when the return points run out,
  // so that error cannot be handled.
  EXPECT_EQ(h.Run(TestPoint::Test), 1);

  EXPECT_EQ(h.Row(1), "[Programming helpers: 75 , 0 , 9 ,pics\\999\\shot001.bmp]");
  // The milestone line is written before the test for 999, so it appears although no step was
  // made.
  EXPECT_EQ(h.Row(17), "Congratulations! Another '100 times files moved' milestone completed.");
  EXPECT_TRUE(h.AnyRowStartsWith(
      "Out of stack space in line No line number in module DROSPIKR at address 1F2A:"));
  EXPECT_EQ(h.state().atCapacity, 1);
  EXPECT_TRUE(t.Exists("shot001.bmp"));  // nothing was moved
}

TEST(WholeRun, ACodeAtAnyOperationReachesTheProgramAsTheHostWouldRaiseIt) {
  using Op = FakeFiles::Op;
  struct Case {
    const char* what;
    bool subFolder;  // pics\001 there at the start
    Op op;
    // Counts the operations whose path matches `within`: the first open with "pics" in it is the
    // destination probe, although the screenshot was opened before it.
    int nth;  // 0: no fault
    const char* within;
    int code;
    int status;
    // Moves completed before the end. A fault in the second rename leaves 1, since a move happens
    // inside the trap and its failure is fatal there.
    size_t moves;     // moves made
    // The checkpoint in the helpers line tells the probes apart: 14 is set before the screenshot
    // is opened, 2 before the destination is.
    const char* row;  // a row that begins so
  } cases[] = {
      {"no fault: the batch is done", true, Op::kOpen, 0, "", 0, 0, 3, "Moved 3 files."},
      {"another file system at the second move: fatal in the trap", true, Op::kRename, 2, "", 74, 1,
       1, "Rename across disks in line No line number in module DROSPIKR at address 1F2A:"},
      {"a full disk when the sub-folder is made: fatal in the trap", false, Op::kMakeDirectory, 1,
       "", 61, 1, 0, "Disk full in line No line number in module DROSPIKR at address 1F2A:"},
      {"a locked second screenshot: the unexpected error", true, Op::kOpen, 1, "shot002", 70, 1, 1,
       "[Programming helpers: 70 , 0 , 14 ,pics\\001\\shot002.bmp]"},
      {"a failing destination probe: the unexpected error", true, Op::kOpen, 1, "pics", 57, 1, 0,
       "[Programming helpers: 57 , 0 , 2 ,pics\\001\\shot001.bmp]"},
      {"a refused close: the loop again, and the next code is fatal", true, Op::kCloseAll, 1, "",
       75, 1, 0, "File not found in line No line number in module DROSPIKR at address 1F2A:"},
  };
  for (const Case& c : cases) {
    FakeFiles files;
    files.AddFolder("pics");
    if (c.subFolder) files.AddFolder("pics\\001");
    for (const char* shot : {"shot001.bmp", "shot002.bmp", "shot003.bmp"}) files.AddFile(shot);
    // In the refused-close case the loop's own CloseAll raises 75, the trap returns to LoopTop
    // still busy, and the ordinary 53 for a free destination then becomes fatal.
    if (c.nth) files.Fail(c.op, c.nth, c.code, c.within);
    FilingHarness h(files);
    EXPECT_EQ(h.Run(Point::StartUp), c.status) << c.what;
    size_t moves = 0;
    for (const FileAction& a : files.actions) moves += a.kind == FileAction::kMove;
    EXPECT_EQ(moves, c.moves) << c.what;
    EXPECT_TRUE(h.AnyRowStartsWith(c.row)) << c.what;
    EXPECT_EQ(files.openCount(), 0u) << c.what;  // every end closes what it opened
  }
}

}  // namespace
}  // namespace drospikr
