// The runs with no screen and no keys: a dry run, which plans on the folder as it is now and
// touches nothing, and a batch run, which files as the interactive run does. Both run the one
// filing program and print to standard output a line for each step, then an end line that
// says how many files were (or would be) moved, what stayed behind and why the run stopped.
// Names are shown as spelled on disk, made safe to print (quoting.h). The terminating signals
// are caught from the start until the end line is out; output that cannot be written ends
// the run at the next statement, as a terminal that fails does. The glue between the layers,
// beside the entry.
#ifndef DROSPIKR_UNATTENDED_H_
#define DROSPIKR_UNATTENDED_H_

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "filing_run.h"
#include "services/files/files.h"

namespace drospikr {

// How a run ended, as the end line tells it.
struct RunEnd {
  int moved = 0;            // moves made, or planned
  std::string at;           // the screenshot the run stopped at, as on disk where it is there
  std::string pics;         // the folder pics, as the game folder spells it
  bool batchDone = false;   // the next screenshot is missing: the ordinary end
  bool atCapacity = false;  // no sub-folder up to 999 had room
  int fatalCode = 0;        // the fatal report's code; 0 when there was none
  int errorCode = 0;        // the unexpected error's code
  int signal = 0;           // the terminating signal; 0 when none came
  std::string leftFirst;    // the first screenshot still in the game folder; empty: none
  int leftMore = 0;         // and how many more
  // Ends of the screen run alone.
  bool halted = false;      // a key halted the walk
  bool breakKey = false;    // the break key stopped it
  bool gone = false;        // the terminal failed
  bool inputEnded = false;  // redirected keyboard input ran out
};

// "mkdir pics/004", or "shot037.bmp -> pics/004/shot037.bmp".
std::string ActionLine(const FileAction& action);
// "36 files moved; shot039.bmp and 11 more were not moved: shot038.bmp is missing" (a plan
// says "would be moved"). A line wider than 79 columns is broken after its colon, the reason
// on a second line indented by two blanks.
std::string EndLine(const RunEnd& end, bool planned);
// From the names of the game folder: the screenshots still there, in the order of their
// numbers, into `end` (leftFirst, leftMore); the spelling of `end.at` and of pics there.
void FindLeftBehind(const std::vector<std::string>& names, RunEnd& end);

// How the run `run` ended, as its end line tells it: moves, the end and what stayed unknown.
RunEnd EndOf(const FilingOutcome& run, int signal);

// Runs the filing program on `files` (the game folder `folder`'s) as `mode` asks (kDryRun or
// kBatch): the step lines and the end line to `out`, and for a batch run's error end its line
// to `err` instead when the two are one file, else as well; a batch is recorded
// (run_record.h). Returns the exit status the run, or for a plan the real run, ends with.
int RunUnattended(Files& files, const std::string& folder, RunMode mode, std::FILE* out,
                  std::FILE* err);

}  // namespace drospikr

#endif  // DROSPIKR_UNATTENDED_H_
