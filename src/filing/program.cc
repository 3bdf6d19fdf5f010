#include "filing/program.h"

#include <string_view>

#include "filing/error_trap.h"
#include "filing/filing_loop.h"
#include "filing/number_stepping.h"
#include "filing/start_up.h"
#include "filing/summary.h"
#include "services/console/console.h"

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

void AddText(Program& program, Filing& filing, int row, int column, const char* text) {
  Console& c = filing.console;
  program.Add([&c, row, column] { return c.Locate(row, column); });
  program.Add([&c, text = std::string_view(text)] { c.PrintText(text, true); });
}

void AddColouredText(Program& program, Filing& filing, int colour, int row, int column,
                     const char* text) {
  Console& c = filing.console;
  program.Add([&c, colour] { return c.SetForeground(colour); });
  AddText(program, filing, row, column, text);
}

}  // namespace drospikr
