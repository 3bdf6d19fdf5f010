// The program points of the filing program: every labelled statement, named once.
//
// The first group are the targets of the program's jumps, calls and resumptions between its
// routines (the routines, resume points and return points); the rest label the branches
// inside a routine. A point is defined by exactly one Label in the program's parts.
#ifndef DROSPIKR_FILING_POINTS_H_
#define DROSPIKR_FILING_POINTS_H_

#include <cstdint>
#include <type_traits>

#include "services/trap/program.h"

namespace drospikr {

enum class Point : uint16_t {
  StartUp,
  LoopTop,
  AfterMove,
  ErrorTrap,
  Summary,
  AdvanceDirectory,
  MoveAndStepFile,
  AfterWrapStep,
  ShowProgressDots,

  // Branches of ErrorTrap.
  ErrorTrapMove,
  ErrorTrapNoMove,
  ErrorTrapBatchEnd,
  ErrorTrapUnexpected,
  ErrorTrapLeave,
  // Branches of AdvanceDirectory.
  AdvanceDirectoryTens,
  AdvanceDirectoryHundreds,
  AdvanceDirectoryCarry,
  AdvanceDirectoryRebuild,
  // Branches of MoveAndStepFile.
  StepFileTens,
  StepFileHundreds,
  StepFileWrap,
  StepFileRebuild,
  StepFileDone,
  // Branches of ShowProgressDots.
  ShowProgressDotsTen,
  ShowProgressDotsEnd,
};

template <>
struct IsProgramPoints<Point> : std::true_type {};

}  // namespace drospikr

#endif  // DROSPIKR_FILING_POINTS_H_
