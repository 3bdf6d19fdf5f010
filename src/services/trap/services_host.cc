#include "services/trap/services_host.h"

#include "services/raised.h"

namespace drospikr {

TrapHost::Request ServicesHost::TakeRequest() {
  switch (console_.TakeRequest()) {
    case Console::Request::kNone:
      return Request::kNone;
    case Console::Request::kBreak:
      return Request::kBreak;
    case Console::Request::kKeyboardGone:
      return Request::kEnd;
  }
  return Request::kNone;
}

void ServicesHost::CloseAllFiles() {
  try {
    files_.CloseAll();
  } catch (const RaisedError&) {
  }
}

}  // namespace drospikr
