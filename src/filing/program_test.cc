/*
 * Runs the filing program from StartUp over three fake screenshots, once untroubled and then with
 * one file operation made to fail, to see where each error code leads. Each case starts from its
 * own fake files and harness, so no fault or screen text carries over. A case is judged by the
 * exit status, the number of moves made, a row on the screen and the files left open.
 */
#include "filing/program.h"

#include <gtest/gtest.h>

#include "fake_files.h"
#include "filing_harness.h"

namespace drospikr {
namespace {

TEST(WholeRun, ACodeAtAnyOperationReachesTheProgramAsTheHostWouldRaiseIt) {
  using Op = FakeFiles::Op;
  struct Case {
    const char* what;
    bool subFolder;  // pics\001 there at the start
    Op op;
    int nth;  // 0: no fault
    const char* within;
    // The code raised, which need not be the one the row reports: the refused close raises 75, yet
    // the row tells of the later "File not found".
    int code;
    int status;
    size_t moves;     // moves made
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
    // Only the full-disk case starts without pics\001, so that the program has to make the folder
    // and meets the fault there.
    if (c.subFolder) files.AddFolder("pics\\001");
    for (const char* shot : {"shot001.bmp", "shot002.bmp", "shot003.bmp"}) files.AddFile(shot);
    if (c.nth) files.Fail(c.op, c.nth, c.code, c.within);
    FilingHarness h(files);
    EXPECT_EQ(h.Run(Point::StartUp), c.status) << c.what;
    size_t moves = 0;
    // Each comparison adds 0 or 1; a fault at the second rename must leave a count of 1, the move
    // made before it.
    for (const FileAction& a : files.actions) moves += a.kind == FileAction::kMove;
    EXPECT_EQ(moves, c.moves) << c.what;
    EXPECT_TRUE(h.AnyRowStartsWith(c.row)) << c.what;
    EXPECT_EQ(files.openCount(), 0u) << c.what;  // every end closes what it opened
  }
}

}  // namespace
}  // namespace drospikr
