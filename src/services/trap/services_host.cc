#include "services/trap/services_host.h"

#include "services/raised.h"

namespace drospikr {

TrapHost::Request ServicesHost::TakeRequest() {
  switch (console_.TakeRequest()) {
    case Console::Request::kNone:
      return {};
    case Console::Request::kBreak:
      return {Request::kBreak, 0};
    case Console::Request::kKeyboardGone:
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
