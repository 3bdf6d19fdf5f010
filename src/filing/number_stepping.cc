/*
 * Adds the steps that advance the sub-folder number and that move a screenshot and advance its
 * number. Both take a name apart into digit strings in FilingState, raise the last digit that is
 * not 9, set those after it to 0 and join the name again. They meet at the wrap: after shot999.bmp
 * the file stepping sets wrapped and jumps into the folder stepping, which reads that flag to find
 * its way back. ErrorTrap must be in the same program, as the folder stepping jumps there at 999.
 */
#include "filing/number_stepping.h"

#include "filing/texts.h"
#include "services/console/console.h"
#include "services/files/files.h"

namespace drospikr {

const char kMilestoneLine1[] =
    "Congratulations! Another '100 times files moved' milestone completed.";
const char kMilestoneLine2[] = "Keep it up! ;-)";

namespace {

// Steps a digit to the character with the next code, through its code field: three statements.
void AddDigitStep(Program& p, std::string& digit, float& code) {
  // "4" has code 52, which becomes 53 and then "5". A "9" would turn into ":", so the callers
  // branch away on "9" first. An empty digit raises 5 here.
  p.Add([&digit, &code] { code = static_cast<float>(Asc(digit)); });
  p.Add([&code] { code = code + 1; });
  p.Add([&digit, &code] { digit = Chr(static_cast<int>(code)); });
}

// The second line is added without a colour and takes on the one set for the first.
void AddMilestoneLines(Program& p, Filing& f, int colour) {
  AddColouredText(p, f, colour, 17, 1, kMilestoneLine1);
  AddText(p, f, 18, 1, kMilestoneLine2);
}

void AddAdvanceDirectory(Program& p, Filing& f) {
  FilingState& s = f.state;
  p.Label(Point::AdvanceDirectory);
  // For "042\" this gives "042", then units "2", last two "42", tens "4" and hundreds "0".
  p.Add([&s] { s.dirDigits = Left(s.dirName, 3); });
  p.Add([&s] { s.dirUnits = Right(s.dirDigits, 1); });
  p.Add([&s] { s.dirLastTwo = Right(s.dirDigits, 2); });
  p.Add([&s] { s.dirTens = Left(s.dirLastTwo, 1); });
  p.Add([&s] { s.dirHundreds = Left(s.dirDigits, 1); });
  p.Add([&s] { s.checkpoint = 9; });

  // Units step: the milestone lines in black, over whatever an earlier step showed.
  p.If([&s] { return s.dirUnits != "9"; }, Point::AdvanceDirectoryTens);
  AddMilestoneLines(p, f, 0);
  AddDigitStep(p, s.dirUnits, s.dirUnitsCode);
  p.Jump(Point::AdvanceDirectoryRebuild);

  p.Label(Point::AdvanceDirectoryTens);
  p.If([&s] { return s.dirTens != "9"; }, Point::AdvanceDirectoryHundreds);
  // A tens carry, such as 049 to 050, leaves rows 17 and 18 as they are.
  AddDigitStep(p, s.dirTens, s.dirTensCode);
  p.Add([&s] { s.dirUnits = "0"; });
  p.Jump(Point::AdvanceDirectoryRebuild);

  // Onto a multiple of 100, or past 999: the milestone lines in green.
  p.Label(Point::AdvanceDirectoryHundreds);
  AddMilestoneLines(p, f, 2);
  p.If([&s] { return s.dirHundreds == "9"; }, Point::AdvanceDirectoryCarry);
  // Set before the jump, because ErrorTrap reads it to choose its lines.
  p.Add([&s] { s.atCapacity = 1; });
  p.Jump(Point::ErrorTrap);  // never returns: the call is abandoned
  p.Label(Point::AdvanceDirectoryCarry);
  // 199 becomes 200: the hundreds digit steps and the two below it start again at 0.
  AddDigitStep(p, s.dirHundreds, s.dirHundredsCode);
  p.Add([&s] { s.dirTens = "0"; });
  p.Add([&s] { s.dirUnits = "0"; });

  p.Label(Point::AdvanceDirectoryRebuild);
  p.Add([&s] { s.dirName = s.dirHundreds + s.dirTens + s.dirUnits + "\\"; });
  // After a wrap this code was reached by a jump, so a Return here would go to the caller of
  // MoveAndStepFile and leave wrapped set.
  p.JumpIf([&s] { return s.wrapped == 1; }, Point::AfterWrapStep);
  p.Add([&s] { s.checkpoint = 10; });
  p.Return();
}

void AddMoveAndStepFile(Program& p, Filing& f) {
  FilingState& s = f.state;
  Files& files = f.files;
  p.Label(Point::MoveAndStepFile);
  p.Add([&s] { s.nextOrdinal = s.nextOrdinal + 1; });  // counted before the move is tried
  // A failing rename raises its code here, so the name is not stepped and still belongs to the
  // file that stayed behind.
  p.Add([&] { return files.RenameFile(s.fileName, s.targetPath); });
  p.Add([&s] { s.checkpoint = 11; });
  // "shot042.bmp" is cut to "shot042" and then to "042", from which the three digits are taken.
  p.Add([&s] { s.fileStem = Left(s.fileName, 7); });
  p.Add([&s] { s.fileDigits = Right(s.fileStem, 3); });
  p.Add([&s] { s.fileHundreds = Left(s.fileDigits, 1); });
  p.Add([&s] { s.fileFirstTwo = Left(s.fileDigits, 2); });
  p.Add([&s] { s.fileTens = Right(s.fileFirstTwo, 1); });
  p.Add([&s] { s.fileUnits = Right(s.fileDigits, 1); });

  p.If([&s] { return s.fileUnits != "9"; }, Point::StepFileTens);
  AddDigitStep(p, s.fileUnits, s.fileUnitsCode);
  p.Jump(Point::StepFileRebuild);

  p.Label(Point::StepFileTens);
  p.If([&s] { return s.fileTens != "9"; }, Point::StepFileHundreds);
  AddDigitStep(p, s.fileTens, s.fileTensCode);
  p.Add([&s] { s.fileUnits = "0"; });
  p.Jump(Point::StepFileRebuild);

  p.Label(Point::StepFileHundreds);
  p.If([&s] { return s.fileHundreds != "9"; }, Point::StepFileWrap);
  AddDigitStep(p, s.fileHundreds, s.fileHundredsCode);
  p.Add([&s] { s.fileTens = "0"; });
  p.Add([&s] { s.fileUnits = "0"; });
  p.Jump(Point::StepFileRebuild);

  // After shot999.bmp: start again at 001 in the next sub-folder.
  p.Label(Point::StepFileWrap);
  p.Add([&s] { s.fileName = "shot001.bmp"; });
  // Has to be set before the jump, since it is what leads AdvanceDirectory to AfterWrapStep.
  p.Add([&s] { s.wrapped = 1; });
  p.Jump(Point::AdvanceDirectory);  // a jump, not a call

  p.Label(Point::StepFileRebuild);
  p.Add([&s] { s.newFileDigits = s.fileHundreds + s.fileTens + s.fileUnits; });
  p.Add([&s] { s.fileName = "shot" + s.newFileDigits + ".bmp"; });
  p.Jump(Point::StepFileDone);

  // Runs on into StepFileDone and so passes by the rebuild, which would put the old digits 999
  // back over "shot001.bmp".
  p.Label(Point::AfterWrapStep);
  p.Add([&s] { s.wrapped = 0; });
  p.Add([&s] { s.checkpoint = 12; });
  p.Label(Point::StepFileDone);
  p.Add([&s] { s.checkpoint = 13; });
  p.Return();
}

}  // namespace

void AddNumberStepping(Program& program, Filing& filing) {
  AddAdvanceDirectory(program, filing);
  AddMoveAndStepFile(program, filing);
}

}  // namespace drospikr
