#include "command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace drospikr {
namespace {

TEST(ParseCommandLine, NoArgumentsRunsAndOnlyHelpAndVersionAreAnswered) {
  struct Case {
    std::vector<const char*> arguments;
    CommandLine action;
  } cases[] = {
      {{}, CommandLine::kRun},
      {{"-h"}, CommandLine::kHelp},
      {{"--help"}, CommandLine::kHelp},
      {{"-V"}, CommandLine::kVersion},
      {{"--version"}, CommandLine::kVersion},
      {{"-v"}, CommandLine::kRefused},
      {{"--h"}, CommandLine::kRefused},
      {{"-help"}, CommandLine::kRefused},
      {{""}, CommandLine::kRefused},
      {{"pics"}, CommandLine::kRefused},
      {{"--"}, CommandLine::kRefused},
      {{"-h", "-V"}, CommandLine::kRefused},
      {{"--help", "extra"}, CommandLine::kRefused},
  };
  for (const Case& c : cases) {
    std::string what;
    for (const char* a : c.arguments) what += std::string(a) + " ";
    EXPECT_EQ(ParseCommandLine(c.arguments), c.action) << "[" << what << "]";
  }
}

TEST(VersionText, IsTheProgramsNameAndTheProjectVersion) {
  EXPECT_EQ(VersionText(), std::string("drospikr ") + DROSPIKR_VERSION + "\n");
  EXPECT_NE(std::string(DROSPIKR_VERSION), "");
}

}  // namespace
}  // namespace drospikr
