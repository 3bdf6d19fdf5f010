// The Windows console's key events as the keys of the PC key encoding.
//
// Pure: the fields of a key event in, keys out, so it is built and tested on every host. The
// console already carries the PC's scan codes. A character key is its own code (one byte; a
// character beyond ASCII is "?"); a key without a character is code 0 and its scan code;
// Alt+letter is code 0 and the letter's scan code. Ctrl+backslash is the break request; Pause,
// Ctrl+NumLock and Ctrl+S are the pause request. Shift, Ctrl, Alt and the lock keys alone give
// no key, but they go down like any other key. Ctrl+Break gives nothing here: it arrives as the
// console's break event.
#ifndef DROSPIKR_SERVICES_CONSOLE_WINDOWS_KEYS_H_
#define DROSPIKR_SERVICES_CONSOLE_WINDOWS_KEYS_H_

#include <cstdint>
#include <vector>

#include "services/console/key_decoder.h"

namespace drospikr {

struct ConsoleKeyEvent {
  bool down = true;
  uint16_t repeat = 1;  // a held key: one event for several presses
  uint16_t virtualKey = 0;
  uint16_t scanCode = 0;
  char16_t character = 0;
  uint32_t controlState = 0;  // the console's control-key bits
};

// The console's control-key bits and the virtual keys that matter here.
namespace console_key {
constexpr uint32_t kRightAlt = 0x1, kLeftAlt = 0x2, kRightCtrl = 0x4, kLeftCtrl = 0x8;
constexpr uint16_t kCancel = 0x03, kShift = 0x10, kControl = 0x11, kMenu = 0x12, kPause = 0x13,
                   kCapital = 0x14, kLeftWin = 0x5B, kRightWin = 0x5C, kApps = 0x5D,
                   kNumLock = 0x90, kScroll = 0x91, kLeftShift = 0xA0, kRightMenu = 0xA5;
}  // namespace console_key

// Appends the keys of `event` to `keys`; true when it was a key going down.
bool TranslateKeyEvent(const ConsoleKeyEvent& event, std::vector<Key>& keys);

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_CONSOLE_WINDOWS_KEYS_H_
