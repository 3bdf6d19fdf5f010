// The record of runs and the undo, as a player uses them: every run that moves something is
// written down where the user's state is kept, `--undo` puts the last run's screenshots back
// and never replaces, and `--history` lists the runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/detached.h"
#include "e2e/emulated_terminal.h"
#include "e2e/shell_run.h"
#include "e2e/texts.h"
#include "temp_folder.h"

namespace drospikr::e2e {
namespace {

namespace fs = std::filesystem;

void Shots(const TempFolder& t, int from, int to) {
  for (int i = from; i <= to; ++i) t.File(ShotName(i), "picture " + std::to_string(i));
}

// The record files of the state folder the tests' runs use.
std::vector<fs::path> Records() {
  std::vector<fs::path> files;
  fs::path place = fs::path(getenv("XDG_STATE_HOME")) / "drospikr";
  std::error_code none;
  for (const auto& e : fs::directory_iterator(place, none)) files.push_back(e.path());
  return files;
}

// The record of the game folder `t`: the one file that names it on its first line.
std::string RecordOf(const TempFolder& t) {
  std::string canonical = fs::canonical(t.path()).string();
  for (const fs::path& p : Records()) {
    std::string text = Slurp(p.string());
    if (text.rfind("# drospikr: the runs that filed " + canonical + "\n", 0) == 0) return text;
  }
  return "";
}

// The lines of the record that are steps ("move", "mkdir", "rmdir"), with the dates cut off.
std::vector<std::string> Steps(const std::string& record) {
  std::vector<std::string> steps;
  std::istringstream in(record);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("move\t", 0) == 0) {
      // The name moved and where to; its size and date follow.
      size_t third = line.find('\t', line.find('\t', 5) + 1);
      steps.push_back(line.substr(0, third));
    } else if (line.rfind("mkdir\t", 0) == 0 || line.rfind("rmdir\t", 0) == 0) {
      steps.push_back(line);
    }
  }
  return steps;
}

TEST(Record, EveryRunThatMovesIsWrittenDownOneStepALineAndARunThatMovesNothingIsNot) {
  TempFolder t;
  Shots(t, 1, 2);
  t.Folder("pics");
  ASSERT_EQ(RunShell(t.path(), "\"$DROSPIKR\" -b").status, 0);
  std::string record = RecordOf(t);
  EXPECT_EQ(Steps(record),
            (std::vector<std::string>{"mkdir\tpics/001", "move\tshot001.bmp\tpics/001/shot001.bmp",
                                      "move\tshot002.bmp\tpics/001/shot002.bmp"}));
  EXPECT_NE(record.find("\nrun\t"), std::string::npos);
  EXPECT_NE(record.find("\tbatch\n"), std::string::npos);
  EXPECT_NE(record.find("\t0\t2 files moved; shot003.bmp is missing\n"), std::string::npos);
  // The size and modification time of each file moved, the date in ISO 8601.
  struct stat st;
  ASSERT_EQ(stat((t / "pics/001/shot001.bmp").c_str(), &st), 0);
  EXPECT_NE(record.find("move\tshot001.bmp\tpics/001/shot001.bmp\t9\t"), std::string::npos);
  // A run that moves nothing adds nothing.
  ASSERT_EQ(RunShell(t.path(), "\"$DROSPIKR\" -b").status, 0);
  EXPECT_EQ(RecordOf(t), record);
  // Nor does a plan.
  Shots(t, 3, 3);
  ASSERT_EQ(RunShell(t.path(), "\"$DROSPIKR\" -n").status, 0);
  EXPECT_EQ(RecordOf(t), record);
}

TEST(Record, TheScreenRunIsRecordedToo) {
  TempFolder t;
  Shots(t, 1, 1);
  t.Folder("pics/001");
  EmulatedTerminal s(OptionsFor(t.path()));
  ASSERT_TRUE(s.WaitForText(19, kSummaryPrompt));
  s.Send("k");
  EXPECT_EQ(s.WaitForExit(), 0);
  std::string record = RecordOf(t);
  EXPECT_EQ(Steps(record), (std::vector<std::string>{"move\tshot001.bmp\tpics/001/shot001.bmp"}));
  EXPECT_NE(record.find("\tscreen\n"), std::string::npos);
  EXPECT_NE(record.find("\t0\t1 file moved; shot002.bmp is missing\n"), std::string::npos);
}

