// The filing program run once, for every kind of run: the screen run, the batch and the plan
// build it, run it and read how it ended here alone, on the console and the files they give.
// The glue between the layers, beside the entry.
#ifndef DROSPIKR_FILING_RUN_H_
#define DROSPIKR_FILING_RUN_H_

#include "filing/filing_state.h"
#include "services/console/console.h"
#include "services/files/files.h"

namespace drospikr {

// How a run of the filing program ended.
struct FilingOutcome {
  int status = 0;           // the exit status it ends with
  int moved = 0;            // the moves the files told of: made, or planned
  bool inputEnded = false;  // redirected keyboard input ran out at a key check
  bool breakKey = false;    // the break key stopped it
  FilingState state;        // the program's variables at the end
  int lastCode = 0;         // the trap's last code (the fatal report's, after one)
  int lastDelivered = 0;    // the last code delivered to the handler
};

// Runs the filing program from its start on `console` (opened) and `files`. `step`, when
// given, hears every step the files made (or planned), once it is whole, with the names as on
// disk. The files tell their steps to this run alone until it returns. With `keepFolders`, what
// the files keep of folders outlives the run, for the caller to ask and then let go
// (Files::ForgetFolders); else it is let go as the run closes down.
FilingOutcome RunFilingProgram(Console& console, Files& files, const ActionSink& step = {},
                               bool keepFolders = false);

}  // namespace drospikr

#endif  // DROSPIKR_FILING_RUN_H_
