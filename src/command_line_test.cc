/*
 * Runs the parser over a table of command lines and compares the action, mode, folder and refusal
 * line of each with what its row expects. The usage and version texts are then searched for
 * required and forbidden words and measured for width. Where the host matters, _WIN32 picks the
 * expected values at compile time. The checks are all EXPECT, so one failing row does not hide the
 * rows after it.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace drospikr {
namespace {

TEST(ParseCommandLine, OptionsAndAFolderAreTakenAndEverythingElseIsRefusedWithItsLine) {
  constexpr RunMode kI = RunMode::kInteractive, kN = RunMode::kDryRun, kB = RunMode::kBatch;
  constexpr CommandLine kRun = CommandLine::kRun, kHelp = CommandLine::kHelp,
                        kVersion = CommandLine::kVersion, kRefused = CommandLine::kRefused;
  // A refused row expects the default mode and no folder, whatever was read before the refusal:
  // "-nx" expects kInteractive although n comes first, and "a" "b" expects no folder although "a"
  // was acceptable alone.
  struct Case {
    std::vector<const char*> arguments;
    CommandLine action;
    RunMode mode;
    // An empty name is not the same as none: {""} expects a folder that is present and empty,
    // {"--"} expects no folder.
    const char* folder;   // nullptr: none given
    const char* refusal;  // the line, without "drospikr: " and " (see drospikr --help)\n"
  } cases[] = {
    {{}, kRun, kI, nullptr, ""},
    {{"-h"}, kHelp, kI, nullptr, ""},
    {{"--help"}, kHelp, kI, nullptr, ""},
    {{"-V"}, kVersion, kI, nullptr, ""},
    {{"--version"}, kVersion, kI, nullptr, ""},
    {{"--help", "--version"}, kHelp, kI, nullptr, ""},
    {{"--version", "--help"}, kVersion, kI, nullptr, ""},
    {{"--help", "extra", "more"}, kHelp, kI, nullptr, ""},
    {{"-n"}, kRun, kN, nullptr, ""},
    {{"--dry-run"}, kRun, kN, nullptr, ""},
    {{"--dry"}, kRun, kN, nullptr, ""},  // a long option by any unambiguous start
    {{"-b"}, kRun, kB, nullptr, ""},
    {{"--batch"}, kRun, kB, nullptr, ""},
    {{"-nn"}, kRun, kN, nullptr, ""},
    {{"game"}, kRun, kI, "game", ""},
    {{"-b", "game"}, kRun, kB, "game", ""},
    {{"game", "-n"}, kRun, kN, "game", ""},
    {{"--", "-n"}, kRun, kI, "-n", ""},
    {{"--"}, kRun, kI, nullptr, ""},
    {{""}, kRun, kI, "", ""},
    {{"-nb"}, kRefused, kI, nullptr, "--dry-run and --batch cannot be given together"},
    {{"-n", "--batch"}, kRefused, kI, nullptr, "--dry-run and --batch cannot be given together"},
    {{"-v"}, kRefused, kI, nullptr, "unknown option '-v'"},
    {{"-nx"}, kRefused, kI, nullptr, "unknown option '-x'"},
    {{"--bogus"}, kRefused, kI, nullptr, "unknown option '--bogus'"},
    {{"-help"}, kHelp, kI, nullptr, ""},  // -h first, as a bundle
    {{"-ehlp"}, kRefused, kI, nullptr, "unknown option '-e'"},
    {{"--bogus=1"}, kRefused, kI, nullptr, "unknown option '--bogus'"},
    {{"--batch=yes"}, kRefused, kI, nullptr, "the option '--batch' takes no value"},
    {{"-x", "--help"}, kRefused, kI, nullptr, "unknown option '-x'"},
    {{"a", "b"}, kRefused, kI, nullptr, "one folder at most ('b' is a second one)"},
#if defined(_WIN32)
    {{"/?"}, kHelp, kI, nullptr, ""},  // the help, as every Windows program answers it
#else
    {{"/?"}, kRun, kI, "/?", ""},  // a folder, as any other name
#endif
  };
  for (const Case& c : cases) {
    std::string what;
    // Labels a failure with its row: "-n", "--batch" shows as "[-n --batch ]".
    for (const char* a : c.arguments) what += std::string(a) + " ";
    Arguments parsed = ParseCommandLine(c.arguments);
    EXPECT_EQ(parsed.action, c.action) << "[" << what << "]";
    EXPECT_EQ(parsed.mode, c.mode) << "[" << what << "]";
    EXPECT_EQ(parsed.folder.has_value(), c.folder != nullptr) << "[" << what << "]";
    // Presence is compared above; the name is read only when both sides have one, since neither a
    // null pointer nor an empty optional may be dereferenced.
    if (c.folder && parsed.folder) {
      EXPECT_EQ(*parsed.folder, c.folder) << "[" << what << "]";
    }
    // "unknown option '-v'" becomes "drospikr: unknown option '-v' (see drospikr --help)\n". An
    // empty text stays empty, so accepted rows also prove that no refusal was written.
    std::string refusal =
        *c.refusal ? std::string("drospikr: ") + c.refusal + " (see drospikr --help)\n" : "";
    EXPECT_EQ(parsed.refusal, refusal) << "[" << what << "]";
  }
}

TEST(UsageText, NamesEveryExitStatusAndTheBreakKeysOwn) {
#if defined(_WIN32)
  // Both spellings are the same 32 bits: 0xC000013A is 3221225786, and less 2^32 it is
  // -1073741510. The line break and indent are part of the match, so rewrapping the usage text
  // means changing this too.
  const char* kStopped = "-1073741510\n           (0xC000013A) stopped by Ctrl+C";
  const char* kBreak = "or Ctrl+Break or Ctrl+\\\n           stopped the screen";
#else
  const char* kStopped = "128+N    stopped by signal N";
  const char* kBreak = "or Ctrl+\\ stopped it";
#endif
  // The spaces around 0, 1 and 2 keep a digit inside a longer number from matching.
  for (const char* needle : {"Usage: drospikr [OPTION]... [FOLDER]\n", "  0 ", "  1 ", "  2 ",
                             kStopped, kBreak, "-n, --dry-run", "-b, --batch"}) {
    EXPECT_NE(UsageText().find(needle), std::string::npos) << needle;
  }
}

TEST(UsageText, SaysWhatTheHostCallsItsScreenAndWritesItsNamesTheHostsWayAndFitsItsWidth) {
#if defined(_WIN32)
  const char* const kWords[] = {"in the console", "pics\\001, pics\\002", "pics\\999"};
  const char* const kNot[] = {"terminal", "pics/"};
#else
  const char* const kWords[] = {"in the terminal", "pics/001, pics/002", "pics/999"};
  const char* const kNot[] = {"console", "pics\\"};
#endif
  std::string text = UsageText();
  for (const char* word : kWords) EXPECT_NE(text.find(word), std::string::npos) << word;
  for (const char* word : kNot) EXPECT_EQ(text.find(word), std::string::npos) << word;
  // Measures each line without its line end: in "ab\ncd\n" the first is 2 - 0 = 2 wide, the next
  // starts at 3 and is 5 - 3 = 2 wide, and the search from 6 finds nothing and stops.
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    EXPECT_LE(end - at, 79u) << text.substr(at, end - at);
  }
}

TEST(VersionText, IsTheProgramsNameAndTheProjectVersion) {
  EXPECT_EQ(VersionText(), std::string("drospikr ") + DROSPIKR_VERSION + "\n");
  // Both sides above could agree on an empty version, so that is ruled out separately.
  EXPECT_NE(std::string(DROSPIKR_VERSION), "");
}

}  // namespace
}  // namespace drospikr
