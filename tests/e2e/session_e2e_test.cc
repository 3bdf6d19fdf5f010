// The terminal session under job control, hostile input and a redirected standard input that
// sends nothing: the run goes on or ends as asked, and the terminal is given back every time.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "e2e/terminal_session.h"
#include "e2e/texts.h"
#include "temp_folder.h"

namespace drospikr::e2e {
namespace {

TEST(JobControl, StoppedTheTerminalIsGivenBackContinuedTheScreenComesBack) {
  TempFolder t;
  Batch(t);
  SessionOptions options = OptionsFor(t.path());
  options.asJob = true;
  TerminalSession s(options);
  ASSERT_TRUE(s.WaitForText(19, kSummaryPrompt));
  s.Signal(SIGTSTP);
  ASSERT_TRUE(s.WaitUntil([&] { return s.Stopped(); }, 5000));
  EXPECT_TRUE(SameSettings(s.SettingsNow(), s.settingsBefore()));  // line mode, echo
  EXPECT_TRUE(s.WaitUntil([&] { return s.cursorVisible(); }, 1000));

  WipeEmulator(s.emulator());
  s.Signal(SIGCONT);
  ASSERT_TRUE(s.WaitForText(3, kBanner));  // drawn again
  EXPECT_EQ(Trimmed(s.Row(19)), kSummaryPrompt);
  EXPECT_FALSE(SameSettings(s.SettingsNow(), s.settingsBefore()));  // raw again
  EXPECT_FALSE(s.cursorVisible());
  // The wait for a key still works.
  EXPECT_FALSE(s.WaitUntil([&] { return s.exited(); }, 300));
  s.Send("x");
  EXPECT_EQ(s.WaitForExit(), 0);
  EXPECT_TRUE(SameSettings(s.SettingsNow(), s.settingsBefore()));
}

TEST(RedirectedInput, TheBreakKeyIsSeenWhileAQuietPipeIsWaitedOn) {
  TempFolder t;
  t.File("shot001.bmp");
  for (int i = 1; i <= 3; ++i) t.File(PicsFolder(i) + "/shot001.bmp");
  SessionOptions options = OptionsFor(t.path());
  options.stdinQuietPipe = true;  // the walk waits for a byte that never comes
  TerminalSession s(options);
  ASSERT_TRUE(s.WaitForText(3, kBanner));
  s.Send("\x1c");
  ASSERT_TRUE(s.WaitUntil(
      [&] {
        for (int r = 1; r <= 25; ++r) {
          if (s.Row(r).find("*Break*") != std::string::npos) return true;
        }
        return false;
      },
      1000));
  s.Signal(SIGTERM);  // standard input is no console: no prompt waits, yet end it anyway
  EXPECT_GE(s.WaitForExit(), 0);
  EXPECT_TRUE(t.Exists("shot001.bmp"));
  EXPECT_TRUE(SameSettings(s.SettingsNow(), s.settingsBefore()));
}

TEST(RedirectedInput, ASignalIsSeenWhileAQuietPipeIsWaitedOn) {
  TempFolder t;
  t.File("shot001.bmp");
  t.File("pics/001/shot001.bmp");
  SessionOptions options = OptionsFor(t.path());
  options.stdinQuietPipe = true;
  TerminalSession s(options);
  ASSERT_TRUE(s.WaitForText(3, kBanner));
  s.Signal(SIGTERM);
  EXPECT_EQ(s.WaitForExit(1000), 128 + SIGTERM);
  EXPECT_TRUE(SameSettings(s.SettingsNow(), s.settingsBefore()));
}

TEST(HostileInput, MalformedAndEndlessSequencesAreNoKeysAndEndNothing) {
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"a number too big for any integer", "\x1b[99999999999~"},
      {"a fake report with a huge row", "\x1b[99999999999;1R"},
      {"megabytes of parameters", "\x1b[" + std::string(1600 * 1000, '9')},
      {"cut-off and unknown sequences",
       "\x1bO\x1b[[\x1b[?1;2;3;4;5;6;7;8;9;10;11;12;13c\x1b[<0;9;9M"},
  };
  for (const Case& c : cases) {
    TempFolder t;
    Batch(t);
    TerminalSession s(OptionsFor(t.path()));
    ASSERT_TRUE(s.WaitForText(19, kSummaryPrompt)) << c.what;
    long before = s.CpuTicks();
    s.Send(c.bytes);
    // No key: the summary goes on waiting, and the bytes cost next to nothing.
    EXPECT_FALSE(s.WaitUntil([&] { return s.exited(); }, 500)) << c.what;
    EXPECT_LT(s.CpuTicks() - before, sysconf(_SC_CLK_TCK) / 2) << c.what;
    s.Send("~x");  // ends any sequence left open; then a key
    EXPECT_EQ(s.WaitForExit(), 0) << c.what;
    EXPECT_TRUE(SameSettings(s.SettingsNow(), s.settingsBefore())) << c.what;
  }
}

TEST(HostileInput, AReplyToTheCursorQueryThatComesLateIsNoKey) {
  // The reply to the start-up query comes after the program stopped waiting for it: read as a
  // key it would be F3 with a modifier, and halt the walk past the occupied sub-folders.
  TempFolder t;
  t.File("shot001.bmp");
  for (int i = 1; i <= 300; ++i) t.File(PicsFolder(i) + "/shot001.bmp");
  SessionOptions options = OptionsFor(t.path());
  options.replyDelayMs = 400;
  TerminalSession s(options);
  ASSERT_TRUE(s.WaitForText(19, kSummaryPrompt, 20000));
  EXPECT_EQ(Trimmed(s.Row(16)), "Moved 1 files.");  // the walk was not halted
  EXPECT_FALSE(s.WaitUntil([&] { return s.exited(); }, 600));
  s.Send("x");
  EXPECT_EQ(s.WaitForExit(), 0);
}

TEST(HostileInput, AFakeCursorReportTypedAheadIsNoReplyAndEndsNothing) {
  TempFolder t;
  Batch(t);
  SessionOptions options = OptionsFor(t.path());
  options.typedAhead = "\x1b[99999999999;1R";
  TerminalSession s(options);
  ASSERT_TRUE(s.WaitForText(19, kSummaryPrompt));
  s.Send("x");
  EXPECT_EQ(s.WaitForExit(), 0);
}

TEST(Resize, AResizeWhileWaitingRedrawsWithoutSpinning) {
  TempFolder t;
  Batch(t);
  TerminalSession s(OptionsFor(t.path()));
  ASSERT_TRUE(s.WaitForText(19, kSummaryPrompt));
  long before = s.CpuTicks();
  WipeEmulator(s.emulator());
  s.Resize(30, 100);
  ASSERT_TRUE(s.WaitForText(3, kBanner));
  EXPECT_FALSE(s.WaitUntil([&] { return s.exited(); }, 500));
  EXPECT_LT(s.CpuTicks() - before, sysconf(_SC_CLK_TCK) / 4);  // it waits, it does not spin
  s.Send("x");
  EXPECT_EQ(s.WaitForExit(), 0);
}

}  // namespace
}  // namespace drospikr::e2e
