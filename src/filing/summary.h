// The progress dots and the closing summary.
//
// ShowProgressDots is a subroutine called right before each move: it extends the "Please
// wait" line by a dot for the fifth and the tenth file. Summary, the resume point of every
// run that neither a key nor a fatal error ended, shows how many files were moved, waits for a
// key and ends the program.
#ifndef DROSPIKR_FILING_SUMMARY_H_
#define DROSPIKR_FILING_SUMMARY_H_

#include "filing/filing_state.h"
#include "filing/points.h"
#include "services/trap/program.h"

namespace drospikr {

void AddSummary(Program& program, Filing& filing);

}  // namespace drospikr

#endif  // DROSPIKR_FILING_SUMMARY_H_
