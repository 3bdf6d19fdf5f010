// The Windows program's own ways, run under Wine: the console's Ctrl+C event stops the run as
// SIGINT does on Unix, keys without a character are keys, and keys typed ahead into the console
// are taken before the first statement. Skipped unless the
// program under test is the Windows one (scripts/test-windows).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "e2e/detached.h"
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

// The harness's side of Wine's failed starts (WineDifference::kStartFailure), shown with a
// stand-in for Wine that fails as Wine does, before anything runs, as many times as asked, and
// then runs the Unix program it is given: a run Wine could not start is made again, twice at
// most; an end of the program's own on status 1 is never made again.
TEST(WineHarness, ARunWineCouldNotStartIsMadeAgainAndAnEndOfTheProgramsOwnIsNot) {
  if (UnderWine() || TestingWindowsProgram()) {
    GTEST_SKIP() << "skipped: tried with a stand-in for Wine, on the Unix program";
  }
  TempFolder fake;
  std::string starts = fake / "starts", fails = fake / "fails";
  fake.File("wine64",
            "#!/bin/sh\n"
            "n=$(cat " +
                starts +
                ")\n"
                "echo $((n + 1)) >" +
                starts +
                "\n"
                "if [ \"$n\" -lt \"$(cat " +
                fails +
                ")\" ]; then\n"
                "  echo 'err:virtual:virtual_alloc_first_teb wine: failed to map the shared user "
                "data: c0000018' >&2\n"
                "  exit 1\n"
                "fi\n"
                // The launcher's words before the program's: its keys and its events file.
                "case $1 in *drospikr_typed_ahead.exe) shift 3 ;; esac\n"
                "exec \"$@\"\n");
  ASSERT_EQ(chmod((fake / "wine64").c_str(), 0755), 0);
  // The stand-in for the test's span alone, however it ends.
  struct Runner {
    std::optional<std::string> given;
    explicit Runner(const std::string& stand_in) {
      if (const char* runner = getenv("DROSPIKR_RUNNER")) given = runner;
      setenv("DROSPIKR_RUNNER", stand_in.c_str(), 1);
    }
    ~Runner() {
      if (given) {
        setenv("DROSPIKR_RUNNER", given->c_str(), 1);
      } else {
        unsetenv("DROSPIKR_RUNNER");
      }
    }
  } runner(fake / "wine64");

  struct Case {
    const char* what;
    int fails;         // the starts that fail as Wine's do
    bool ownError;     // a fixture whose run ends on an error: status 1
    int status, made;  // the run's end, and how many times it was started
  } cases[] = {
      {"Wine fails once", 1, false, 0, 2},
      {"Wine fails every time", 5, false, 1, 3},
      {"the program's own error", 0, true, 1, 1},
  };
  for (const Case& c : cases) {
    for (bool terminal : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (terminal ? ", on the terminal" : ", with -b"));
      TempFolder t;
      t.File("shot001.bmp");
      t.Folder("pics/001");
      if (c.ownError) {
        t.File("shot002.bmp");
        t.File("pics/001/shot002.bmp", "older");
        t.File("pics/002", "not a folder");
      }
      fake.File("starts", "0");
      fake.File("fails", std::to_string(c.fails));
      int status;
      if (terminal) {
        EmulatedTerminal s(OptionsFor(t.path()));
        if (c.status == 0) {
          ASSERT_TRUE(s.WaitForText(19, kSummaryPrompt));
        } else if (c.ownError) {
          ASSERT_TRUE(s.WaitUntil([&] { return AnyRowHas(s, kFinalPrompt); }));
        }
        s.Send("k");
        status = s.WaitForExit();
      } else {
        status = RunDetached(t.path(), {"-b"}).status;
      }
      EXPECT_EQ(status, c.status);
      EXPECT_EQ(std::stoi(fake.Read("starts")), c.made);
      EXPECT_EQ(t.Exists("pics/001/shot001.bmp"), c.status == 0 || c.ownError);
    }
  }
}

}  // namespace
}  // namespace drospikr::e2e
