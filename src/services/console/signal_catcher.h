// The terminating signals of a run with no terminal: each is recorded as a break by signal in
// `requests`, so the run ends at the next statement check and no file is ever half moved. On
// Unix SIGHUP, SIGINT, SIGQUIT and SIGTERM are caught and a closed output pipe (SIGPIPE) ends
// nothing; on Windows the console's Ctrl+C, Ctrl+Break and close events are, as signals 2, 2
// and 1. The handlers before are given back when the catcher goes.
#ifndef DROSPIKR_SERVICES_CONSOLE_SIGNAL_CATCHER_H_
#define DROSPIKR_SERVICES_CONSOLE_SIGNAL_CATCHER_H_

#include <memory>

#include "services/console/requests.h"

namespace drospikr {

class SignalCatcher {
 public:
  explicit SignalCatcher(Requests& requests);
  SignalCatcher(const SignalCatcher&) = delete;
  SignalCatcher& operator=(const SignalCatcher&) = delete;
  ~SignalCatcher();

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_CONSOLE_SIGNAL_CATCHER_H_