TEST(Record, TwoGameFoldersOfOneUserKeepTwoRecords) {
  TempFolder a, b;
  Shots(a, 1, 1);
  a.Folder("pics/001");
  Shots(b, 1, 2);
  b.Folder("pics/001");
  ASSERT_EQ(RunShell(a.path(), "\"$DROSPIKR\" -b").status, 0);
  ASSERT_EQ(RunShell(b.path(), "\"$DROSPIKR\" -b").status, 0);
  EXPECT_EQ(Steps(RecordOf(a)).size(), 1u);
  EXPECT_EQ(Steps(RecordOf(b)).size(), 2u);
  // Undoing one leaves the other as it is.
  ASSERT_EQ(RunShell(a.path(), "\"$DROSPIKR\" --undo").status, 0);
  EXPECT_TRUE(a.Exists("shot001.bmp"));
  EXPECT_TRUE(b.Exists("pics/001/shot001.bmp"));
}

TEST(Record, ARecordThatCannotBeWrittenStopsNoFilingAndTheRunSaysSo) {
  TempFolder state, t;
  fs::create_directories(state / "drospikr");
  Shots(t, 1, 2);
  t.Folder("pics/001");
  // Root may write a read-only folder: the run is then a user's without that right.
  std::string as;
  if (geteuid() == 0) {
    as = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    for (const TempFolder* f : {&state, &t}) {
      chmod(f->path().c_str(), 0755);
      for (const auto& e : fs::recursive_directory_iterator(f->path())) {
        ASSERT_EQ(lchown(e.path().c_str(), 65534, 65534), 0);
      }
      ASSERT_EQ(chown(f->path().c_str(), 65534, 65534), 0);
    }
  }
  chmod((state / "drospikr").c_str(), 0555);
  ShellRun run =
      RunShell(t.path(), "XDG_STATE_HOME='" + state.path() + "' " + as + "\"$DROSPIKR\" -b");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(t.Exists("pics/001/shot002.bmp"));
  EXPECT_NE(run.err.find("drospikr: no record of this run was kept: "), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("Permission denied"), std::string::npos);
}

TEST(Record, AStateFolderThatIsAFileStopsNoFilingAndTheRunSaysSo) {
  // What root cannot write into either: a file where the record's folder belongs.
  TempFolder state, t;
  state.File("drospikr", "not a folder");
  Shots(t, 1, 2);
  t.Folder("pics/001");
  ShellRun run = RunShell(t.path(), "XDG_STATE_HOME='" + state.path() + "' \"$DROSPIKR\" -b");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(t.Exists("pics/001/shot002.bmp"));
  EXPECT_EQ(run.out,
            "shot001.bmp -> pics/001/shot001.bmp\nshot002.bmp -> pics/001/shot002.bmp\n"
            "2 files moved; shot003.bmp is missing\n");
  EXPECT_NE(run.err.find("drospikr: no record of this run was kept: "), std::string::npos)
      << run.err;
}

TEST(Record, AfterAKillAtEveryStepTheRecordIsTrueToTheLastWholeStep) {
  for (int steps = 1; steps <= 4; ++steps) {
    SCOPED_TRACE(steps);
    TempFolder t;
    Shots(t, 1, 4);
    t.Folder("pics");
    // A small output pipe nobody reads holds the batch in the write of its step line: the step
    // before it is whole, and written down, and the kill comes there.
    Detached d(t.path(), {"-b"});
    std::string line = steps == 1
                           ? "mkdir pics/001\n"
                           : ShotName(steps - 1) + " -> pics/001/" + ShotName(steps - 1) + "\n";
    ASSERT_TRUE(d.ReadUntil(line, 30000));
    kill(d.pid(), SIGKILL);
    d.Finish();
    // Every step the record names is made, and every move made is in the record or was the
    // one under way.
    std::vector<std::string> recorded = Steps(RecordOf(t));
    ASSERT_GE(recorded.size(), static_cast<size_t>(steps));
    for (const std::string& step : recorded) {
      if (step.rfind("move\t", 0) != 0) continue;
      std::string to = step.substr(step.rfind('\t') + 1);
      EXPECT_TRUE(t.Exists(to)) << step;
    }
    int moved = 0;
    for (int i = 1; i <= 4; ++i) moved += t.Exists("pics/001/" + ShotName(i));
    EXPECT_LE(static_cast<int>(recorded.size()) - 1, moved);
    EXPECT_GE(static_cast<int>(recorded.size()) - 1, moved - 1);
    // And the undo that follows puts back what the record knows of.
    ShellRun undo = RunShell(t.path(), "\"$DROSPIKR\" --undo");
    for (const std::string& step : recorded) {
      if (step.rfind("move\t", 0) != 0) continue;
      std::string from = step.substr(5, step.find('\t', 5) - 5);
      EXPECT_TRUE(t.Exists(from)) << step << undo.out;
    }
  }
}

