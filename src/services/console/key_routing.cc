#include "services/console/key_routing.h"

#include <string_view>

namespace drospikr {

namespace {
// Insert alone ends no pause: on the PC it toggled a mode, and the pause waited on.
constexpr std::string_view kInsert{"\0\x52", 2};
}  // namespace

bool RouteKey(const Key& key, Requests& requests, size_t queued) {
  switch (key.kind) {
    case Key::kCursorReport:
      return false;
    case Key::kBreakRequest:
      requests.RecordBreakKey();  // during a pause it only ends it
      return false;
    case Key::kPauseRequest:
      requests.RecordPauseKey();
      return false;
    case Key::kText:
      break;
  }
  if (requests.paused() && key.text != kInsert && requests.EndPause()) return false;
  return queued < kMostQueued;
}

}  // namespace drospikr
