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
