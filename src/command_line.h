// The command line: drospikr [OPTION]... [FOLDER]. Without arguments the run is the
// interactive one in the current folder. Pure: it prints nothing itself.
#ifndef DROSPIKR_COMMAND_LINE_H_
#define DROSPIKR_COMMAND_LINE_H_

#include <optional>
#include <span>
#include <string>

namespace drospikr {

enum class CommandLine { kRun, kHelp, kVersion, kRefused };

// How a run files: on the screen with the keyboard, as a plan that touches nothing, or for a
// script, with no screen and no keys.
enum class RunMode { kInteractive, kDryRun, kBatch, kUndo, kPlannedUndo, kHistory };

struct Arguments {
  CommandLine action = CommandLine::kRun;
  RunMode mode = RunMode::kInteractive;
  std::optional<std::string> folder;  // the game folder given; none: the current one
  std::string refusal;                // kRefused: the line for standard error, with its line end
};

// What the arguments after the program's name ask for. Options may be bundled (-nb) and
// given anywhere; "--" ends them. The first of --help and --version is answered; an unknown
// option, a second folder, or options that exclude each other are refused (--undo goes with
// --dry-run alone, --history with nothing).
Arguments ParseCommandLine(std::span<const char* const> arguments);

// The usage, for standard output; no line is wider than 79 columns.
std::string UsageText();
// "drospikr" and the version, and a line end.
std::string VersionText();

}  // namespace drospikr

#endif  // DROSPIKR_COMMAND_LINE_H_
