// The ends of a run on a real terminal: the fatal report and its prompt, the break stop and the
// pause, with real key bytes and signals.
#include <gtest/gtest.h>
#include <signal.h>

#include "e2e/emulated_terminal.h"
#include "e2e/texts.h"
#include "temp_folder.h"

namespace drospikr::e2e {
namespace {

// The final prompt drops keys typed before it is ready: press one only once it waits.
void AnswerPrompt(EmulatedTerminal& s) {
  EXPECT_FALSE(s.WaitUntil([&] { return s.exited(); }, 300));
  s.Send("x");
}

TEST(FatalReport, OnTheTerminalThePromptWaitsForAKeyAndTheStatusIsOne) {
  TempFolder t;
  t.File("shot001.bmp");  // and no pics folder
  EmulatedTerminal s(OptionsFor(t.path()));
  ASSERT_TRUE(s.WaitForText(5, kFinalPrompt));
  // The report starts at column 1 of the row below the cursor, which the helpers line left on
  // row 2; its address has the fixed first group.
  EXPECT_EQ(Trimmed(s.Row(3)).substr(0, 73),
            "Path not found in line No line number in module DROSPIKR at address 1F2A:");
  EXPECT_EQ(Trimmed(s.Row(3)).size(), 77u);
  AnswerPrompt(s);
  EXPECT_EQ(s.WaitForExit(), 1);
  EXPECT_EQ(s.cursorRow(), 24);  // below the credit line, the last row written
  EXPECT_EQ(s.cursorColumn(), 1);
  EXPECT_TRUE(s.cursorVisible());
  EXPECT_TRUE(SameSettings(s.SettingsNow(), s.settingsBefore()));
}

TEST(FatalReport, WithStandardOutputInAFileTheTextsGoThereAndNothingWaits) {
  TempFolder t;
  t.File("shot001.bmp");
  SessionOptions options = OptionsFor(t.path());
  options.stdoutFile = t / "out.txt";
  EmulatedTerminal s(options);
  EXPECT_EQ(s.WaitForExit(), 1);
  std::string out = t.Read("out.txt");
  EXPECT_EQ(out.rfind("Visit Fernwik Corporation @ www.fernwik.example\r\n", 0), 0u) << out;
  EXPECT_NE(out.find("[Programming helpers: 76 , 0 , 2 ,pics\\001\\shot001.bmp]\r\n"),
            std::string::npos);
  EXPECT_NE(out.find("\r\nPath not found in line No line number in module DROSPIKR at address "
                     "1F2A:"),
            std::string::npos);
  EXPECT_EQ(out.find(kFinalPrompt), std::string::npos);
  EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
  // The screen operations still act on the terminal: it was cleared, and shows no text.
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(Trimmed(s.Row(r)), "") << r;
  EXPECT_TRUE(SameSettings(s.SettingsNow(), s.settingsBefore()));
}

TEST(FatalReport, WithStandardInputFromAFileThereIsNoPromptEither) {
  TempFolder t;
  t.File("shot001.bmp");
  t.File("input", "");
  SessionOptions options = OptionsFor(t.path());
  options.stdinFile = t / "input";
  EmulatedTerminal s(options);
  EXPECT_EQ(s.WaitForExit(), 1);
  EXPECT_EQ(s.Row(3).rfind("Path not found in line No line number", 0), 0u);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(s.Row(r).find(kFinalPrompt), std::string::npos) << r;
  EXPECT_TRUE(SameSettings(s.SettingsNow(), s.settingsBefore()));
}

TEST(BreakStop, CtrlBackslashAtTheSummaryStopsTheRunAndPromptsForAKey) {
  TempFolder t;
  Batch(t);
  EmulatedTerminal s(OptionsFor(t.path()));
  ASSERT_TRUE(s.WaitForText(19, "Press Any Key(tm) to continue."));
  s.Send("\x1c");
  // "*Break*" where the last output left the cursor, then the prompt on the next row.
  ASSERT_TRUE(s.WaitForText(21, kFinalPrompt));
  EXPECT_EQ(Trimmed(s.Row(20)), "*Break*");
  AnswerPrompt(s);
  EXPECT_EQ(s.WaitForExit(), 0);
  EXPECT_TRUE(SameSettings(s.SettingsNow(), s.settingsBefore()));
  EXPECT_TRUE(s.cursorVisible());
}

TEST(BreakStop, ASignalAtTheSummaryStopsTheRunAtOnceWithItsStatus) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    TempFolder t;
    Batch(t);
    EmulatedTerminal s(OptionsFor(t.path()));
    ASSERT_TRUE(s.WaitForText(19, "Press Any Key(tm) to continue.")) << signal;
    s.Signal(signal);
    // Nobody at the keyboard asked for it: no prompt waits, and the shell sees the signal.
    EXPECT_EQ(s.WaitForExit(), 128 + signal) << signal;
    EXPECT_EQ(Trimmed(s.Row(20)), "*Break*") << signal;
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(s.Row(r).find(kFinalPrompt), std::string::npos) << r;
    EXPECT_TRUE(SameSettings(s.SettingsNow(), s.settingsBefore())) << signal;
    EXPECT_TRUE(s.cursorVisible()) << signal;
    EXPECT_TRUE(t.Exists("pics/001/shot001.bmp")) << signal;
  }
}

