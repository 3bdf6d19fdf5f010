#include "command_line.h"

#include <string_view>

namespace drospikr {

const char kRefusedCommandLine[] = "drospikr: takes no arguments (see drospikr --help)";

CommandLine ParseCommandLine(std::span<const char* const> arguments) {
  if (arguments.empty()) return CommandLine::kRun;
  if (arguments.size() > 1) return CommandLine::kRefused;
  std::string_view a = arguments[0];
  if (a == "-h" || a == "--help") return CommandLine::kHelp;
  if (a == "-V" || a == "--version") return CommandLine::kVersion;
  return CommandLine::kRefused;
}

std::string UsageText() {
  return "Usage: drospikr\n"
         "\n"
         "Files the screenshots of the game Drossentar (shot001.bmp, shot002.bmp, ...) from the\n"
         "current folder into numbered sub-folders of its folder pics: pics/001, pics/002, ...\n"
         "up to pics/999, in order from shot001.bmp on, and never overwriting a file. Start it\n"
         "in the game folder, which must hold a folder named pics. It takes no arguments and\n"
         "reads no settings.\n"
         "\n"
         "Keys:\n"
         "  any key   stops a walk past sub-folders that already hold the name\n"
         "  Ctrl+\\    stops the run at once (*Break*)\n"
         "  Ctrl+S    holds the run until the next key\n"
         "\n"
         "Exit status:\n"
         "  0        the batch is done, or a key stopped it\n"
         "  1        the run ended on an error\n"
         "  2        a refused command line, or a terminal it cannot use\n"
         "  128+N    stopped by signal N\n"
         "\n"
         "Options:\n"
         "  -h, --help      this text\n"
         "  -V, --version   the version\n"
         "\n"
         "The manual: man drospikr\n";
}

std::string VersionText() { return std::string("drospikr ") + DROSPIKR_VERSION + "\n"; }

}  // namespace drospikr
