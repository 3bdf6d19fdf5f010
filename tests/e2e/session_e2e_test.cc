// The terminal session under job control, hostile input and a redirected standard input that
// sends nothing: the run goes on or ends as asked, and the terminal is given back every time.
#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

#include "e2e/emulated_terminal.h"
#include "e2e/texts.h"
#include "temp_folder.h"

namespace drospikr::e2e {
namespace {

long NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

TEST(JobControl, StoppedAndContinuedTheScreenComesBackAndTheTerminalIsRawAgain) {
  struct Case {
    const char* what;
    int stop;
    bool handled;  // the program gives the terminal back itself
  } cases[] = {
      {"stopped by job control", SIGTSTP, true},
      // No handler sees SIGSTOP; the shell then puts its own settings back on the terminal.
      {"stopped from outside", SIGSTOP, false},
  };
  for (const Case& c : cases) {
    TempFolder t;
    Batch(t);
    SessionOptions options = OptionsFor(t.path());
    options.asJob = true;
    EmulatedTerminal s(options);
    ASSERT_TRUE(s.WaitForText(19, kSummaryPrompt)) << c.what;
    s.Signal(c.stop);
    ASSERT_TRUE(s.WaitUntil([&] { return s.Stopped(); }, 5000)) << c.what;
    if (c.handled) {
      EXPECT_TRUE(SameSettings(s.SettingsNow(), s.settingsBefore())) << c.what;  // line mode
      EXPECT_TRUE(s.WaitUntil([&] { return s.cursorVisible(); }, 1000)) << c.what;
    } else {
      s.SetSettings(s.settingsBefore());
    }
    WipeEmulator(s.emulator());
    s.Signal(SIGCONT);
    ASSERT_TRUE(s.WaitForText(3, kBanner)) << c.what;  // drawn again
    EXPECT_EQ(Trimmed(s.Row(19)), kSummaryPrompt) << c.what;
    EXPECT_TRUE(s.WaitUntil([&] { return !SameSettings(s.SettingsNow(), s.settingsBefore()); },
                            1000))
        << c.what;  // raw again
    EXPECT_FALSE(s.SettingsNow().c_lflag & (ISIG | ICANON | ECHO)) << c.what;
    EXPECT_FALSE(s.cursorVisible()) << c.what;
    // The wait for a key still works, and Ctrl+C is a key.
    EXPECT_FALSE(s.WaitUntil([&] { return s.exited(); }, 300)) << c.what;
    s.Send("\x03");
    EXPECT_EQ(s.WaitForExit(), 0) << c.what;
    EXPECT_TRUE(SameSettings(s.SettingsNow(), s.settingsBefore())) << c.what;
  }
}

TEST(StalledTerminal, ASignalEndsTheRunWhileTheTerminalReadsNothing) {
  TempFolder t;
  Batch(t);
  EmulatedTerminal s(OptionsFor(t.path()));
  ASSERT_TRUE(s.WaitForText(19, kSummaryPrompt));
  // Each resize redraws the whole screen; nothing reads them, so the terminal fills up.
  for (int i = 0; i < 200; ++i) {
    s.Signal(SIGWINCH);
    usleep(1000);
  }
  s.Signal(SIGTERM);
  EXPECT_EQ(s.WaitForExitWithoutReading(1500), 128 + SIGTERM);
  EXPECT_TRUE(SameSettings(s.SettingsNow(), s.settingsBefore()));
}

TEST(SignalWins, ASignalAtAPromptOrAClosedTerminalEndsWith128PlusItsNumber) {
  struct Case {
    const char* what;
    std::function<void(const TempFolder&)> fixture;
    std::string keys;    // sent once the prompt shows
    const char* prompt;  // the text that shows it
    int signal;          // sent then; 0: the terminal is closed instead
  } cases[] = {
      {"SIGTERM at the fatal report's prompt", [](const TempFolder& t) { t.File("shot001.bmp"); },
       "", kFinalPrompt, SIGTERM},
      {"SIGHUP at the break's prompt", Batch, "\x1c", kFinalPrompt, SIGHUP},
      {"a closed terminal at the summary", Batch, "", kSummaryPrompt, 0},
  };
  for (const Case& c : cases) {
    // A closed terminal races its end of input against its signal: try it several times.
    for (int round = 0; round < (c.signal ? 1 : 5); ++round) {
      TempFolder t;
      c.fixture(t);
      EmulatedTerminal s(OptionsFor(t.path()));
      if (!c.keys.empty()) {
        ASSERT_TRUE(s.WaitUntil([&] { return AnyRowHas(s, kSummaryPrompt); })) << c.what;
        s.Send(c.keys);
      }
      ASSERT_TRUE(s.WaitUntil([&] { return AnyRowHas(s, c.prompt); })) << c.what;
      if (c.signal) {
        s.Signal(c.signal);
      } else {
        s.HangUp();
      }
      EXPECT_EQ(s.WaitForExit(), 128 + (c.signal ? c.signal : SIGHUP)) << c.what << round;
    }
  }
}

TEST(CursorQuery, ASignalDuringTheQueryIsAnsweredAtOnce) {
  TempFolder t;
  Batch(t);
  SessionOptions options = OptionsFor(t.path());
  options.replyDelayMs = 5000;  // the terminal is slow to answer
  EmulatedTerminal s(options);
  ASSERT_TRUE(s.WaitUntil([&] { return s.ReplyHeld(); }, 5000));
  long sent = NowMs();
  s.Signal(SIGTERM);
  EXPECT_EQ(s.WaitForExit(), 128 + SIGTERM);
  // Not held for the rest of the query's 200 ms.
  EXPECT_LT(NowMs() - sent, 120);
  EXPECT_TRUE(t.Exists("shot001.bmp"));
  EXPECT_TRUE(SameSettings(s.SettingsNow(), s.settingsBefore()));
}

TEST(SetUp, ASystemCallThatFailsAtStartIsAClearErrorWithTheTerminalUntouched) {
  SKIP_WITHOUT_STRACE();
  struct Case {
    const char* call;
    const char* error;
  } cases[] = {
      {"pipe2", "drospikr: cannot make the wake-up pipe: Too many open files\n"},
      {"rt_sigaction", "drospikr: cannot handle signal Interrupt: Invalid argument\n"},
      {"setitimer", "drospikr: cannot start the screen's clock: Invalid argument\n"},
  };
  for (const Case& c : cases) {
    TempFolder t, logs;
    Batch(t);
    SessionOptions options = OptionsFor(t.path());
    std::string fault = std::string(c.call) +
                        ":error=" + (std::string(c.call) == "pipe2" ? "EMFILE" : "EINVAL") +
                        ":when=1";
    RunUnderStrace(options, {"inject=" + fault}, "/dev/null", /*follow=*/false);
    options.stderrFile = logs / "err";
    options.shellLines = "$ drospikr\r\n";
    EmulatedTerminal s(options);
    EXPECT_EQ(s.WaitForExit(), 1) << c.call;
    EXPECT_EQ(logs.Read("err"), c.error) << c.call;
    EXPECT_EQ(Trimmed(s.Row(1)), "$ drospikr") << c.call;
    for (int r = 2; r <= 25; ++r) EXPECT_EQ(Trimmed(s.Row(r)), "") << c.call << r;
    EXPECT_TRUE(SameSettings(s.SettingsNow(), s.settingsBefore())) << c.call;
    EXPECT_TRUE(t.Exists("shot001.bmp")) << c.call;
  }
}

// A terminal that fails a write is a terminal gone: the run ends at the next statement check
// with no further file moved, gives back what the terminal still takes (its settings, the
// cursor), says why on standard error, and ends with status 1.
TEST(DeadTerminal, AWriteThatFailsEndsTheRunWithALineAndStatusOne) {
  SKIP_WITHOUT_STRACE();
  struct Case {
    const char* what;
    const char* fault;  // on the third write, after the first drawing
    const char* reason;
  } cases[] = {
      {"a write that fails", "inject=write:error=EIO:when=3", "Input/output error"},
      {"a write that writes nothing", "inject=write:retval=0:when=3", "it took no output"},
      // The first write of all: the question where the cursor is.
      {"the cursor's question that fails", "inject=write:error=EIO:when=1", "Input/output error"},
  };
  for (const Case& c : cases) {
    TempFolder t, logs;
    t.Folder("pics/001");
    for (int i = 1; i <= 300; ++i) t.File(ShotName(i), "picture " + std::to_string(i));
    SessionOptions options = OptionsFor(t.path());
    RunUnderStrace(options, {"trace=write", c.fault});
    options.stderrFile = logs / "err";
    EmulatedTerminal s(options);
    // Slowed by strace on a loaded machine: the bound is a minute, the wait its end.
    EXPECT_EQ(s.WaitForExit(60000), 1) << c.what;
    int moved = 0;
    while (moved < 300 && t.Exists("pics/001/" + ShotName(moved + 1))) ++moved;
    for (int i = 1; i <= 300; ++i) {
      EXPECT_NE(t.Exists(ShotName(i)), i <= moved) << c.what << " " << i;
    }
    EXPECT_LT(moved, 300) << c.what;  // the summary was never reached
    EXPECT_EQ(logs.Read("err"), std::string("drospikr: the terminal failed: ") + c.reason + "; " +
                                    std::to_string(moved) + " files moved\n")
        << c.what;
    EXPECT_TRUE(s.cursorVisible()) << c.what;
    EXPECT_TRUE(SameSettings(s.SettingsNow(), s.settingsBefore())) << c.what;
  }
}

// The key check asks whether a key is waiting and never waits for one: a pipe that sends
// nothing is no key, and the walk goes on past the occupied sub-folders to file the batch.
TEST(RedirectedInput, AQuietPipeIsNoKeyAndTheWalkGoesOn) {
  TempFolder t;
  t.File("shot001.bmp");
  for (int i = 1; i <= 3; ++i) t.File(PicsFolder(i) + "/shot001.bmp");
  SessionOptions options = OptionsFor(t.path());
  options.stdinQuietPipe = true;
  EmulatedTerminal s(options);
  ASSERT_TRUE(s.WaitForText(19, kSummaryPrompt, 5000));
  EXPECT_EQ(Trimmed(s.Row(16)), "Moved 1 files.");
  EXPECT_TRUE(t.Exists("pics/004/shot001.bmp"));
  // The summary waits for the terminal's key, and the break key is seen there.
  s.Send("\x1c");
  ASSERT_TRUE(s.WaitUntil([&] { return AnyRowHas(s, "*Break*"); }, 1000));
  EXPECT_EQ(s.WaitForExit(), 0);
  EXPECT_TRUE(SameSettings(s.SettingsNow(), s.settingsBefore()));
}

TEST(RedirectedInput, ASignalIsSeenAtTheSummaryWithAQuietPipe) {
  TempFolder t;
  t.File("shot001.bmp");
  t.File("pics/001/shot001.bmp");
  SessionOptions options = OptionsFor(t.path());
  options.stdinQuietPipe = true;
  EmulatedTerminal s(options);
  ASSERT_TRUE(s.WaitForText(19, kSummaryPrompt, 5000));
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
      {"an OSC colour reply", "\x1b]11;rgb:0000/0000/0000\x1b\\"},
      {"an OSC title ended by BEL", "\x1b]0;title\x07"},
      {"DCS, APC and PM strings", "\x1bP1$r0m\x1b\\\x1b_Gi=1;OK\x1b\\\x1b^pm\x1b\\"},
      {"an X10 mouse report", "\x1b[M !!"},
      {"an unknown Linux console key", "\x1b[[Z"},
      {"an 8-bit CSI sequence",
       "\x9b"
       "200~"},
  };
  for (const Case& c : cases) {
    TempFolder t;
    Batch(t);
    EmulatedTerminal s(OptionsFor(t.path()));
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
  EmulatedTerminal s(options);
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
  EmulatedTerminal s(options);
  ASSERT_TRUE(s.WaitForText(19, kSummaryPrompt));
  s.Send("x");
  EXPECT_EQ(s.WaitForExit(), 0);
}

TEST(Resize, AResizeWhileWaitingRedrawsWithoutSpinning) {
  TempFolder t;
  Batch(t);
  EmulatedTerminal s(OptionsFor(t.path()));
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
