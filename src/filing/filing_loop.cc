#include "filing/filing_loop.h"

#include "filing/texts.h"
#include "services/console/console.h"
#include "services/files/files.h"

namespace drospikr {

void AddFilingLoop(Program& p, Filing& f) {
  FilingState& s = f.state;
  Files& files = f.files;
  Console& c = f.console;

  p.Label(Point::LoopTop);
  p.Add([&files] { return files.CloseAll(); });
  p.Add([&s] { s.checkpoint = 14; });
  p.Add([&s] { s.probingDestination = 0; });
  p.Add([&] {
    return files.OpenForInput(s.fileName, 1);
  });  // raises 53 when the screenshot is missing
  p.Add([&files] { return files.CloseFile(1); });
  p.Add([&s] { s.checkpoint = 2; });
  p.Add([&s] {  // formed in place: the path keeps its room from one file to the next
    s.targetPath.assign(s.picsPrefix).append(s.dirName).append(s.fileName);
  });
  p.Add([&s] { s.probingDestination = 1; });
  p.Add(
      [&] { return files.OpenForInput(s.targetPath, 2); });  // 53: free to move; 76: no sub-folder
  p.Add([&files] { return files.CloseFile(2); });
  p.Add([&s] { s.probingDestination = 0; });
  p.Add([&s] { s.checkpoint = 3; });
  p.Call(Point::AdvanceDirectory);
  p.Add([&] {
    if (c.PollKey() != "") s.quitRequested = 1;
  });
  p.If([&s] { return s.quitRequested == 1; }, Point::LoopTop);

  AddColouredText(p, f, 9, 12, 70, ".. Done");
  AddColouredText(p, f, 12, 13, 1, "Program halted by User's request. (key pressed)");
  p.Add([&s] { s.checkpoint = 4; });
  p.End();

  p.Label(Point::AfterMove);
  p.Jump(Point::LoopTop);
}

}  // namespace drospikr
