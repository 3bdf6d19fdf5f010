/*
 * Plain writes and reads of the trap record; ErrLine widens the unsigned line without loss.
 */
#include "services/trap/trap_state.h"

namespace drospikr {

void InstallTrap(TrapState& trap, ProgramPoint handler) { trap.handler = handler; }

int16_t ErrCode(const TrapState& trap) { return trap.lastCode; }

int32_t ErrLine(const TrapState& trap) { return trap.lastLine; }

}  // namespace drospikr
