// The filing program: every statement of the utility, at its program points.
//
// Each part of the logic adds its statements to one Program; the trap layer's Runner then
// executes it from StartUp. Statements read and write Filing::state and call the services.
#ifndef DROSPIKR_FILING_PROGRAM_H_
#define DROSPIKR_FILING_PROGRAM_H_

#include "filing/filing_state.h"
#include "filing/points.h"
#include "services/trap/program.h"

namespace drospikr {

// The whole program, starting at StartUp; its points are checked (std::logic_error).
Program BuildFilingProgram(Filing& filing);

}  // namespace drospikr

#endif  // DROSPIKR_FILING_PROGRAM_H_
