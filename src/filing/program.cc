#include "filing/program.h"

#include "filing/error_trap.h"
#include "filing/filing_loop.h"
#include "filing/number_stepping.h"
#include "filing/start_up.h"
#include "filing/summary.h"

namespace drospikr {

Program BuildFilingProgram(Filing& filing) {
  Program program;
  program.Reserve(256);  // room for all of its some 200 statements: none is moved while it grows
  AddStartUp(program, filing);
  AddFilingLoop(program, filing);
  AddNumberStepping(program, filing);
  AddErrorTrap(program, filing);
  AddSummary(program, filing);
  program.Check();
  return program;
}

}  // namespace drospikr
