// The one place where a run catches signals: a handler only records into the run's Requests
// (and wakes a waiting run through its wake-up pipe), so the run acts on it at its next check
// and no file is ever half moved.
//
// On Unix the terminating signals (HUP, INT, QUIT, TERM) ask for a break by signal and a
// closed output pipe (PIPE) ends nothing, for every run. A run on the terminal also catches
// the terminal's: a resize (WINCH), job control (TSTP, CONT), the screen's clock (ALRM), and
// the crash signals (SEGV, BUS, FPE, ILL, ABRT), which give the terminal back and then end the
// process as they would have. On Windows the console's Ctrl+C, Ctrl+Break and close events
// are caught, as the signals they stand for (services/host_terms.h). One catcher at a time, since
// signals belong to the process; the handlers before are given back, in reverse, when it goes.
#ifndef DROSPIKR_SERVICES_CONSOLE_SIGNAL_CATCHER_H_
#define DROSPIKR_SERVICES_CONSOLE_SIGNAL_CATCHER_H_

#include <memory>
#include <string>

#include "services/console/requests.h"

namespace drospikr {

class SignalCatcher {
 public:
  enum class Scope {
    kEnding,    // the terminating signals alone: a run with no terminal
    kTerminal,  // and the terminal's
  };

  SignalCatcher();
  SignalCatcher(const SignalCatcher&) = delete;
  SignalCatcher& operator=(const SignalCatcher&) = delete;
  // Gives back the handlers installed, in reverse.
  ~SignalCatcher();

  // Installs the handlers of `scope`, recording into `requests`; each signal but the clock's
  // writes a byte to `wakeFd` (-1: none); a crash calls `onCrash` first (null: nothing). False,
  // with the signal that could not be handled in `error`, and every handler given back.
  bool Start(Requests& requests, Scope scope, int wakeFd, void (*onCrash)(), std::string& error);
  // From now on to the end of the process the signals caught do nothing at all: for a run
  // whose end has been said, so that no signal can end the process with another story. The
  // handlers before are not given back.
  void IgnoreToTheEnd();

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_CONSOLE_SIGNAL_CATCHER_H_
