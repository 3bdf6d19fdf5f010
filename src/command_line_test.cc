#include "command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace drospikr {
namespace {

TEST(ParseCommandLine, NoArgumentsRunsOnlyHelpAndVersionAreAnsweredAndTheRefusedOneIsNamed) {
  struct Case {
    std::vector<const char*> arguments;
    CommandLine action;
    const char* refused;
  } cases[] = {
      {{}, CommandLine::kRun, ""},
      {{"-h"}, CommandLine::kHelp, ""},
      {{"--help"}, CommandLine::kHelp, ""},
      {{"-V"}, CommandLine::kVersion, ""},
      {{"--version"}, CommandLine::kVersion, ""},
      {{"-v"}, CommandLine::kRefused, "-v"},
      {{"--h"}, CommandLine::kRefused, "--h"},
      {{"-help"}, CommandLine::kRefused, "-help"},
      {{""}, CommandLine::kRefused, ""},
      {{"pics"}, CommandLine::kRefused, "pics"},
      {{"--"}, CommandLine::kRefused, "--"},
      {{"pics", "-h"}, CommandLine::kRefused, "pics"},
      {{"-h", "-V"}, CommandLine::kRefused, "-V"},
      {{"--help", "extra"}, CommandLine::kRefused, "extra"},
  };
  for (const Case& c : cases) {
    std::string what;
    for (const char* a : c.arguments) what += std::string(a) + " ";
    Arguments parsed = ParseCommandLine(c.arguments);
    EXPECT_EQ(parsed.action, c.action) << "[" << what << "]";
    EXPECT_EQ(parsed.refused, c.refused) << "[" << what << "]";
  }
}

TEST(UsageText, NamesEveryExitStatusAndTheBreakKeysOwn) {
  for (const char* needle : {"  0 ", "  1 ", "  2 ", "128+N", "or Ctrl+\\ stopped it"}) {
    EXPECT_NE(UsageText().find(needle), std::string::npos) << needle;
  }
}

TEST(RefusalText, NamesTheArgumentOnOneLine) {
  EXPECT_EQ(RefusalText("--bogus"),
            "drospikr: unknown argument '--bogus' (it takes no arguments; see drospikr --help)\n");
}

TEST(VersionText, IsTheProgramsNameAndTheProjectVersion) {
  EXPECT_EQ(VersionText(), std::string("drospikr ") + DROSPIKR_VERSION + "\n");
  EXPECT_NE(std::string(DROSPIKR_VERSION), "");
}

}  // namespace
}  // namespace drospikr
