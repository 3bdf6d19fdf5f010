// The command line. The utility takes no arguments; it answers only -h/--help and
// -V/--version, and refuses anything else. Pure: it prints nothing itself.
#ifndef DROSPIKR_COMMAND_LINE_H_
#define DROSPIKR_COMMAND_LINE_H_

#include <span>
#include <string>
#include <string_view>

namespace drospikr {

enum class CommandLine { kRun, kHelp, kVersion, kRefused };

struct Arguments {
  CommandLine action = CommandLine::kRun;
  std::string refused;  // kRefused: the first argument that is not taken
};

// What the arguments after the program's name ask for.
Arguments ParseCommandLine(std::span<const char* const> arguments);

// The usage, for standard output; no line is wider than 79 columns.
std::string UsageText();
// "drospikr" and the version, and a line end.
std::string VersionText();
// The one line (with its line end) for standard error when `argument` is refused.
std::string RefusalText(std::string_view argument);

}  // namespace drospikr

#endif  // DROSPIKR_COMMAND_LINE_H_
