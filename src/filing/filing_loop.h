// The filing loop, from LoopTop: probe the next screenshot and its destination, pass after
// pass.
//
// A probe that fails raises its code and the pass is abandoned: ErrorTrap decides. When both
// probes succeed the destination name is taken, so the loop tries the next sub-folder and looks
// for a key press; a key ends the program with ".. Done" and the "halted" message. AfterMove
// is the resume point behind a move and leads back to LoopTop.
#ifndef DROSPIKR_FILING_FILING_LOOP_H_
#define DROSPIKR_FILING_FILING_LOOP_H_

#include "filing/filing_state.h"
#include "filing/points.h"
#include "services/trap/program.h"

namespace drospikr {

void AddFilingLoop(Program& program, Filing& filing);

}  // namespace drospikr

#endif  // DROSPIKR_FILING_FILING_LOOP_H_
