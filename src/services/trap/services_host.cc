#include "services/trap/services_host.h"

#include "services/raised.h"

namespace drospikr {

TrapHost::Request ServicesHost::TakeRequest() {
  Console::Request r = console_.TakeRequest();
  switch (r.kind) {
    case Console::Request::kNone:
      return {};
    case Console::Request::kBreak:
      return {Request::kBreak, r.signal};
    case Console::Request::kEnd:
      return {Request::kEnd, 0};
  }
  return {};
}

void ServicesHost::CloseAllFiles() {
  // The run is ending and no error can be delivered any more: a refused close changes nothing.
  Status ignored = files_.CloseAll();
  (void)ignored;
}

}  // namespace drospikr
