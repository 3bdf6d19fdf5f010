// The program's entry, StartUp: the instruction screen, the trap and the first values.
//
// It clears the screen, writes the instructions at their rows, columns and colours, installs
// ErrorTrap as the handler (only now: an error in the screen statements is not trapped),
// gives the state its first values and continues at LoopTop.
#ifndef DROSPIKR_FILING_START_UP_H_
#define DROSPIKR_FILING_START_UP_H_

#include "filing/filing_state.h"
#include "filing/points.h"
#include "services/trap/program.h"

namespace drospikr {

extern const char kBanner[];
extern const char kCredit[];

void AddStartUp(Program& program, Filing& filing);

}  // namespace drospikr

#endif  // DROSPIKR_FILING_START_UP_H_
