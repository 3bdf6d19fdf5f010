/*
 * Turns a text into separate statements, run later in the order added: the colour if one is given,
 * then the position, then the writing.
 */
#include "filing/texts.h"

#include "services/console/console.h"

namespace drospikr {

void AddText(Program& program, Filing& filing, int row, int column, Literal text) {
  Console& c = filing.console;
  program.Add([&c, row, column] { return c.Locate(row, column); });
  program.Add([&c, text = text.view()] { c.PrintText(text, true); });
}

void AddColouredText(Program& program, Filing& filing, int colour, int row, int column,
                     Literal text) {
  Console& c = filing.console;
  // The colour is not put back afterwards, so later uncoloured texts take it too.
  program.Add([&c, colour] { return c.SetForeground(colour); });
  AddText(program, filing, row, column, text);
}

}  // namespace drospikr
