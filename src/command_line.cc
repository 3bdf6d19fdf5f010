/*
 * Turns the words after the program name into an Arguments value: an action, a run mode, an
 * optional folder and, for a bad command line, the refusal text. ParseCommandLine collects flags
 * through getopt_long, then checks which of them may go together, and only then picks the mode.
 * Nothing is printed or exited from here; refusals, usage and version come back as strings. The
 * platform block supplies the passages of the help text that differ on Windows, and UsageText
 * joins them with the common ones.
 */
#include "command_line.h"

#include <getopt.h>

#include <vector>

#include "services/host_terms.h"
#include "services/quoting.h"

namespace drospikr {

namespace {

// A word of the command line in a refusal: in quotes, or as a shell would need it written.
std::string Named(const std::string& word) {
  std::string quoted = ShownName(word);  // a folder given on Windows keeps its "\\"
  // ShownName returning the word unchanged means it added no quoting, so plain quotes go round it
  // here; otherwise its own form stands, and quotes are not doubled.
  return quoted == word ? "'" + word + "'" : quoted;
}

#if defined(_WIN32)
constexpr char kBreakAndPauseKeys[] =
    "  Ctrl+Break or Ctrl+\\\n"
    "            stops the run at once (*Break*)\n"
    "  Pause, Ctrl+NumLock or Ctrl+S\n"
    "            holds the run until the next key\n";
constexpr char kManual[] = "The manual: README.txt, beside drospikr.exe in the zip it came in\n";
// Ends without a newline, unlike the passages around it, because UsageText goes on with a sentence
// on the same line.
constexpr char kSubFolders[] =
    "the current folder, go in order from shot001.bmp on into pics\\001, pics\\002,\n"
    "... up to pics\\999 there.";
// Windows programs take "/?" for their help.
constexpr bool kSlashQuestionIsHelp = true;
constexpr char kDoneStatus[] =
    "  0        the batch is done, a key stopped the walk, or Ctrl+Break or Ctrl+\\\n"
    "           stopped the screen\n";
// The status of every console program that such an event stops, as cmd shows it.
constexpr char kStoppedStatus[] =
    "  -1073741510\n"
    "           (0xC000013A) stopped by Ctrl+C or Ctrl+Break with no screen, by\n"
    "           a Ctrl+C event, or by the console closing\n";
#else
constexpr char kBreakAndPauseKeys[] =
    "  Ctrl+\\    stops the run at once (*Break*)\n"
    "  Ctrl+S    holds the run until the next key\n";
constexpr char kManual[] = "The manual: man drospikr\n";
constexpr char kSubFolders[] =
    "the current folder, go in order from shot001.bmp on into pics/001, pics/002,\n"
    "... up to pics/999 there.";
// Here "/?" is a valid path, so it goes through the parse and is taken as a folder.
constexpr bool kSlashQuestionIsHelp = false;
constexpr char kDoneStatus[] =
    "  0        the batch is done, a key stopped the walk, or Ctrl+\\ stopped it\n";
constexpr char kStoppedStatus[] = "  128+N    stopped by signal N\n";
#endif
}  // namespace

// Help and version win as soon as the scan reaches them: "-n -b -h" gives help, since conflicts
// are checked after the loop, while an unknown option standing before "-h" is refused first.
Arguments ParseCommandLine(std::span<const char* const> arguments) {
  // The run with no arguments, the common one, costs no parse: the scan's first call alone
  // touches pages of the C library no run needs.
  if (arguments.empty()) return Arguments{};
  if (kSlashQuestionIsHelp && std::string_view(arguments[0]) == "/?") {
    return {CommandLine::kHelp, RunMode::kInteractive, std::nullopt, ""};
  }
  // getopt_long permutes the pointers it is given: a copy of them, after a name of its own.
  std::vector<std::string> words{"drospikr"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  // The pointers are taken once words has its final size; adding a word later could move the
  // strings and leave these dangling. The closing null is the usual end of an argv.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // "undo" and "history" return 'u' and 'H' just to reach their cases in the switch. Neither
  // letter is in the short option string "hVnb", so "-u" and "-H" are refused as unknown.
  static const option kLong[] = {{"help", no_argument, nullptr, 'h'},
                                 {"version", no_argument, nullptr, 'V'},
                                 {"dry-run", no_argument, nullptr, 'n'},
                                 {"batch", no_argument, nullptr, 'b'},
                                 {"undo", no_argument, nullptr, 'u'},
                                 {"history", no_argument, nullptr, 'H'},
                                 {nullptr, 0, nullptr, 0}};
  opterr = 0;  // the refusals are this program's own lines
  optind = 0;  // a fresh scan each call
  Arguments out;
  bool dryRun = false, batch = false, undo = false, history = false;
  // Fills in the shared result and returns a copy, so a caller can write "return refuse(...)".
  // Mode and folder are still at their defaults then, as both are set after the last check.
  auto refuse = [&out](const std::string& why) {
    out.action = CommandLine::kRefused;
    out.refusal = "drospikr: " + why + " (see drospikr --help)\n";
    return out;
  };
  int argc = static_cast<int>(words.size());
  for (int c; (c = getopt_long(argc, argv.data(), "hVnb", kLong, nullptr)) != -1;) {
    switch (c) {
      case 'h':
        return {CommandLine::kHelp, RunMode::kInteractive, std::nullopt, ""};
      case 'V':
        return {CommandLine::kVersion, RunMode::kInteractive, std::nullopt, ""};
      case 'n':
        dryRun = true;
        break;
      case 'b':
        batch = true;
        break;
      case 'u':
        undo = true;
        break;
      case 'H':
        history = true;
        break;
      default: {
        // A long option as it was written; a short one alone, even inside a bundle.
        std::string written = argv[optind - 1];
        if (written.rfind("--", 0) != 0) {
          return refuse("unknown option " + Named("-" + std::string(1, static_cast<char>(optopt))));
        }
        // With "--batch=1" the name is cut to "--batch", found in the table and refused for its
        // value; "--foo=1" matches no entry and is refused as unknown under the name "--foo".
        if (size_t value = written.find('='); value != std::string::npos) {
          std::string name = written.substr(0, value);
          for (const option& o : kLong) {
            if (o.name && name == std::string("--") + o.name) {
              return refuse("the option " + Named(name) + " takes no value");
            }
          }
          written = name;
        }
        return refuse("unknown option " + Named(written));
      }
    }
  }
  // Dry run with undo is the one pair let through; it becomes kPlannedUndo below.
  if (dryRun && batch) return refuse("--dry-run and --batch cannot be given together");
  if (undo && batch) return refuse("--undo and --batch cannot be given together");
  if (history && (dryRun || batch || undo)) return refuse("--history goes with no other option");
  // By now getopt_long has moved the options ahead of the other words, so those from optind on are
  // folders. "a -n b" becomes "drospikr -n a b" with argc 4 and optind 2: two folders, and the
  // refusal names "b".
  if (argc - optind > 1) {
    return refuse("one folder at most (" + Named(argv[optind + 1]) + " is a second one)");
  }
  if (optind < argc) out.folder = argv[optind];
  out.mode = history  ? RunMode::kHistory
             : undo   ? (dryRun ? RunMode::kPlannedUndo : RunMode::kUndo)
             : dryRun ? RunMode::kDryRun
             : batch  ? RunMode::kBatch
                      : RunMode::kInteractive;
  return out;
}

// The std::string around kSubFolders is needed: the literal before it and a bare char array cannot
// be joined with +.
std::string UsageText() {
  return "Usage: drospikr [OPTION]... [FOLDER]\n"
         "Files the game's screenshots into numbered sub-folders of pics, never\n"
         "overwriting one.\n"
         "\n"
         "The screenshots of Drossentar (shot001.bmp, shot002.bmp, ...) in FOLDER, or in\n" +
         std::string(kSubFolders) +
         " The folder must hold a folder named pics. Without\n"
         "options the run shows its screen in the " +
         kScreenName +
         " and waits for a key at the\n"
         "end; it reads no settings.\n"
         "\n"
         "Options:\n"
         "  -n, --dry-run   print what a run would do now, and touch nothing\n"
         "  -b, --batch     file with no screen and no keys, printing each move (for\n"
         "                  scripts and scheduled jobs)\n"
         "      --undo      move the screenshots of the last run back where they were\n"
         "                  (with -n: print what it would do)\n"
         "      --history   list the runs that filed the folder, from their record\n"
         "  -h, --help      this text\n"
         "  -V, --version   the version\n"
         "\n"
         "Keys:\n"
         "  any key   stops a walk past sub-folders that already hold the screenshot's\n"
         "            name (typed before the start, too)\n" +
         std::string(kBreakAndPauseKeys) +
         "\n"
         "Exit status:\n" +
         kDoneStatus +
         "  1        the run ended on an error (a dry run: it would)\n"
         "  2        a refused command line, a folder it cannot enter or that another\n"
         "           run holds, or a " +
         kScreenName + " it cannot use\n" + kStoppedStatus + "\n" + std::string(kManual);
}

std::string VersionText() { return std::string("drospikr ") + DROSPIKR_VERSION + "\n"; }

}  // namespace drospikr