TEST(BreakStop, CtrlBackslashIsNoKeyForTheWalk) {
  // Typed ahead, the break request is taken at the first statement: the walk never sees it as
  // a key, so no "halted" message, and nothing is moved.
  TempFolder t;
  t.File("shot001.bmp");
  t.File("pics/001/shot001.bmp");
  SessionOptions options = OptionsFor(t.path());
  options.typedAhead = "\x1c";
  EmulatedTerminal s(options);
  ASSERT_TRUE(s.WaitForText(2, kFinalPrompt));
  EXPECT_EQ(Trimmed(s.Row(1)), "*Break*");
  AnswerPrompt(s);
  EXPECT_EQ(s.WaitForExit(), 0);
  EXPECT_TRUE(t.Exists("shot001.bmp"));
  for (int r = 3; r <= 25; ++r) EXPECT_EQ(Trimmed(s.Row(r)), "") << r;
}

TEST(Pause, CtrlSHoldsTheRunUntilAnotherKeyWhichIsUsedUp) {
  struct Case {
    const char* what;
    std::string release;
  } cases[] = {
      {"a letter ends the pause", "a"},
      {"Ctrl+backslash only ends the pause", "\x1c"},
      {"a second Ctrl+S does nothing, a letter ends it",
       "\x13"
       "b"},
  };
  for (const Case& c : cases) {
    TempFolder t;
    t.File("shot001.bmp");
    t.File("pics/001/shot001.bmp");  // a walk: the loop looks for a key on every pass
    t.Folder("pics/002");
    SessionOptions options = OptionsFor(t.path());
    options.typedAhead = "\x13";
    EmulatedTerminal s(options);
    // Held before the first statement: nothing is drawn.
    EXPECT_FALSE(s.WaitUntil([&] { return Trimmed(s.Row(3)) != ""; }, 400)) << c.what;
    s.Send(c.release);
    ASSERT_TRUE(s.WaitForText(19, "Press Any Key(tm) to continue.")) << c.what;
    // The key that ended the pause did not reach the walk: it was not halted.
    EXPECT_EQ(Trimmed(s.Row(16)), "Moved 1 files.") << c.what;
    EXPECT_EQ(Trimmed(s.Row(20)), "") << c.what;  // and no break
    s.Send("x");
    EXPECT_EQ(s.WaitForExit(), 0) << c.what;
    EXPECT_TRUE(t.Exists("pics/002/shot001.bmp")) << c.what;
  }
}

TEST(Pause, CtrlSAtTheSummaryEndsTheWaitAndTheKeyAfterItEndsTheRun) {
  TempFolder t;
  Batch(t);
  EmulatedTerminal s(OptionsFor(t.path()));
  ASSERT_TRUE(s.WaitForText(19, "Press Any Key(tm) to continue."));
  s.Send("\x13");
  EXPECT_FALSE(s.WaitUntil([&] { return s.exited(); }, 300));  // held by the pause
  s.Send("x");
  EXPECT_EQ(s.WaitForExit(), 0);
  EXPECT_TRUE(SameSettings(s.SettingsNow(), s.settingsBefore()));
}

TEST(Pause, ASignalDuringAPauseStopsTheRun) {
  TempFolder t;
  Batch(t);
  SessionOptions options = OptionsFor(t.path());
  options.typedAhead = "\x13";
  EmulatedTerminal s(options);
  EXPECT_FALSE(s.WaitUntil([&] { return s.exited(); }, 300));
  s.Signal(SIGTERM);
  EXPECT_EQ(s.WaitForExit(), 128 + SIGTERM);
  EXPECT_EQ(Trimmed(s.Row(1)), "*Break*");
  EXPECT_TRUE(t.Exists("shot001.bmp"));
  EXPECT_TRUE(SameSettings(s.SettingsNow(), s.settingsBefore()));
}

TEST(DeadTerminal, AHangUpEndsTheRunInsteadOfWaitingForever) {
  TempFolder t;
  Batch(t);
  EmulatedTerminal s(OptionsFor(t.path()));
  ASSERT_TRUE(s.WaitForText(19, "Press Any Key(tm) to continue."));
  s.HangUp();
  EXPECT_EQ(s.WaitForExit(), 128 + SIGHUP);  // the terminal's hang-up ended it
  EXPECT_TRUE(t.Exists("pics/001/shot001.bmp"));
}

}  // namespace
}  // namespace drospikr::e2e