TEST(Undo, PutsTheLastRunsScreenshotsBackAndRemovesTheFoldersItMade) {
  TempFolder t;
  Shots(t, 1, 3);
  t.File("pics/001/shot001.bmp", "older");
  t.File("pics/001/shot002.bmp", "older");
  t.File("pics/001/shot003.bmp", "older");
  std::vector<std::string> before = t.Tree();
  ASSERT_EQ(RunShell(t.path(), "\"$DROSPIKR\" -b").status, 0);
  ASSERT_TRUE(t.Exists("pics/002/shot003.bmp"));

  // The plan first: it touches nothing.
  std::vector<std::string> after = t.Tree();
  ShellRun plan = RunShell(t.path(), "\"$DROSPIKR\" --undo -n");
  EXPECT_EQ(plan.status, 0) << plan.err;
  EXPECT_EQ(plan.out,
            "pics/002/shot003.bmp -> shot003.bmp\npics/002/shot002.bmp -> shot002.bmp\n"
            "pics/002/shot001.bmp -> shot001.bmp\nrmdir pics/002\n"
            "3 files would be moved back\n");
  EXPECT_EQ(t.Tree(), after);

  ShellRun undo = RunShell(t.path(), "\"$DROSPIKR\" --undo");
  EXPECT_EQ(undo.status, 0) << undo.err;
  EXPECT_EQ(undo.out,
            "pics/002/shot003.bmp -> shot003.bmp\npics/002/shot002.bmp -> shot002.bmp\n"
            "pics/002/shot001.bmp -> shot001.bmp\nrmdir pics/002\n3 files moved back\n");
  EXPECT_EQ(t.Tree(), before);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(t.Read(ShotName(i)), "picture " + std::to_string(i));
  // Nothing is left to undo.
  ShellRun again = RunShell(t.path(), "\"$DROSPIKR\" --undo");
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("nothing to undo"), std::string::npos);
}

TEST(Undo, NeverReplacesANewScreenshotNorMovesAFileThatChanged) {
  TempFolder t;
  Shots(t, 1, 3);
  t.Folder("pics/001");
  ASSERT_EQ(RunShell(t.path(), "\"$DROSPIKR\" -b").status, 0);
  t.File("SHOT001.BMP", "a new one the game wrote");  // the name taken again, in another case
  t.File("pics/001/shot002.bmp", "edited since, and longer");
  ShellRun undo = RunShell(t.path(), "\"$DROSPIKR\" --undo");
  EXPECT_EQ(undo.status, 1);
  EXPECT_EQ(undo.out,
            "pics/001/shot003.bmp -> shot003.bmp\n"
            "stays pics/001/shot002.bmp: it changed since it was moved\n"
            "stays pics/001/shot001.bmp: shot001.bmp is taken again in the game folder\n"
            "1 file moved back; pics/001/shot002.bmp and 1 more stayed\n");
  EXPECT_EQ(t.Read("SHOT001.BMP"), "a new one the game wrote");
  EXPECT_EQ(t.Read("pics/001/shot001.bmp"), "picture 1");
  EXPECT_EQ(t.Read("pics/001/shot002.bmp"), "edited since, and longer");
  EXPECT_FALSE(t.Exists("shot002.bmp"));
  EXPECT_EQ(t.Read("shot003.bmp"), "picture 3");
  // The folder holds what stayed: it is not removed.
  EXPECT_TRUE(t.Exists("pics/001"));
}

