// A run stopped half way through a move, by a kill that no handler sees: the next run finishes
// that move, counts it, and files nothing twice. And a name that is there but cannot be opened,
// which is no end of the batch.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/emulated_terminal.h"
#include "e2e/stopped_move.h"
#include "e2e/texts.h"
#include "temp_folder.h"

namespace drospikr::e2e {

void ExpectAStoppedMoveFinishedByTheNextRun(const StoppedMove& move, const std::string& where) {
  SCOPED_TRACE(where + ": " + move.what);
  TempFolder t;
  for (int i = 1; i <= 3; ++i) t.File(ShotName(i), "picture " + std::to_string(i));
  t.Folder("pics/001");
  {
    SessionOptions options = OptionsFor(t.path());
    RunUnderStrace(options, move.faults);
    EmulatedTerminal killed(options);
    EXPECT_NE(killed.WaitForExit(20000), 0);
  }
  // The move stopped half way, or whole, and written down.
  using Left = StoppedMove::Left;
  std::string stopped = "pics/001/" + ShotName(move.at);
  struct stat left;
  ASSERT_EQ(stat((t / stopped).c_str(), &left), 0);
  if (move.left == Left::kReservation) {
    EXPECT_EQ(left.st_size, 0);
  } else {
    EXPECT_EQ(t.Read(stopped), "picture " + std::to_string(move.at));
  }
  ASSERT_EQ(t.Exists(ShotName(move.at)), move.left != Left::kWholeMove);
  bool recorded = false;
  for (const std::string& entry : t.Tree()) {
    recorded |= entry.rfind("pics/.drospikr-moves/.drospikr-move-", 0) == 0;
  }
  EXPECT_TRUE(recorded);

  TempFolder said;
  SessionOptions options = OptionsFor(t.path());
  options.stderrFile = said / "stderr";
  EmulatedTerminal s(options);
  ASSERT_TRUE(s.WaitForText(19, kSummaryPrompt));
  if (move.at == 1) {
    EXPECT_EQ(Trimmed(s.Row(16)), "Moved 3 files.");
  }
  s.Send("k");
  EXPECT_EQ(s.WaitForExit(), 0);
  EXPECT_EQ(said.Read("stderr"), "");
  // Filed once each: what the stopped run moved whole, and the rest by the run after it (all
  // of them when the first was stopped; none when shot001.bmp had gone, as ever).
  std::vector<std::string> tree = {"pics/", "pics/001/"};
  for (int i = 1; i <= 3; ++i) {
    bool filed = move.at == 1 || i < move.at || (i == move.at && move.left == Left::kWholeMove);
    std::string name = filed ? "pics/001/" + ShotName(i) : ShotName(i);
    tree.push_back(name);
    EXPECT_EQ(t.Read(name), "picture " + std::to_string(i)) << name;
    struct stat st;
    ASSERT_EQ(stat((t / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u) << name;
  }
  std::sort(tree.begin(), tree.end());
  EXPECT_EQ(t.Tree(), tree);
}

namespace {

TEST(Interrupted, AMoveStoppedHalfWayIsFinishedByTheNextRunAndCounted) {
  SKIP_WITHOUT_STRACE();
  for (const StoppedMove& move : kStoppedMoves) {
    ExpectAStoppedMoveFinishedByTheNextRun(move, "the tests' file system");
  }
}

// Where a file system makes no node for a file (mknodat refused), a reservation is made by a
// create that refuses a name taken, and the batch is filed as anywhere.
TEST(SlowerWays, AReservationIsMadeByACreateWhereNoNodeCanBeMade) {
  SKIP_WITHOUT_STRACE();
  TempFolder t, logs;
  for (int i = 1; i <= 3; ++i) t.File(ShotName(i), "picture " + std::to_string(i));
  t.Folder("pics/001");
  SessionOptions options = OptionsFor(t.path());
  RunUnderStrace(options,
                 {"inject=renameat2:error=EINVAL", "inject=linkat:error=EPERM",
                  "inject=mknodat:error=EPERM", "trace=renameat2,linkat,mknodat,openat"},
                 logs / "trace");
  EmulatedTerminal s(options);
  ASSERT_TRUE(s.WaitForText(19, kSummaryPrompt)) << Trimmed(s.Row(1));
  EXPECT_EQ(Trimmed(s.Row(16)), "Moved 3 files.");
  s.Send("x");
  EXPECT_EQ(s.WaitForExit(), 0);
  int created = 0;
  std::istringstream lines(logs.Read("trace"));
  for (std::string line; std::getline(lines, line);) {
    created += line.find("\"pics/001/shot00") != std::string::npos &&
               line.find("O_CREAT|O_EXCL") != std::string::npos;
  }
  EXPECT_EQ(created, 3);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(t.Read("pics/001/" + ShotName(i)), "picture " + std::to_string(i));
    EXPECT_FALSE(t.Exists(ShotName(i)));
  }
}

// A name that is there but cannot be opened as a file is no end of the batch: a Unix socket under
// the next screenshot's name stops the run with an error, and the rest stay where they are.
TEST(Interrupted, ASocketUnderAScreenshotsNameIsNoEndOfTheBatch) {
  TempFolder t;
  t.File("shot001.bmp", "picture 1");
  t.File("shot003.bmp", "picture 3");
  t.Folder("pics/001");
  ASSERT_TRUE(t.Socket("shot002.bmp"));

  EmulatedTerminal s(OptionsFor(t.path()));
  ASSERT_TRUE(s.WaitUntil([&] { return AnyRowHas(s, kFinalPrompt); }));
  EXPECT_EQ(Trimmed(s.Row(1)), "[Programming helpers: 75 , 0 , 14 ,pics\\001\\shot002.bmp]");
  EXPECT_TRUE(AnyRowStartsWith(s, "Path/File access error in line"));
  EXPECT_FALSE(AnyRowHas(s, "couldn't find anymore bitmaps"));
  s.Send("k");
  EXPECT_EQ(s.WaitForExit(), 1);
  EXPECT_EQ(t.Read("pics/001/shot001.bmp"), "picture 1");
  EXPECT_EQ(t.Read("shot003.bmp"), "picture 3");
}

}  // namespace
}  // namespace drospikr::e2e
