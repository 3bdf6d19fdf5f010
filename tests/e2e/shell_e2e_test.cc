// The program among the shell's lines: arguments, terminals it refuses, the shell's earlier
// output kept in the scrollback, the prompt on a clean line afterwards, larger terminals, and
// keys typed before it starts.
#include <gtest/gtest.h>
#include <unistd.h>
#include <vterm.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "e2e/emulated_terminal.h"
#include "e2e/texts.h"
#include "e2e/wine.h"
#include "temp_folder.h"

namespace drospikr::e2e {
namespace {

// Each row gives its trimmed text and a newline, blank or not, so an empty screen of 25 rows is
// exactly 25 newlines; the tests below compare against that.
std::string Screen(const EmulatedTerminal& s, int rows) {
  std::string text;
  for (int r = 1; r <= rows; ++r) text += Trimmed(s.Row(r)) + "\n";
  return text;
}

// A run that must leave everything as it found it: a batch set out, the folder's tree as it
// was before, and the program's standard error caught in a file.
struct UntouchedRun {
  // The logs have a folder of their own, so the captured standard error never shows up in the tree
  // that is compared with `before`.
  TempFolder t, logs;
  std::vector<std::string> before;
  SessionOptions options;
  UntouchedRun() {
    Batch(t);
    // Taken once the batch is set out, so the batch's files belong to what must still be there
    // after the run.
    before = t.Tree();
    options = OptionsFor(t.path());
    options.stderrFile = logs / "err";
  }
  // Reads the file anew at each call: call it after WaitForExit, since a run still going may not
  // have written its whole message.
  std::string error() const { return logs.Read("err"); }
};

TEST(CommandLine, OptionLinesAreAnsweredOrRefusedWithTheirLinesTouchingNothing) {
  struct Case {
    // The first argument also labels the failures, so a case needs at least one.
    std::vector<std::string> arguments;
    int status;
    const char* shown;  // on the terminal (standard output)
    const char* error;  // standard error
  } cases[] = {
      {{"-h"}, 0, "Exit status:", ""},
      {{"--help"},
       0,
       TestingWindowsProgram() ? "The manual: README.txt, beside drospikr.exe in the zip it came in"
                               : "The manual: man drospikr",
       ""},
      {{"-V"}, 0, "drospikr " DROSPIKR_VERSION, ""},
      {{"--version"}, 0, "drospikr " DROSPIKR_VERSION, ""},
      {{"--help", "--version"}, 0, "  -V, --version   the version", ""},
      {{"--version", "--help"}, 0, "drospikr " DROSPIKR_VERSION, ""},
      {{"-n"}, 0, "1 file would be moved; shot002.bmp is missing", ""},
      {{"--dry-run", "."},
       0,
       TestingWindowsProgram() ? "shot001.bmp -> pics\\001\\shot001.bmp"
                               : "shot001.bmp -> pics/001/shot001.bmp",
       ""},
      {{"--bogus"}, 2, "", "drospikr: unknown option '--bogus' (see drospikr --help)\n"},
      {{"-nx"}, 2, "", "drospikr: unknown option '-x' (see drospikr --help)\n"},
      {{"--batch=now"},
       2,
       "",
       "drospikr: the option '--batch' takes no value (see drospikr --help)\n"},
      {{"-nb"},
       2,
       "",
       "drospikr: --dry-run and --batch cannot be given together (see drospikr --help)\n"},
      {{"pics", "more"},
       2,
       "",
       "drospikr: one folder at most ('more' is a second one) (see drospikr --help)\n"},
      {{"missing"},
       2,
       "",
       TestingWindowsProgram()
           ? "drospikr: cannot open the folder missing: The system cannot find the file "
             "specified.\n"
           : "drospikr: cannot open the folder missing: No such file or directory\n"},
      {{"-b", "shot001.bmp"},
       2,
       "",
       TestingWindowsProgram()
           ? "drospikr: cannot open the folder shot001.bmp: The directory name is invalid.\n"
           : "drospikr: cannot open the folder shot001.bmp: Not a directory\n"},
  };
  for (const Case& c : cases) {
    // A new batch for each case, so that nothing one run did can pass for the work of another.
    UntouchedRun run;
    run.options.arguments = c.arguments;
    EmulatedTerminal s(run.options);
    EXPECT_EQ(s.WaitForExit(), c.status) << c.arguments[0];
    EXPECT_EQ(run.t.Tree(), run.before) << c.arguments[0];
    std::string error = NativeLines(c.error);
    // Where the system's own wording is not checked, only the text up to the first ": " after
    // "folder" has to match. For the argument "missing" that is "drospikr: cannot open the folder
    // missing: ". If it matches, the expected text becomes the real one and the comparison below
    // holds; if not, it stays and the failure shows both. Messages without "folder", or with no ":
    // " after it, such as the one about a second folder, are compared whole.
    if (size_t text = error.find(": ", error.find("folder"));
        TestingWindowsProgram() && text != std::string::npos &&
        !CheckedHere(WineDifference::kSystemMessages)) {
      error = run.error().rfind(error.substr(0, text + 2), 0) == 0 ? run.error() : error;
    }
    EXPECT_EQ(run.error(), error) << c.arguments[0];
    std::string shown = Screen(s, 25);
    // An empty `shown` is a demand too: the terminal must stay blank, so a refusal that also
    // prints on standard output fails.
    if (*c.shown) {
      EXPECT_NE(shown.find(c.shown), std::string::npos) << c.arguments[0] << shown;
    } else {
      EXPECT_EQ(shown, std::string(25, '\n')) << c.arguments[0];
    }
    EXPECT_TRUE(SameSettings(s.SettingsNow(), s.settingsBefore())) << c.arguments[0];
    EXPECT_TRUE(s.cursorVisible()) << c.arguments[0];
  }
}

TEST(CommandLine, AnAnswerThatCannotBeWrittenIsStatusOneWithAMessage) {
  for (const char* option : {"--help", "--version"}) {
    UntouchedRun run;
    run.options.arguments = {option};
    // This device opens like a file, but a write to it fails with ENOSPC, whose text ends the
    // expected message. The program has to notice that instead of ending with 0.
    run.options.stdoutFile = "/dev/full";
    EmulatedTerminal s(run.options);
    EXPECT_EQ(s.WaitForExit(), 1) << option;
    EXPECT_EQ(run.error(), "drospikr: cannot write to standard output: No space left on device\n")
        << option;
    EXPECT_EQ(run.t.Tree(), run.before) << option;
  }
}

TEST(CommandLine, TheHelpFitsIn79Columns) {
  UntouchedRun run;
  run.options.arguments = {"--help"};
  // Into a file, because a terminal would wrap a line that is too long and so hide its width.
  run.options.stdoutFile = run.logs / "out";
  EmulatedTerminal s(run.options);
  EXPECT_EQ(s.WaitForExit(), 0);
  std::string help = run.logs.Read("out");
  EXPECT_NE(help.find(TestingWindowsProgram() ? "Ctrl+Break or Ctrl+\\" : "Ctrl+\\ stopped it"),
            std::string::npos)
      << help;
  size_t widest = 0;
  for (size_t at = 0; at < help.size();) {
    // The width is the bytes between two line ends, the newline not counted, which equals columns
    // for ASCII text. A line whose newline stands 79 bytes after its start passes, one at 80 does
    // not.
    size_t end = help.find('\n', at);
    widest = std::max(widest, end - at);
    at = end + 1;
  }
  EXPECT_LE(widest, 79u) << help;
}

TEST(Refused, ATerminalTooSmallOrWithoutCursorAddressingTouchesNothing) {
  struct Case {
    const char* what;
    // Rows come first here but columns come first in the message: 20 and 60 are reported as 60x20.
    int rows, columns;
    // The case with "-" expects the message for a TERM that is not set.
    std::string term;
    const char* error;
  } cases[] = {
      {"60x20", 20, 60, "xterm",
       "drospikr: needs a terminal of at least 80x24 (this one is 60x20)\n"},
      {"79 columns", 30, 79, "xterm",
       "drospikr: needs a terminal of at least 80x24 (this one is 79x30)\n"},
      {"23 rows", 23, 100, "xterm",
       "drospikr: needs a terminal of at least 80x24 (this one is 100x23)\n"},
      {"TERM=dumb", 25, 80, "dumb",
       "drospikr: needs a terminal with cursor addressing (TERM=dumb)\n"},
      {"no TERM", 25, 80, "-",
       "drospikr: needs a terminal with cursor addressing (TERM is not set)\n"},
  };
  for (const Case& c : cases) {
    UntouchedRun run;
    run.options.rows = c.rows;
    run.options.columns = c.columns;
    run.options.term = c.term;
    // Gives the screen something to lose: a program that cleared, scrolled or drew before checking
    // the terminal would disturb this line or the blank rows below it.
    run.options.shellLines = "$ drospikr\r\n";
    EmulatedTerminal s(run.options);
    EXPECT_EQ(s.WaitForExit(), 2) << c.what;
    EXPECT_EQ(run.error(), c.error) << c.what;
    EXPECT_EQ(run.t.Tree(), run.before) << c.what;
    // With 20 rows: the shell's line on row 1, then 19 newlines for the 19 blank rows.
    EXPECT_EQ(Screen(s, c.rows), "$ drospikr\n" + std::string(c.rows - 1, '\n')) << c.what;
    EXPECT_TRUE(SameSettings(s.SettingsNow(), s.settingsBefore())) << c.what;
  }
}

TEST(Scrollback, WhatTheTerminalShowedIsScrolledIntoTheScrollbackBeforeTheFirstDrawing) {
  TempFolder t;
  Batch(t);
  SessionOptions options = OptionsFor(t.path());
  for (int i = 1; i <= 40; ++i) options.shellLines += std::to_string(i) + "\r\n";
  // No line end here, so the program starts with the cursor still on the command's row. Of these
  // 41 lines on 25 rows, 16 have already scrolled off; the other 25 are still on the screen, and
  // the take-over has to push them up itself.
  options.shellLines += "$ drospikr";
  EmulatedTerminal s(options);
  ASSERT_TRUE(s.WaitForText(19, kSummaryPrompt));
  // The shell's 40 lines and its command line, in order, none lost and none left on screen.
  std::vector<std::string> expected;
  for (int i = 1; i <= 40; ++i) expected.push_back(std::to_string(i));
  expected.push_back("$ drospikr");
  // Takes no more lines than were kept, so the iterators stay in range when some are lost; lines
  // too many are left to the size check below.
  std::vector<std::string> kept(
      s.scrollback().begin(),
      s.scrollback().begin() + std::min(s.scrollback().size(), expected.size()));
  EXPECT_EQ(kept, expected);
  EXPECT_EQ(s.scrollback().size(), expected.size());  // and no blank page after them
  EXPECT_EQ(Trimmed(s.Row(3)), kBanner);
  // Rows the program's own screen leaves blank, where a shell line left behind would show.
  for (int r : {2, 4, 8, 24, 25}) EXPECT_EQ(Trimmed(s.Row(r)), "") << r;
  s.Send("x");
  EXPECT_EQ(s.WaitForExit(), 0);
}

// GNU screen copies the whole display into its scrollback when it is cleared from its top-left
// corner: the take-over must not do that after its line feeds, or a blank page of 24 lines
// stands between the shell's lines and the screen.
TEST(Scrollback, GnuScreenKeepsTheEarlierLinesAndNoBlankPage) {
  if (std::system("screen -v >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "skipped: GNU screen is not installed";
  }
  TempFolder t, logs;
  Batch(t);
  // The process id keeps test runs at the same time apart, since the later commands find the
  // session by this name.
  std::string session = "drospikr-e2e-" + std::to_string(getpid());
  std::string script = logs / "run.sh";
  {
    std::ofstream out(script);
    out << "cd '" << t.path() << "'\n"
        << "for i in 1 2 3; do echo \"earlier line $i\"; done\n"
        << "'" << ProgramPath() << "'\n"
        << "sleep 60\n";
  }
  // Started detached, so the call returns while the script runs on inside the session.
  std::string start = "TERM=xterm screen -dmS " + session + " -h 1000 sh '" + script + "'";
  ASSERT_EQ(std::system(start.c_str()), 0);
  std::string copy = logs / "copy.txt";
  // With -h the copy holds the scrollback as well as the display. A command that fails gives an
  // empty text, which the loop below takes as not drawn yet.
  auto hardcopy = [&] {
    std::string command = "screen -S " + session + " -X hardcopy -h '" + copy + "'";
    if (std::system(command.c_str()) != 0) return std::string();
    std::ifstream in(copy);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  std::string text;
  // Counts only the sleeps, 200 of 50 ms at most; the time the copies take comes on top.
  for (long waited = 0; waited < 10000; waited += 50) {
    text = hardcopy();
    if (text.find(kSummaryPrompt) != std::string::npos) break;
    usleep(50 * 1000);
  }
  // Before the assertions on the text: one that failed first would leave the test with the
  // detached session still running.
  std::system(("screen -S " + session + " -X quit >/dev/null 2>&1").c_str());
  ASSERT_NE(text.find(kSummaryPrompt), std::string::npos) << text;
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(Trimmed(line));
  // Keeps the indexes below, up to 4, in range.
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], "earlier line 1");
  EXPECT_EQ(lines[2], "earlier line 3");
  // The row the program started on, then its screen's first row.
  EXPECT_EQ(lines[3], "");
  // A search held to position 0, so the line must start with this text. A blank page in between
  // would leave an empty line here.
  EXPECT_EQ(lines[4].rfind("[Programming helpers:", 0), 0u) << lines[4];
}

TEST(EndCursor, TheShellsPromptAndNextOutputStartOnACleanLineBelowTheScreen) {
  struct Case {
    const char* what;
    std::function<void(const TempFolder&)> fixture;
    int status;
  } cases[] = {
      {"after the summary", Batch, 0},
      {"after the fatal report", [](const TempFolder& t) { t.File("shot001.bmp"); }, 1},
  };
  for (const Case& c : cases) {
    TempFolder t;
    c.fixture(t);
    EmulatedTerminal s(OptionsFor(t.path()));
    // Either prompt will do, since the two fixtures stop at different ones.
    ASSERT_TRUE(s.WaitUntil(
        [&] {
          std::string all = Screen(s, 25);
          return all.find(kSummaryPrompt) != std::string::npos ||
                 all.find(kFinalPrompt) != std::string::npos;
        },
        10000))
        << c.what;
    // The run must still be waiting, so that the end below is the key's doing.
    EXPECT_FALSE(s.WaitUntil([&] { return s.exited(); }, 300)) << c.what;
    s.Send("x");
    EXPECT_EQ(s.WaitForExit(), c.status) << c.what;
    // Kept to show later that the prompt, written from row 24 on, changes none of these 23 rows.
    std::string before = Screen(s, 23);
    EXPECT_EQ(Trimmed(s.Row(23)), kCredit) << c.what;
    EXPECT_EQ(s.cursorRow(), 24) << c.what;
    EXPECT_EQ(s.cursorColumn(), 1) << c.what;
    // Below the last row written, the terminal's own colours: on a light theme the prompt
    // stands on no black row.
    for (int r = 24; r <= 25; ++r) {
      for (int col = 1; col <= 80; ++col) {
        // -1 is the terminal's default background. An assertion that ends the test reports the
        // first wrong cell instead of up to 160.
        ASSERT_EQ(s.Background(r, col), -1) << c.what << " row " << r << " column " << col;
      }
    }
    // The shell's prompt starts on a clean line and covers nothing of the screen.
    vterm_input_write(s.emulator(), "$ date", 6);
    EXPECT_EQ(Screen(s, 23), before) << c.what;
    EXPECT_EQ(Trimmed(s.Row(24)), "$ date") << c.what;
  }
}

TEST(LargerTerminal, OldTextBesideAndBelowTheScreenIsClearedAndAResizeLeavesNothingBehind) {
  TempFolder t;
  Batch(t);
  SessionOptions options = OptionsFor(t.path());
  options.rows = 50;
  options.columns = 132;
  // Each string fills one row of 132 columns and the next wraps below it, so 49 rows are full and
  // the command line lands on row 50.
  for (int r = 1; r <= 49; ++r) options.shellLines += std::string(132, 'o');
  options.shellLines += "$ drospikr";
  EmulatedTerminal s(options);
  ASSERT_TRUE(s.WaitForText(19, kSummaryPrompt));
  EXPECT_EQ(Trimmed(s.Row(3)), kBanner);
  for (int r = 1; r <= 50; ++r) {
    std::string row = s.Row(r);
    // Index 80 is column 81, the first to the right of the 80-column screen.
    ASSERT_EQ(Trimmed(row.substr(80)), "") << r;  // beside the screen
    if (r > 25) {
      ASSERT_EQ(Trimmed(row), "") << r;  // below it
    }
  }
  // A resize: the terminal's re-wrapped leftovers are cleared before the screen comes back.
  vterm_input_write(s.emulator(), "\x1b[40;90Hleftover", 16);
  s.Resize(45, 120);
  ASSERT_TRUE(s.WaitUntil([&] { return Trimmed(s.Row(40)) == ""; }, 5000));
  EXPECT_EQ(Trimmed(s.Row(3)), kBanner);
  EXPECT_EQ(Trimmed(s.Row(19)), kSummaryPrompt);
  s.Send("x");
  EXPECT_EQ(s.WaitForExit(), 0);
  // The end row follows the program's screen, not the terminal, which has 45 rows by now.
  EXPECT_EQ(s.cursorRow(), 24);
}

}  // namespace
}  // namespace drospikr::e2e
