// The command line. The utility takes no arguments; it answers only -h/--help and
// -V/--version, and refuses anything else. Pure: it prints nothing itself.
#ifndef DROSPIKR_COMMAND_LINE_H_
#define DROSPIKR_COMMAND_LINE_H_

#include <span>
#include <string>

namespace drospikr {

enum class CommandLine { kRun, kHelp, kVersion, kRefused };

// What the arguments after the program's name ask for.
CommandLine ParseCommandLine(std::span<const char* const> arguments);

// The usage, for standard output.
std::string UsageText();
// "drospikr" and the version, and a line end.
std::string VersionText();
// The one line for standard error when the command line is refused.
extern const char kRefusedCommandLine[];

}  // namespace drospikr

#endif  // DROSPIKR_COMMAND_LINE_H_
