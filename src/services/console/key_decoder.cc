#include "services/console/key_decoder.h"

#include <cctype>

namespace drospikr {

namespace {

constexpr char kEsc = 27;
constexpr char kCtrlBackslash = 28;
constexpr char kCtrlS = 19;

Key Extended(int scanCode) {
  return Key{Key::kText, std::string{'\0', static_cast<char>(scanCode)}};
}

// PC scan codes of the letters, for Alt+letter.
int LetterScanCode(char letter) {
  static const char* const kRowsOfKeys[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static const int kFirstCode[] = {16, 30, 44};
  char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  for (int r = 0; r < 3; ++r) {
    for (int i = 0; kRowsOfKeys[r][i]; ++i) {
      if (kRowsOfKeys[r][i] == lower) return kFirstCode[r] + i;
    }
  }
  return 0;
}

// ESC [ n ~ sequences.
int TildeScanCode(int n) {
  switch (n) {
    case 1:
    case 7:
      return 71;  // Home
    case 2:
      return 82;  // Ins
    case 3:
      return 83;  // Del
    case 4:
    case 8:
      return 79;  // End
    case 5:
      return 73;  // PgUp
    case 6:
      return 81;  // PgDn
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return 59 + (n - 11);  // F1-F5
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return 64 + (n - 17);  // F6-F10
    case 23:
      return 133;  // F11
    case 24:
      return 134;  // F12
    default:
      return 0;
  }
}

// The final letter of ESC [ x and ESC O x sequences.
int LetterKeyScanCode(char final) {
  switch (final) {
    case 'A':
      return 72;  // Up
    case 'B':
      return 80;  // Down
    case 'C':
      return 77;  // Right
    case 'D':
      return 75;  // Left
    case 'H':
      return 71;  // Home
    case 'F':
      return 79;  // End
    case 'P':
      return 59;  // F1
    case 'Q':
      return 60;
    case 'R':
      return 61;
    case 'S':
      return 62;  // F4
    default:
      return 0;
  }
}

Key PlainKey(unsigned char byte) {
  if (byte == kCtrlBackslash) return Key{Key::kBreakRequest, ""};
  if (byte == kCtrlS) return Key{Key::kPauseRequest, ""};
  if (byte == 127) return Key{Key::kText, "\x08"};  // Backspace
  return Key{Key::kText, std::string(1, static_cast<char>(byte))};
}

// Length of the UTF-8 sequence that `lead` begins; 1 for anything else.
size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

std::vector<Key> KeyDecoder::Feed(std::string_view bytes) {
  held_.append(bytes);
  std::vector<Key> out;
  while (!held_.empty() && DecodeOne(out)) {
  }
  return out;
}

std::vector<Key> KeyDecoder::Timeout() {
  std::vector<Key> out;
  if (held_ == std::string(1, kEsc)) out.push_back(Key{Key::kText, std::string(1, kEsc)});
  held_.clear();
  return out;
}

bool KeyDecoder::DecodeOne(std::vector<Key>& out) {
  unsigned char first = static_cast<unsigned char>(held_[0]);
  if (first != kEsc) {
    // A character typed as several UTF-8 bytes is one key press; it reads as its first byte.
    size_t length = Utf8Length(first);
    if (held_.size() < length) return false;
    out.push_back(PlainKey(first));
    held_.erase(0, length);
    return true;
  }
  if (held_.size() < 2) return false;
  char second = held_[1];
  if (second == '[' || second == 'O') {
    // Linux console F1-F5: ESC [ [ A to E.
    if (second == '[' && held_.size() >= 3 && held_[2] == '[') {
      if (held_.size() < 4) return false;
      char f = held_[3];
      if (f >= 'A' && f <= 'E') out.push_back(Extended(59 + (f - 'A')));
      held_.erase(0, 4);
      return true;
    }
    // Parameters and intermediates, then one final byte from @ to ~.
    size_t i = 2;
    while (i < held_.size() && held_[i] >= 0x20 && held_[i] <= 0x3F) ++i;
    if (i == held_.size()) return false;
    char final = held_[i];
    std::string params = held_.substr(2, i - 2);
    held_.erase(0, i + 1);
    if (final < 0x40 || final > 0x7E) return true;  // malformed: dropped whole
    // A modifier ("1;5A", "3;2~") names the same key; keep the key, drop the modifier.
    std::string first_param = params.substr(0, params.find(';'));
    int code = 0;
    if (final == '~') {
      bool digits = !first_param.empty();
      for (char c : first_param) digits = digits && std::isdigit(static_cast<unsigned char>(c));
      if (digits) code = TildeScanCode(std::stoi(first_param));
    } else if (first_param.empty() || first_param == "1") {
      code = LetterKeyScanCode(final);
    }
    if (code != 0) out.push_back(Extended(code));
    return true;  // an unknown sequence is dropped whole
  }
  if (std::isalpha(static_cast<unsigned char>(second))) {
    out.push_back(Extended(LetterScanCode(second)));  // Alt+letter
    held_.erase(0, 2);
    return true;
  }
  if (second == kEsc) {
    // ESC ESC: the first was the Escape key on its own.
    out.push_back(Key{Key::kText, std::string(1, kEsc)});
    held_.erase(0, 1);
    return true;
  }
  // ESC then some other key: Escape, then that key.
  out.push_back(Key{Key::kText, std::string(1, kEsc)});
  held_.erase(0, 1);
  return true;
}

}  // namespace drospikr
