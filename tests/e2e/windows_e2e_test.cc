// The Windows program's own ways, run under Wine: the console's Ctrl+C event stops the run as
// SIGINT does on Unix, keys without a character are keys, and keys typed ahead into the console
// are taken before the first statement. Skipped unless the
// program under test is the Windows one (scripts/test-windows).
#include <gtest/gtest.h>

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

TEST(WindowsConsole, TheCtrlCEventStopsTheRunAsSigintDoesWithNoPrompt) {
  SKIP_UNLESS_WINDOWS_PROGRAM();
  // Another program sends it: typed, Ctrl+C is an ordinary key.
  TempFolder t;
  Batch(t);
  EmulatedTerminal s(OptionsFor(t.path()));
  ASSERT_TRUE(s.WaitForText(19, kSummaryPrompt));
  s.SendControlEvent('c');
  EXPECT_EQ(s.WaitForExit(), 128 + 2);
  EXPECT_EQ(Trimmed(s.Row(20)), "*Break*");
  EXPECT_FALSE(AnyRowHas(s, kFinalPrompt));
  EXPECT_TRUE(s.cursorVisible());
  EXPECT_TRUE(SameSettings(s.SettingsNow(), s.settingsBefore()));
  EXPECT_TRUE(t.Exists("pics/001/shot001.bmp"));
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

// Keys typed before the start wait in the console's input buffer, where the launcher writes
// them: the program takes them before its first statement, as the terminal's keys are taken on
// Unix, so a break typed ahead ends the run before anything is drawn or moved, and a pause
// holds it there.
TEST(WindowsConsole, KeysTypedAheadIntoTheConsoleAreTakenBeforeTheFirstStatement) {
  SKIP_UNLESS_WINDOWS_PROGRAM();
  struct Case {
    const char* what;
    const char* keys;
  } cases[] = {{"a break", "\x1c"}, {"a pause", "\x13"}};
  for (const Case& c : cases) {
    TempFolder t;
    t.File("shot001.bmp");
    t.File("pics/001/shot001.bmp");  // a walk: the loop looks for a key on every pass
    t.Folder("pics/002");
    SessionOptions options = OptionsFor(t.path());
    options.typedAhead = c.keys;
    EmulatedTerminal s(options);
    if (std::string(c.keys) == "\x1c") {
      ASSERT_TRUE(s.WaitUntil([&] { return AnyRowHas(s, kFinalPrompt); })) << c.what;
      EXPECT_TRUE(AnyRowHas(s, "*Break*")) << c.what;
      EXPECT_FALSE(AnyRowHas(s, kBanner)) << c.what;  // no screen was drawn
      s.Send("x");
      EXPECT_EQ(s.WaitForExit(), 0) << c.what;
      EXPECT_TRUE(t.Exists("shot001.bmp")) << c.what;
    } else {
      // Held before anything is drawn, until a key ends the pause; that key is used up.
      EXPECT_FALSE(s.WaitUntil([&] { return AnyRowHas(s, kBanner); }, 400)) << c.what;
      s.Send("a");
      ASSERT_TRUE(s.WaitForText(19, kSummaryPrompt)) << c.what;
      EXPECT_EQ(Trimmed(s.Row(16)), "Moved 1 files.") << c.what;  // not halted by that key
      s.Send("x");
      EXPECT_EQ(s.WaitForExit(), 0) << c.what;
      EXPECT_TRUE(t.Exists("pics/002/shot001.bmp")) << c.what;
    }
  }
}

}  // namespace
}  // namespace drospikr::e2e
