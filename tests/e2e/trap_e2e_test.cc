// The ends of a run on a real terminal: the fatal report and its prompt, the break stop and the
// pause, with real key bytes and signals.
#include <gtest/gtest.h>
#include <signal.h>

#include "e2e/emulated_terminal.h"
#include "e2e/texts.h"
#include "e2e/wine.h"
#include "temp_folder.h"

namespace drospikr::e2e {
namespace {

// The final prompt drops keys typed before it is ready: press one only once it waits.
// The first `rows` rows, each without trailing blanks and ended by a line feed.
std::string Screen(const EmulatedTerminal& s, int rows) {
  std::string text;
  for (int r = 1; r <= rows; ++r) text += Trimmed(s.Row(r)) + "\n";
  return text;
}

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

// A break or a pause typed before the start: the one table of them, for the terminal and the
// Windows console alike (under Wine the harness writes the keys into the console's buffer).
// The request is taken at the first statement, before anything is drawn or moved; a break is
// no key for the walk, and the key that ends a pause is used up by it.
TEST(TypedAhead, ABreakOrAPauseActsBeforeAnythingIsDrawn) {
  struct Case {
    const char* what;
    const char* typed;    // before the start
    const char* release;  // for a pause: what ends it
  } cases[] = {
      {"a break", "\x1c", ""},
      {"a pause a letter ends", "\x13", "a"},
      {"a pause that Ctrl+backslash only ends", "\x13", "\x1c"},
      {"a pause that a second Ctrl+S leaves, and a letter ends", "\x13",
       "\x13"
       "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder t;
    t.File("shot001.bmp");
    t.File("pics/001/shot001.bmp");  // a walk: the loop looks for a key on every pass
    t.Folder("pics/002");
    SessionOptions options = OptionsFor(t.path());
    options.typedAhead = c.typed;
    options.shellLines = "one\r\ntwo\r\n$ drospikr\r\n";
    EmulatedTerminal s(options);
    if (std::string_view(c.typed) == "\x1c") {
      // "*Break*" and the prompt among the shell's lines, with the cursor shown: no screen
      // operation ever happened.
      ASSERT_TRUE(s.WaitForText(5, kFinalPrompt));
      EXPECT_EQ(Screen(s, 6),
                "one\ntwo\n$ drospikr\n*Break*\n" + std::string(kFinalPrompt) + "\n\n");
      EXPECT_TRUE(s.cursorVisible());
      EXPECT_EQ(s.cursorRow(), 5);
      EXPECT_EQ(s.cursorColumn(), 32);
      EXPECT_FALSE(s.WaitUntil([&] { return s.exited(); }, 300));
      s.Send("x");
      EXPECT_EQ(s.WaitForExit(), 0);
      EXPECT_TRUE(s.scrollback().empty());  // nothing was scrolled away
      EXPECT_EQ(s.cursorRow(), 6);
      EXPECT_EQ(s.cursorColumn(), 1);
      EXPECT_TRUE(t.Exists("shot001.bmp"));  // nothing moved
    } else {
      // Held before the first statement: nothing drawn.
      EXPECT_FALSE(s.WaitUntil([&] { return Trimmed(s.Row(4)) != ""; }, 400));
      EXPECT_EQ(Screen(s, 4), "one\ntwo\n$ drospikr\n\n");
      EXPECT_TRUE(s.cursorVisible());
      s.Send(c.release);
      ASSERT_TRUE(s.WaitForText(19, kSummaryPrompt));
      EXPECT_EQ(Trimmed(s.Row(16)), "Moved 1 files.");  // the key did not halt the walk
      EXPECT_EQ(Trimmed(s.Row(20)), "");                // and was no break
      if (CheckedHere(WineDifference::kShellLines)) {
        EXPECT_EQ(s.scrollback(), (std::vector<std::string>{"one", "two", "$ drospikr", ""}));
      }
      s.Send("x");
      EXPECT_EQ(s.WaitForExit(), 0);
      EXPECT_TRUE(t.Exists("pics/002/shot001.bmp"));
    }
    EXPECT_TRUE(SameSettings(s.SettingsNow(), s.settingsBefore()));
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
