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

// Adds the two statements that place a text and write it, ending its line. The text is the
// program's own, of static storage (a literal): the statement keeps only where it is.
void AddText(Program& program, Filing& filing, int row, int column, const char* text);
// The same, for texts written in a colour: three statements.
void AddColouredText(Program& program, Filing& filing, int colour, int row, int column,
                     const char* text);

}  // namespace drospikr

#endif  // DROSPIKR_FILING_PROGRAM_H_
