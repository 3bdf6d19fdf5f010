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
  try {
    files_.CloseAll();
  } catch (const RaisedError&) {
  }
}

}  // namespace drospikr
