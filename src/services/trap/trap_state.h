// The error trap's record: which handler is installed, whether an error is being handled,
// and the code and line of the last error. These operations only set or read it; they never
// move control and never fail. How errors are raised and handled is trap.h.
#ifndef DROSPIKR_SERVICES_TRAP_TRAP_STATE_H_
#define DROSPIKR_SERVICES_TRAP_TRAP_STATE_H_

#include <cstdint>
#include <optional>

#include "services/trap/program.h"

namespace drospikr {

struct TrapState {
  std::optional<ProgramPoint> handler;  // the installed handler; none at start
  bool inHandler = false;     // from a delivery until the next ResumeAt, and while closing
  int16_t lastCode = 0;       // the last raised code; 0 after ResumeAt and EndProgram
  uint16_t lastLine = 0;      // no statement carries a line number, so always 0
  int16_t lastDelivered = 0;  // the code the handler was given last; kept after resumption
};

// Installs `handler` (a program point), replacing any handler before; nothing else changes.
void InstallTrap(TrapState& trap, ProgramPoint handler);
// The code being handled; 0 before any error and after a resumption.
int16_t ErrCode(const TrapState& trap);
// The line of the last delivered error: always 0.
int32_t ErrLine(const TrapState& trap);

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_TRAP_TRAP_STATE_H_
