// The two three-digit counters, held as text and stepped digit by digit by character code.
//
// AdvanceDirectory steps the sub-folder number in dirName, writes or blanks the milestone
// lines at rows 17 and 18, and at 999 sets atCapacity and jumps to ErrorTrap without
// returning. MoveAndStepFile counts and moves the screenshot to targetPath (a failing
// rename raises its code), then steps the file number in fileName; after 999 it starts again
// at shot001.bmp and jumps into AdvanceDirectory, which continues at AfterWrapStep.
#ifndef DROSPIKR_FILING_NUMBER_STEPPING_H_
#define DROSPIKR_FILING_NUMBER_STEPPING_H_

#include "filing/filing_state.h"
#include "filing/points.h"
#include "services/trap/program.h"

namespace drospikr {

extern const char kMilestoneLine1[];
extern const char kMilestoneLine2[];

void AddNumberStepping(Program& program, Filing& filing);

}  // namespace drospikr

#endif  // DROSPIKR_FILING_NUMBER_STEPPING_H_
