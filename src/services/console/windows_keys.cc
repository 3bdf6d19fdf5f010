/*
 * Turns one console key event into zero or more keys, with no state kept between calls. The result
 * tells whether a key went down, which is not the same as whether `keys` grew: Shift alone returns
 * true and appends nothing.
 */
#include "services/console/windows_keys.h"

namespace drospikr {

namespace {

using namespace console_key;

bool IsModifierOrLock(uint16_t vk) {
  return vk == kShift || vk == kControl || vk == kMenu || vk == kCapital || vk == kNumLock ||
         vk == kScroll || vk == kLeftWin || vk == kRightWin || vk == kApps ||
         (vk >= kLeftShift && vk <= kRightMenu);
}

bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

}  // namespace

bool TranslateKeyEvent(const ConsoleKeyEvent& event, std::vector<Key>& keys) {
  if (!event.down) return false;
  const bool ctrl = (event.controlState & (kLeftCtrl | kRightCtrl)) != 0;
  // AltGr is reported as right Alt with left Ctrl: its characters are plain characters.
  const bool alt = (event.controlState & (kLeftAlt | kRightAlt)) != 0 && !ctrl;
  Key key;
  // The order of the tests matters: NumLock is also in IsModifierOrLock, so Ctrl+NumLock has to be
  // caught here first.
  if (event.virtualKey == kPause || (event.virtualKey == kNumLock && ctrl) ||
      event.character == 19) {
    key.kind = Key::kPauseRequest;
  } else if (event.character == 28) {
    key.kind = Key::kBreakRequest;
  } else if (event.virtualKey == kCancel || IsModifierOrLock(event.virtualKey)) {
    return true;
  } else if (alt && IsLetter(event.character)) {
    // Alt with a digit or a sign does not come here; it goes on to the next branch and gives its
    // own character.
    key.text = {'\0', static_cast<char>(event.scanCode)};
  } else if (event.character != 0) {
    key.text.assign(1, event.character < 128 ? static_cast<char>(event.character) : '?');
  } else {
    key.text = {'\0', static_cast<char>(event.scanCode)};
  }
  // A request is taken once however long the key is held.
  int times = key.kind == Key::kText && event.repeat > 1 ? event.repeat : 1;
  // A repeat of 3 on a text key appends three equal keys; a repeat of 0 still appends one.
  for (int i = 0; i < times; ++i) keys.push_back(key);
  return true;
}

}  // namespace drospikr
