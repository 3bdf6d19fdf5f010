#include "filing/summary.h"

#include "filing/texts.h"
#include "services/console/console.h"

namespace drospikr {

void AddSummary(Program& p, Filing& f) {
  FilingState& s = f.state;
  Console& c = f.console;

  // The dots take the colour set last: bright white, from the trap.
  p.Label(Point::ShowProgressDots);
  p.If([&s] { return s.nextOrdinal == 5; }, Point::ShowProgressDotsTen);
  AddText(p, f, 12, 70, ".");
  p.Label(Point::ShowProgressDotsTen);
  p.If([&s] { return s.nextOrdinal == 10; }, Point::ShowProgressDotsEnd);
  AddText(p, f, 12, 71, ".");
  p.Label(Point::ShowProgressDotsEnd);
  p.Add([&s] { s.checkpoint = 8; });
  p.Return();

  p.Label(Point::Summary);
  p.Add([&s] { s.checkpoint = 7; });
  p.Add([&s] { s.movedCount = s.nextOrdinal - 1; });
  p.Add([&c] { return c.SetForeground(15); });
  p.Add([&c] { return c.Locate(16, 1); });
  p.Add([&c] { c.PrintText("Moved", false); });
  p.Add([&c, &s] { c.PrintNumber(s.movedCount); });
  p.Add([&c] { c.PrintText("files.", true); });
  AddColouredText(p, f, 10, 19, 1, "Press Any Key(tm) to continue.");
  p.Add([&c] { c.WaitForKey(); });
  // Only the end of the batch is a success; the capacity lines and the unexpected error are not.
  p.End([&s] { return s.noMoreFiles == 1 && s.atCapacity != 1 ? 0 : 1; });
}

}  // namespace drospikr
