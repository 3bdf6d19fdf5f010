// The console on terminals of other sizes, redrawn after a resize, with standard output in a
// file and with no terminal at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>

#include "e2e/emulated_terminal.h"
#include "e2e/texts.h"
#include "temp_folder.h"

namespace drospikr::e2e {
namespace {

TEST(Console, ResizeDrawsTheWholeScreenAgain) {
  TempFolder t;
  Batch(t);
  EmulatedTerminal s(OptionsFor(t.path()));
  ASSERT_TRUE(s.WaitForText(19, kSummaryPrompt));
  WipeEmulator(s.emulator());
  ASSERT_EQ(Trimmed(s.Row(3)), "");
  s.Resize(30, 100);
  ASSERT_TRUE(s.WaitForText(3, kBanner));
  EXPECT_EQ(Trimmed(s.Row(19)), kSummaryPrompt);
  EXPECT_EQ(s.Foreground(3, 1), 2);
  s.Send("x");
  EXPECT_EQ(s.WaitForExit(), 0);
}

TEST(Console, TheScreenIsBroughtUpToDateWhileALongBatchRuns) {
  // 999 screenshots, whose moves take some tens of milliseconds: the helpers line names each
  // file as it is moved. Drawn only before the waits (or every half second), the terminal
  // would see none of those lines, only the last one of the batch's end; drawn every 10 ms,
  // it sees some of them.
  TempFolder t;
  for (int i = 1; i <= 999; ++i) t.File(ShotName(i));
  t.Folder("pics/001");
  EmulatedTerminal s(OptionsFor(t.path()));
  // Every state the helpers line passed through, whenever the emulator was given the time.
  std::set<std::string> seen;
  s.OnEveryChange([&] {
    std::string row = Trimmed(s.Row(1));
    if (row.rfind("[Programming helpers: 53 , 0 , 2 ,pics\\001\\shot", 0) == 0) seen.insert(row);
  });
  ASSERT_TRUE(s.WaitUntil([&] { return Trimmed(s.Row(19)) == kSummaryPrompt; }, 20000));
  s.OnEveryChange({});
  EXPECT_GE(seen.size(), 1u);
  s.Send("x");
  EXPECT_EQ(s.WaitForExit(), 0);
}

TEST(Console, TerminalsOfOtherSizesShowTheScreenInTheirTopLeftCorner) {
  struct Case {
    int rows, columns;
  } cases[] = {{24, 80}, {30, 100}};
  for (const Case& c : cases) {
    TempFolder t;
    Batch(t);
    SessionOptions options = OptionsFor(t.path());
    options.rows = c.rows;
    options.columns = c.columns;
    EmulatedTerminal s(options);
    ASSERT_TRUE(s.WaitForText(19, kSummaryPrompt)) << c.rows;
    ASSERT_TRUE(s.WaitForText(23, kCredit)) << c.rows;  // an update may come in pieces
    // Nothing scrolled: the helpers line is still on row 1, the banner on row 3.
    EXPECT_EQ(s.Row(1).substr(0, 21), "[Programming helpers:") << c.rows;
    EXPECT_EQ(Trimmed(s.Row(3)), kBanner) << c.rows;
    EXPECT_EQ(Trimmed(s.Row(23)),
              "Drossentar belongs to its makers; this free helper files its screenshots.")
        << c.rows;
    s.Send("x");
    EXPECT_EQ(s.WaitForExit(), 0) << c.rows;
  }
}

TEST(Console, StandardOutputInAFileTakesTheTextsAsPlainLines) {
  TempFolder t;
  t.File("shot001.bmp");
  t.File("shot002.bmp");
  t.Folder("pics/001");
  SessionOptions options = OptionsFor(t.path());
  options.stdoutFile = t / "out.txt";
  EmulatedTerminal s(options);
  // The summary still waits for a key from the terminal.
  EXPECT_FALSE(s.WaitUntil([&] { return s.exited(); }, 500));
  s.Send("x");
  EXPECT_EQ(s.WaitForExit(), 0);
  std::string out = t.Read("out.txt");
  const char* lines[] = {
      kBanner,
      "Please note: This program doesn't move files that do not have a previous file.",
      "For example: there's a file named shot003.bmp but no shot002.bmp.",
      // Once per error: two moves, then the end of the batch.
      "[Programming helpers: 53 , 0 , 2 ,pics\\001\\shot001.bmp]",
      "[Programming helpers: 53 , 0 , 2 ,pics\\001\\shot002.bmp]",
      "[Programming helpers: 53 , 0 , 14 ,pics\\001\\shot003.bmp]",
      ".. Done",
      "The program couldn't find anymore bitmaps to copy.",
      "Moved 2 files.",
      kSummaryPrompt,
  };
  size_t at = 0;
  for (const char* line : lines) {
    size_t found = out.find(std::string(line) + "\r\n", at);
    ASSERT_NE(found, std::string::npos) << line;
    at = found;
  }
  EXPECT_EQ(out.find('\x1b'), std::string::npos);  // no escape sequences in the file
  size_t helpers = 0;
  for (size_t at = out.find("[Programming"); at != std::string::npos;
       at = out.find("[Programming", at + 1)) {
    ++helpers;
  }
  EXPECT_EQ(helpers, 3u);
  EXPECT_TRUE(t.Exists("pics/001/shot002.bmp"));
}

// Runs the program with no terminal at all: standard input from /dev/null, output to a file,
// in a session of its own without a controlling terminal.
int RunWithoutTerminal(const TempFolder& t, const std::string& out) {
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    int in = open("/dev/null", O_RDONLY);
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(fd, 1);
    dup2(fd, 2);
    if (chdir(t.path().c_str()) != 0) _exit(126);
    execl(ProgramPath(), "drospikr", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Console, WithNoTerminalNothingWaitsAndTheFatalEndHasNoPrompt) {
  struct Case {
    const char* what;
    bool pics;
    int status;
    const char* last;
  } cases[] = {
      {"an ordinary batch", true, 0, kSummaryPrompt},
      {"a fatal end", false, 1, "Path not found in line No line number in module DROSPIKR"},
  };
  for (const Case& c : cases) {
    TempFolder t;
    t.File("shot001.bmp");
    if (c.pics) t.Folder("pics/001");
    EXPECT_EQ(RunWithoutTerminal(t, t / "out.txt"), c.status) << c.what;
    std::string out = t.Read("out.txt");
    EXPECT_NE(out.find(c.last), std::string::npos) << c.what << out;
    EXPECT_EQ(out.find("Hit any key"), std::string::npos) << c.what;
  }
}

}  // namespace
}  // namespace drospikr::e2e
