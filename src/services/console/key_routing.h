// Where a key goes once it is decoded: the one rule for the terminal's keyboard and the Windows
// console alike.
//
// The break and pause keys become requests and are never queued; any other key but Insert ends
// a pause and is used up by it; what is left is queued for PollKey, up to kMostQueued keys, as a
// full keyboard buffer dropped the rest. Pure but for the requests it records.
#ifndef DROSPIKR_SERVICES_CONSOLE_KEY_ROUTING_H_
#define DROSPIKR_SERVICES_CONSOLE_KEY_ROUTING_H_

#include <cstddef>

#include "services/console/key_decoder.h"
#include "services/console/requests.h"

namespace drospikr {

// Keys beyond this many waiting are dropped.
inline constexpr size_t kMostQueued = 1024;

// Records what `key` asks of `requests`; true when the key is to be queued behind the `queued`
// keys already waiting. A cursor report is no key: false, and nothing recorded.
bool RouteKey(const Key& key, Requests& requests, size_t queued);

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_CONSOLE_KEY_ROUTING_H_
