/*
 * Nothing here touches the screen or the state at once: the statements are added in the order they
 * are to run and take effect when the program is run. They hold references into the Filing, which
 * must therefore outlive the Program.
 */
#include "filing/start_up.h"

#include "filing/texts.h"
#include "services/console/console.h"
#include "services/trap/trap_state.h"

namespace drospikr {

// The header's extern declarations give these const arrays external linkage; their static storage
// lets them be passed as a Literal.
const char kBanner[] = "Visit Fernwik Corporation @ www.fernwik.example";
const char kCredit[] = "Drossentar belongs to its makers; this free helper files its screenshots.";

void AddStartUp(Program& p, Filing& f) {
  FilingState& s = f.state;
  Console& c = f.console;
  p.Label(Point::StartUp);
  p.Add([&c] { return c.ClearScreen(); });
  p.Add([&c] { return c.SetScreenMode(0); });
  AddColouredText(p, f, 2, 3, 1, kBanner);
  // This colour, 15, also serves the uncoloured texts at rows 7 to 23 below.
  AddColouredText(p, f, 15, 6, 1,
                  "Please note: This program doesn't move files that do not have a previous file.");
  AddText(p, f, 7, 14, "For example: there's a file named shot003.bmp but no shot002.bmp.");
  AddText(p, f, 9, 1,
          "If you feel this program is taking too long, move existing directories in pics\\");
  AddText(p, f, 10, 1,
          "to another location, because the number of directories is starting to get big.");
  AddText(p, f, 12, 1, "Please wait, while Drossentar Pikra processes images to a new folder.");
  AddText(p, f, 23, 1, kCredit);
  // Row 5 is written last because its colour stays set: placed earlier, it would turn the texts
  // after it to 12.
  AddColouredText(p, f, 12, 5, 1,
                  "This program requires 'pics'-folder to be in the same folder as this program.");
  p.Add([&f] { InstallTrap(f.trap, Point::ErrorTrap); });
  // One more than the number of files moved: Summary subtracts 1, so this start gives 0.
  p.Add([&s] { s.nextOrdinal = 1; });
  p.Add([&s] { s.probingDestination = 0; });
  p.Add([&s] { s.wrapped = 0; });
  p.Add([&s] { s.atCapacity = 0; });
  // The prefix and the directory name both end in a backslash, so the parts join as
  // pics\001\shot001.bmp.
  p.Add([&s] { s.picsPrefix = "pics\\"; });
  p.Add([&s] { s.fileName = "shot001.bmp"; });
  p.Add([&s] { s.dirName = "001\\"; });
  p.Add([&s] { s.checkpoint = 1; });
  p.Jump(Point::LoopTop);
}

}  // namespace drospikr
