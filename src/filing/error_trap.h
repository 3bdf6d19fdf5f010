// ErrorTrap: the one error handler, where the codes of the probes become decisions.
//
// Every run writes the helpers line at row 1. A missing destination file (53 while probing
// the destination) means a move; a missing sub-folder (76) means it is created and the file
// moved; both resume at AfterMove. 75 jumps back to LoopTop with the trap still busy. A
// missing screenshot ends the batch; anything else, capacity included, is reported; both
// resume at Summary. The capacity and unexpected-error outcomes mark the run failed.
#ifndef DROSPIKR_FILING_ERROR_TRAP_H_
#define DROSPIKR_FILING_ERROR_TRAP_H_

#include "filing/filing_state.h"
#include "filing/points.h"
#include "services/trap/program.h"

namespace drospikr {

// The original program's address, not someone to write to.
inline constexpr char kContactAddress[] = "support@fernwik.example";

void AddErrorTrap(Program& program, Filing& filing);

}  // namespace drospikr

#endif  // DROSPIKR_FILING_ERROR_TRAP_H_
