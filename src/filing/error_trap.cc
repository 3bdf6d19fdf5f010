/*
 * Adds the error handler's steps to the program, to run when a trapped error or a jump reaches
 * ErrorTrap. They close the files, write the helpers line and then sort by error code and by the
 * flags that the loop and the number stepping left in FilingState. okToMove brings the two movable
 * cases to one shared move, and noMoreFiles parts the end of the batch from an unexpected error.
 * If goes on to the next step when its test holds and otherwise to its label. The steps keep
 * references into the Filing, which must therefore outlive the Program.
 */
#include "filing/error_trap.h"

#include "filing/texts.h"
#include "services/console/console.h"
#include "services/error_codes.h"
#include "services/files/files.h"
#include "services/trap/trap_state.h"

namespace drospikr {

namespace {
constexpr auto kConsultLine =
    JoinTexts("of the screen and consult with The Fernwik via ", kContactAddress);
}  // namespace

void AddErrorTrap(Program& p, Filing& f) {
  FilingState& s = f.state;
  Console& c = f.console;
  Files& files = f.files;
  TrapState& trap = f.trap;

  p.Label(Point::ErrorTrap);
  p.Add([&files] { return files.CloseAll(); });
  p.Add([&c] { return c.SetForeground(15); });
  // A failing screenshot probe comes before the loop forms the path, so without this step the
  // helpers line would still show the previous file's.
  p.Add([&s] {  // formed in place: the path keeps its room from one file to the next
    s.targetPath.assign(s.picsPrefix).append(s.dirName).append(s.fileName);
  });
  p.Add([&s] { s.separator = ","; });

  // The helpers line: [Programming helpers: code , line , checkpoint ,path]
  p.Add([&c] { return c.Locate(1, 1); });
  p.Add([&c] { c.PrintText("[Programming helpers:", false); });
  // A number is printed with a blank on either side, so code 53 reads "[Programming helpers: 53
  // ,".
  p.Add([&c, &trap] { c.PrintNumber(ErrCode(trap)); });
  p.Add([&c] { c.PrintText(",", false); });
  p.Add([&c, &trap] { c.PrintNumber(ErrLine(trap)); });
  p.Add([&c] { c.PrintText(",", false); });
  p.Add([&c, &s] { c.PrintNumber(s.checkpoint); });
  p.Add([&c, &s] { c.PrintText(s.separator, false); });
  p.Add([&c, &s] { c.PrintText(s.targetPath, false); });
  p.Add([&c] { c.PrintText("]", true); });

  // The trap stays busy: the next error of any code is fatal.
  p.JumpIf([&trap] { return ErrCode(trap) == kPathFileAccessError; }, Point::LoopTop);
  p.Add([&s, &trap] {
    if (ErrCode(trap) == kFileNotFound && s.probingDestination == 1) {
      s.okToMove = 1;
      s.probingDestination = 0;
    }
  });
  p.If([&trap] { return ErrCode(trap) == kPathNotFound; }, Point::ErrorTrapMove);
  p.Add([&] { return files.MakeDirectory("pics\\" + Left(s.dirName, 3)); });
  p.Add([&s] { s.okToMove = 1; });

  p.Label(Point::ErrorTrapMove);
  p.If([&s] { return s.okToMove == 1; }, Point::ErrorTrapNoMove);
  // Cleared before the move, so that a later error is judged afresh and does not inherit this
  // permission.
  p.Add([&s] { s.okToMove = 0; });
  p.Add([&s] { s.checkpoint = 5; });
  p.Call(Point::ShowProgressDots);
  // The rename happens while the trap is busy, so a code it raises ends the run instead of coming
  // back here.
  p.Call(Point::MoveAndStepFile);
  p.Resume(Point::AfterMove);

  p.Label(Point::ErrorTrapNoMove);
  p.If([&s, &trap] { return ErrCode(trap) == kFileNotFound && s.atCapacity == 1; },
       Point::ErrorTrapBatchEnd);
  AddColouredText(p, f, 4, 13, 1,
                  "The naming system for files in the pics-folder is at capacity. Please");
  AddText(p, f, 14, 1, "move files in the pics-folder somewhere else and restart the program.");
  AddText(p, f, 17, 1, "I'm amazed that you have used this program as long as you have. :-D");

  p.Label(Point::ErrorTrapBatchEnd);
  // A 53 from the destination probe has already left by way of the move, so at this point it means
  // a missing screenshot.
  p.Add([&s, &trap] {
    if (ErrCode(trap) == kFileNotFound) s.noMoreFiles = 1;
  });
  p.If([&s] { return s.noMoreFiles == 1; }, Point::ErrorTrapUnexpected);
  AddColouredText(p, f, 9, 12, 70, ".. Done");
  AddColouredText(p, f, 11, 13, 1, "The program couldn't find anymore bitmaps to copy.");
  p.If([&s] { return s.nextOrdinal == 1; }, Point::ErrorTrapLeave);
  AddColouredText(p, f, 11, 14, 1, "The program couldn't find 'shot001.bmp'.");
  p.Jump(Point::ErrorTrapLeave);

  p.Label(Point::ErrorTrapUnexpected);
  AddColouredText(p, f, 4, 13, 1,
                  "An error has occured. Please write down the programming helpers at the top");
  AddText(p, f, 14, 1, kConsultLine.data());

  p.Label(Point::ErrorTrapLeave);
  // When ErrorTrap was entered by a jump with no error pending, this step itself raises 20; the
  // trap then runs a second time with that code and gets away.
  p.Resume(Point::Summary);
}

}  // namespace drospikr
