/*
 * Checks TranslateKeyEvent against a table of key events, each with the expected return value and
 * the expected keys. Small builders make the events and the keys, and one loop runs every row, so
 * a new case needs only a new row.
 */
#include "services/console/windows_keys.h"

#include <gtest/gtest.h>

namespace drospikr {
namespace {

using namespace console_key;

Key Text(std::string s) { return Key{Key::kText, std::move(s), {}}; }
// The two characters are given as a list, so the leading zero byte is kept as part of the string;
// built from a C string, the text would end at that zero and be empty.
Key Ext(int scan) { return Key{Key::kText, std::string{'\0', static_cast<char>(scan)}, {}}; }
const Key kBreakRequest{Key::kBreakRequest, "", {}};
const Key kPauseRequest{Key::kPauseRequest, "", {}};

// `down` and `repeat` keep their defaults, a key going down once; the test changes them by hand
// for the released and the held keys.
ConsoleKeyEvent Down(uint16_t vk, uint16_t scan, char16_t character, uint32_t state = 0) {
  ConsoleKeyEvent e;
  e.virtualKey = vk;
  e.scanCode = scan;
  e.character = character;
  e.controlState = state;
  return e;
}

TEST(WindowsKeys, ConsoleKeyEventsBecomePcKeys) {
  ConsoleKeyEvent up = Down('A', 30, u'a');
  up.down = false;
  ConsoleKeyEvent held = Down('X', 45, u'x');
  held.repeat = 3;
  // Held for 4 but expected once: character 19 makes it a pause request, and the repeat count
  // applies to text keys only, unlike the held X, which gives three.
  ConsoleKeyEvent heldPause = Down('S', 31, 19, kLeftCtrl);
  heldPause.repeat = 4;
  struct Case {
    const char* what;
    ConsoleKeyEvent event;
    bool keyDown;
    std::vector<Key> keys;
  } cases[] = {
      {"a letter", Down('A', 30, u'a'), true, {Text("a")}},
      {"Enter", Down(0x0D, 28, u'\r'), true, {Text("\r")}},
      {"Backspace", Down(0x08, 14, 8), true, {Text("\x08")}},
      {"Ctrl+C is an ordinary key", Down('C', 46, 3, kLeftCtrl), true, {Text("\x03")}},
      {"F1", Down(0x70, 59, 0), true, {Ext(59)}},
      {"Up, from the grey keys", Down(0x26, 72, 0, 0x100), true, {Ext(72)}},
      {"Alt+A", Down('A', 30, u'a', kLeftAlt), true, {Ext(30)}},
      {"AltGr gives its character", Down('Q', 16, u'@', kRightAlt | kLeftCtrl), true, {Text("@")}},
      {"AltGr's letter is a plain character, not Alt and a letter",
       Down('S', 31, u'S', kRightAlt | kLeftCtrl),
       true,
       {Text("S")}},
      {"beyond ASCII", Down(0xDE, 40, u'\u00e9'), true, {Text("?")}},
      {"Ctrl+backslash is the break request", Down(0xDC, 43, 28, kLeftCtrl), true, {kBreakRequest}},
      {"Ctrl+S is the pause request", Down('S', 31, 19, kLeftCtrl), true, {kPauseRequest}},
      {"Pause", Down(kPause, 69, 0), true, {kPauseRequest}},
      {"Ctrl+NumLock", Down(kNumLock, 69, 0, kRightCtrl), true, {kPauseRequest}},
      {"NumLock alone", Down(kNumLock, 69, 0), true, {}},
      {"Shift alone", Down(kShift, 42, 0), true, {}},
      {"Ctrl alone", Down(kControl, 29, 0, kLeftCtrl), true, {}},
      {"Ctrl+Break comes as the break event", Down(kCancel, 70, 0, kLeftCtrl), true, {}},
      {"a key going up", up, false, {}},
      {"a held key, once for each press", held, true, {Text("x"), Text("x"), Text("x")}},
      {"a held pause, once", heldPause, true, {kPauseRequest}},
  };
  for (const Case& c : cases) {
    // TranslateKeyEvent appends, so each row starts with an empty vector; otherwise the keys of
    // earlier rows would be compared too.
    std::vector<Key> keys;
    EXPECT_EQ(TranslateKeyEvent(c.event, keys), c.keyDown) << c.what;
    EXPECT_EQ(keys, c.keys) << c.what;
  }
}

}  // namespace
}  // namespace drospikr
