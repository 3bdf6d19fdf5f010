#include "command_line.h"

namespace drospikr {

namespace {
#if defined(_WIN32)
constexpr char kBreakAndPauseKeys[] =
    "  Ctrl+Break or Ctrl+\\\n"
    "            stops the run at once (*Break*)\n"
    "  Pause, Ctrl+NumLock or Ctrl+S\n"
    "            holds the run until the next key\n";
constexpr char kManual[] = "The manual: README.md, in the zip that drospikr.exe came in\n";
#else
constexpr char kBreakAndPauseKeys[] =
    "  Ctrl+\\    stops the run at once (*Break*)\n"
    "  Ctrl+S    holds the run until the next key\n";
constexpr char kManual[] = "The manual: man drospikr\n";
#endif
}  // namespace

Arguments ParseCommandLine(std::span<const char* const> arguments) {
  if (arguments.empty()) return {};
  std::string_view first = arguments[0];
  CommandLine action = CommandLine::kRefused;
  if (first == "-h" || first == "--help") action = CommandLine::kHelp;
  if (first == "-V" || first == "--version") action = CommandLine::kVersion;
  if (action == CommandLine::kRefused) return {action, std::string(first)};
  // An option takes nothing after it either.
  if (arguments.size() > 1) return {CommandLine::kRefused, arguments[1]};
  return {action, ""};
}

std::string UsageText() {
  return "Usage: drospikr\n"
         "\n"
         "Files the screenshots of the game Drossentar (shot001.bmp, shot002.bmp, ...)\n"
         "from the current folder into numbered sub-folders of its folder pics:\n"
         "pics/001, pics/002, ... up to pics/999, in order from shot001.bmp on, and\n"
         "never overwriting a file. Start it in a terminal in the game folder, which\n"
         "must hold a folder named pics. It takes no arguments and reads no settings.\n"
         "\n"
         "Keys:\n"
         "  any key   stops a walk past sub-folders that already hold the screenshot's\n"
         "            name (typed before the start, too)\n" +
         std::string(kBreakAndPauseKeys) +
         "\n"
         "Exit status:\n"
         "  0        the batch is done, a key stopped the walk, or Ctrl+\\ stopped it\n"
         "  1        the run ended on an error\n"
         "  2        a refused command line, or a terminal it cannot use\n"
         "  128+N    stopped by signal N\n"
         "\n"
         "Options:\n"
         "  -h, --help      this text\n"
         "  -V, --version   the version\n"
         "\n" +
         std::string(kManual);
}

std::string VersionText() { return std::string("drospikr ") + DROSPIKR_VERSION + "\n"; }

std::string RefusalText(std::string_view argument) {
  return "drospikr: unknown argument '" + std::string(argument) +
         "' (it takes no arguments; see drospikr --help)\n";
}

}  // namespace drospikr
