// The Windows program's own ways, run under Wine: the console's Ctrl+C event stops the run as
// SIGINT does on Unix, keys without a character are keys, and keys typed ahead into the console
// are taken before the first statement. Skipped unless the
// program under test is the Windows one (scripts/test-windows).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "e2e/emulated_terminal.h"
#include "e2e/texts.h"
#include "e2e/wine.h"
#include "temp_folder.h"

namespace drospikr::e2e {
namespace {

#define SKIP_UNLESS_WINDOWS_PROGRAM()                                                         \
  do {                                                                                        \
    if (!TestingWindowsProgram() || !UnderWine()) {                                           \
      GTEST_SKIP() << "skipped: needs the Windows program under Wine (scripts/test-windows)"; \
    }                                                                                         \
  } while (false)

TEST(WindowsConsole, TheCtrlCEventStopsTheRunAsItStopsEveryConsoleProgramWithNoPrompt) {
  SKIP_UNLESS_WINDOWS_PROGRAM();
  // Another program sends it: typed, Ctrl+C is an ordinary key.
  TempFolder t;
  Batch(t);
  EmulatedTerminal s(OptionsFor(t.path()));
  ASSERT_TRUE(s.WaitForText(19, kSummaryPrompt));
  s.SendControlEvent('c');
  // STATUS_CONTROL_C_EXIT, of which a Unix parent of Wine sees the low byte.
  EXPECT_EQ(s.WaitForExit(), 0xC000013A & 0xFF);
  EXPECT_EQ(Trimmed(s.Row(20)), "*Break*");
  EXPECT_FALSE(AnyRowHas(s, kFinalPrompt));
  EXPECT_TRUE(s.cursorVisible());
  EXPECT_TRUE(SameSettings(s.SettingsNow(), s.settingsBefore()));
  EXPECT_TRUE(t.Exists("pics/001/shot001.bmp"));
}

TEST(WindowsConsole, CtrlCTypedAtThePromptIsAKeyLikeAnyOther) {
  SKIP_UNLESS_WINDOWS_PROGRAM();
  std::printf("typed as Windows gives it: %s\n", WineDifferenceText(WineDifference::kTypedCtrlC));
  TempFolder t;
  Batch(t);
  EmulatedTerminal s(OptionsFor(t.path()));
  ASSERT_TRUE(s.WaitForText(19, kSummaryPrompt));
  s.SendKeyRecords("\x03");
  EXPECT_EQ(s.WaitForExit(), 0);
  EXPECT_FALSE(AnyRowHas(s, "*Break*"));
  EXPECT_TRUE(t.Exists("pics/001/shot001.bmp"));
}

TEST(WindowsConsole, ARefusalInAConsoleOfItsOwnWaitsForAKeyAndInAConsoleSharedEndsAtOnce) {
  SKIP_UNLESS_WINDOWS_PROGRAM();
  const std::string kAsk = "Press a key to close this window.";
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    const char* refusal;
  } cases[] = {
      {"an unknown option", {"--bogus"}, "drospikr: unknown option '--bogus'"},
      {"a folder that is not there", {"missing"}, "drospikr: cannot open the folder missing"},
  };
  for (const Case& c : cases) {
    TempFolder t, logs;
    // Started by Explorer: the console is the program's alone, and closes with it.
    SessionOptions own = OptionsFor(t.path());
    own.ownConsole = true;
    own.arguments = c.arguments;
    own.stderrFile = logs / "alone";
    EmulatedTerminal alone(own);
    ASSERT_TRUE(alone.WaitUntil([&] { return AnyRowHas(alone, kAsk); }, 30000)) << c.what;
    EXPECT_FALSE(alone.exited()) << c.what;
    alone.Send("x");
    EXPECT_EQ(alone.WaitForExit(), 2) << c.what;
    EXPECT_NE(logs.Read("alone").find(c.refusal), std::string::npos) << c.what;
    // Started from cmd or PowerShell, whose console stays: the refusal ends the run at once.
    SessionOptions shared = OptionsFor(t.path());
    shared.arguments = c.arguments;
    shared.stderrFile = logs / "shared";
    EmulatedTerminal withShell(shared);
    EXPECT_EQ(withShell.WaitForExit(), 2) << c.what;
    EXPECT_FALSE(AnyRowHas(withShell, kAsk)) << c.what;
    EXPECT_NE(logs.Read("shared").find(c.refusal), std::string::npos) << c.what;
  }
}

TEST(WindowsConsole, AKeyWithoutACharacterEndsTheFinalPrompt) {
  SKIP_UNLESS_WINDOWS_PROGRAM();
  // No pics folder: the fatal report, whose prompt takes one key from the queue.
  TempFolder t;
  t.File("shot001.bmp");
  EmulatedTerminal s(OptionsFor(t.path()));
  ASSERT_TRUE(s.WaitUntil([&] { return AnyRowHas(s, kFinalPrompt); }));
  EXPECT_FALSE(s.WaitUntil([&] { return s.exited(); }, 300));
  s.Send("\x1bOP");  // F1: code 0 and scan code 59
  EXPECT_EQ(s.WaitForExit(), 1);
  EXPECT_TRUE(s.cursorVisible());
  EXPECT_TRUE(SameSettings(s.SettingsNow(), s.settingsBefore()));
  EXPECT_TRUE(t.Exists("shot001.bmp"));
}

}  // namespace
}  // namespace drospikr::e2e
