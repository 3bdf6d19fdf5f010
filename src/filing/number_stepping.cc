#include "filing/number_stepping.h"

#include "filing/program.h"
#include "services/console/console.h"
#include "services/files/files.h"

namespace drospikr {

const char kMilestoneLine1[] =
    "Congratulations! Another '100 times files moved' milestone completed.";
const char kMilestoneLine2[] = "Keep it up! ;-)";

namespace {

// Steps a digit to the character with the next code, through its code field: three statements.
void AddDigitStep(Program& p, std::string& digit, float& code) {
  p.Add([&digit, &code] { code = static_cast<float>(Asc(digit)); });
  p.Add([&code] { code = code + 1; });
  p.Add([&digit, &code] { digit = Chr(static_cast<int>(code)); });
}

void AddMilestoneLines(Program& p, Filing& f, int colour) {
  AddColouredText(p, f, colour, 17, 1, kMilestoneLine1);
  AddText(p, f, 18, 1, kMilestoneLine2);
}

void AddAdvanceDirectory(Program& p, Filing& f) {
  FilingState& s = f.state;
  p.Label("AdvanceDirectory");
  p.Add([&s] { s.dirDigits = Left(s.dirName, 3); });
  p.Add([&s] { s.dirUnits = Right(s.dirDigits, 1); });
  p.Add([&s] { s.dirLastTwo = Right(s.dirDigits, 2); });
  p.Add([&s] { s.dirTens = Left(s.dirLastTwo, 1); });
  p.Add([&s] { s.dirHundreds = Left(s.dirDigits, 1); });
  p.Add([&s] { s.checkpoint = 9; });

  // Units step: the milestone lines in black, over whatever an earlier step showed.
  p.Add([&s] { return s.dirUnits != "9" ? Flow::Next() : Flow::Jump("AdvanceDirectoryTens"); });
  AddMilestoneLines(p, f, 0);
  AddDigitStep(p, s.dirUnits, s.dirUnitsCode);
  p.Add([] { return Flow::Jump("AdvanceDirectoryRebuild"); });

  p.Label("AdvanceDirectoryTens");
  p.Add([&s] { return s.dirTens != "9" ? Flow::Next() : Flow::Jump("AdvanceDirectoryHundreds"); });
  AddDigitStep(p, s.dirTens, s.dirTensCode);
  p.Add([&s] { s.dirUnits = "0"; });
  p.Add([] { return Flow::Jump("AdvanceDirectoryRebuild"); });

  // Onto a multiple of 100, or past 999: the milestone lines in green.
  p.Label("AdvanceDirectoryHundreds");
  AddMilestoneLines(p, f, 2);
  p.Add([&s] { return s.dirHundreds == "9" ? Flow::Next() : Flow::Jump("AdvanceDirectoryCarry"); });
  p.Add([&s] { s.atCapacity = 1; });
  p.Add([] { return Flow::Jump("ErrorTrap"); });  // never returns: the call is abandoned
  p.Label("AdvanceDirectoryCarry");
  AddDigitStep(p, s.dirHundreds, s.dirHundredsCode);
  p.Add([&s] { s.dirTens = "0"; });
  p.Add([&s] { s.dirUnits = "0"; });

  p.Label("AdvanceDirectoryRebuild");
  p.Add([&s] { s.dirName = s.dirHundreds + s.dirTens + s.dirUnits + "\\"; });
  p.Add([&s] { return s.wrapped == 1 ? Flow::Jump("AfterWrapStep") : Flow::Next(); });
  p.Add([&s] { s.checkpoint = 10; });
  p.Add([] { return Flow::Return(); });
}

void AddMoveAndStepFile(Program& p, Filing& f) {
  FilingState& s = f.state;
  Files& files = f.files;
  p.Label("MoveAndStepFile");
  p.Add([&s] { s.nextOrdinal = s.nextOrdinal + 1; });  // counted before the move is tried
  p.Add([&] { files.RenameFile(s.fileName, s.targetPath); });
  p.Add([&s] { s.checkpoint = 11; });
  p.Add([&s] { s.fileStem = Left(s.fileName, 7); });
  p.Add([&s] { s.fileDigits = Right(s.fileStem, 3); });
  p.Add([&s] { s.fileHundreds = Left(s.fileDigits, 1); });
  p.Add([&s] { s.fileFirstTwo = Left(s.fileDigits, 2); });
  p.Add([&s] { s.fileTens = Right(s.fileFirstTwo, 1); });
  p.Add([&s] { s.fileUnits = Right(s.fileDigits, 1); });

  p.Add([&s] { return s.fileUnits != "9" ? Flow::Next() : Flow::Jump("StepFileTens"); });
  AddDigitStep(p, s.fileUnits, s.fileUnitsCode);
  p.Add([] { return Flow::Jump("StepFileRebuild"); });

  p.Label("StepFileTens");
  p.Add([&s] { return s.fileTens != "9" ? Flow::Next() : Flow::Jump("StepFileHundreds"); });
  AddDigitStep(p, s.fileTens, s.fileTensCode);
  p.Add([&s] { s.fileUnits = "0"; });
  p.Add([] { return Flow::Jump("StepFileRebuild"); });

  p.Label("StepFileHundreds");
  p.Add([&s] { return s.fileHundreds != "9" ? Flow::Next() : Flow::Jump("StepFileWrap"); });
  AddDigitStep(p, s.fileHundreds, s.fileHundredsCode);
  p.Add([&s] { s.fileTens = "0"; });
  p.Add([&s] { s.fileUnits = "0"; });
  p.Add([] { return Flow::Jump("StepFileRebuild"); });

  // After shot999.bmp: start again at 001 in the next sub-folder.
  p.Label("StepFileWrap");
  p.Add([&s] { s.fileName = "shot001.bmp"; });
  p.Add([&s] { s.wrapped = 1; });
  p.Add([] { return Flow::Jump("AdvanceDirectory"); });  // a jump, not a call

  p.Label("StepFileRebuild");
  p.Add([&s] { s.newFileDigits = s.fileHundreds + s.fileTens + s.fileUnits; });
  p.Add([&s] { s.fileName = "shot" + s.newFileDigits + ".bmp"; });
  p.Add([] { return Flow::Jump("StepFileDone"); });

  p.Label("AfterWrapStep");
  p.Add([&s] { s.wrapped = 0; });
  p.Add([&s] { s.checkpoint = 12; });
  p.Label("StepFileDone");
  p.Add([&s] { s.checkpoint = 13; });
  p.Add([] { return Flow::Return(); });
}

}  // namespace

void AddNumberStepping(Program& program, Filing& filing) {
  AddAdvanceDirectory(program, filing);
  AddMoveAndStepFile(program, filing);
}

}  // namespace drospikr