TEST(Undo, ASecondUndoUndoesTheRunBeforeAndHistoryListsThemAll) {
  TempFolder t;
  Shots(t, 1, 1);
  t.Folder("pics");
  ASSERT_EQ(RunShell(t.path(), "\"$DROSPIKR\" -b").status, 0);  // into pics/001
  Shots(t, 1, 1);
  ASSERT_EQ(RunShell(t.path(), "\"$DROSPIKR\" -b").status, 0);  // into pics/002
  ASSERT_EQ(RunShell(t.path(), "\"$DROSPIKR\" --undo").status, 0);
  EXPECT_FALSE(t.Exists("pics/002"));
  EXPECT_TRUE(t.Exists("pics/001/shot001.bmp"));
  EXPECT_TRUE(t.Exists("shot001.bmp"));
  // The undo's shot001.bmp is in the way of the first run's: that one stays.
  ShellRun second = RunShell(t.path(), "\"$DROSPIKR\" --undo");
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.out,
            "stays pics/001/shot001.bmp: shot001.bmp is taken again in the game folder\n"
            "0 files moved back; pics/001/shot001.bmp stayed\n");
  fs::remove(t / "shot001.bmp");
  ShellRun third = RunShell(t.path(), "\"$DROSPIKR\" --undo");
  EXPECT_EQ(third.status, 0) << third.out;
  EXPECT_EQ(third.out, "pics/001/shot001.bmp -> shot001.bmp\nrmdir pics/001\n1 file moved back\n");
  EXPECT_EQ(t.Tree(), (std::vector<std::string>{"pics/", "shot001.bmp"}));

  ShellRun history = RunShell(t.path(), "\"$DROSPIKR\" --history");
  EXPECT_EQ(history.status, 0);
  std::vector<std::string> lines;
  std::istringstream in(history.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find("  ") + 2));
  // The undo that moved nothing changed nothing, and is no run of the record.
  ASSERT_EQ(lines.size(), 4u) << history.out;
  EXPECT_EQ(lines[0], "batch  1 file moved; shot002.bmp is missing");
  EXPECT_EQ(lines[1], "batch  1 file moved; shot002.bmp is missing");
  EXPECT_EQ(lines[2].substr(0, 8), "undo of ");
  EXPECT_NE(lines[2].find("  1 file moved back"), std::string::npos);
  EXPECT_NE(lines[3].find("  1 file moved back"), std::string::npos);
}

TEST(Undo, AnUndoCutShortIsFinishedByTheNextOne) {
  TempFolder t;
  Shots(t, 1, 999);
  t.Folder("pics/001");
  ASSERT_EQ(RunShell(t.path(), "\"$DROSPIKR\" -b >/dev/null").status, 0);
  // An output pipe of one page that nobody reads holds the undo in the write of a step line,
  // its moves half done, until the kill.
  Detached d(t.path(), {"--undo"}, 4096);
  ASSERT_TRUE(d.WaitUntilOutputBlocks(30000));
  kill(d.pid(), SIGKILL);
  d.Finish();
  int inPics = 0;
  for (int i = 1; i <= 999; ++i) inPics += t.Exists("pics/001/" + ShotName(i));
  ASSERT_GT(inPics, 0);
  ASSERT_LT(inPics, 999);
  ShellRun next = RunShell(t.path(), "\"$DROSPIKR\" --undo >/dev/null");
  EXPECT_EQ(next.status, 0) << next.err;
  for (int i = 1; i <= 999; ++i) {
    ASSERT_EQ(t.Read(ShotName(i)), "picture " + std::to_string(i)) << ShotName(i);
  }
  EXPECT_EQ(t.Tree().size(), 1001u);  // pics/, pics/001/ and the 999
}

TEST(Undo, AfterARunKilledHalfWayPutsBackWhatItMoved) {
  // Killed early, and once its record's lines go into room made ahead for them.
  for (const char* after : {"shot010.bmp", "shot300.bmp"}) {
    TempFolder t;
    Shots(t, 1, 999);
    t.Folder("pics/001");
    Detached d(t.path(), {"-b"});
    ASSERT_TRUE(d.ReadUntil(std::string(after) + " -> pics/001/" + after + "\n", 30000));
    kill(d.pid(), SIGKILL);
    d.Finish();
    // Plain text, every step in it whole: at most blank lines after the last.
    std::string left = RecordOf(t);
    EXPECT_EQ(left.find('\0'), std::string::npos) << after;
    EXPECT_GE(Steps(left).size(), static_cast<size_t>(std::atoi(after + 4))) << after;
    ShellRun undo = RunShell(t.path(), "\"$DROSPIKR\" --undo");
    EXPECT_EQ(undo.status, 0) << undo.out;
    // Back, all but at most the move the kill fell in, made and not yet written down.
    std::vector<int> inPics;
    for (int i = 1; i <= 999; ++i) {
      if (!t.Exists(ShotName(i))) inPics.push_back(i);
    }
    ASSERT_LE(inPics.size(), 1u) << after;
    if (!inPics.empty()) {
      EXPECT_TRUE(t.Exists("pics/001/" + ShotName(inPics[0])));
      EXPECT_FALSE(t.Exists(ShotName(inPics[0] + 1)) && !t.Exists(ShotName(inPics[0] - 1)));
    }
    // The undo took the blank lines away: the record ends with its own end line.
    std::string record = RecordOf(t);
    EXPECT_EQ(record.find("\n\n"), std::string::npos) << after;
    EXPECT_EQ(record.rfind("\nend\t"), record.rfind("\n", record.size() - 2)) << after;
  }
}

}  // namespace
}  // namespace drospikr::e2e
