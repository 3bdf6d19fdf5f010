#include "services/console/key_decoder.h"

#include <cctype>

namespace drospikr {

namespace {

constexpr char kEsc = 27;
constexpr unsigned char kCsi8 = 0x9B;
constexpr char kBel = 7, kCan = 0x18, kSub = 0x1A;

// ESC and one of these begins a string: OSC, DCS, APC, PM, SOS.
bool BeginsString(char c) { return c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X'; }
constexpr char kCtrlBackslash = 28;
constexpr char kCtrlS = 19;

Key Extended(int scanCode) {
  return Key{Key::kText, std::string{'\0', static_cast<char>(scanCode)}, {}};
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
  if (byte == kCtrlBackslash) return Key{Key::kBreakRequest, "", {}};
  if (byte == kCtrlS) return Key{Key::kPauseRequest, "", {}};
  if (byte == 127) return Key{Key::kText, "\x08", {}};  // Backspace
  return Key{Key::kText, std::string(1, static_cast<char>(byte)), {}};
}

// Length of the UTF-8 sequence that `lead` begins; 1 for anything else.
size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

// A whole number from the digits of `text`, at most three of them; 0 for anything else.
int SmallNumber(std::string_view text) {
  if (text.empty() || text.size() > 3) return 0;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

bool IsParameterByte(unsigned char b) { return b >= 0x20 && b <= 0x3F; }
bool IsFinalByte(unsigned char b) { return b >= 0x40 && b <= 0x7E; }

}  // namespace

bool KeyDecoder::DropStringByte(char c) {
  if (stringEsc_) {
    stringEsc_ = false;
    inString_ = false;
    if (c == '\\') return true;  // ST: the string's end
    // ESC and anything else: the string was cut off, and a new sequence begins.
    held_.push_back(kEsc);
    return false;
  }
  if (c == kBel || c == kCan || c == kSub) {
    inString_ = false;
    return true;
  }
  if (c == kEsc) {
    stringEsc_ = true;
    return true;
  }
  if (stringBytes_ == kMostStringBytes) {
    inString_ = false;  // too long to be one: this byte and those after it are keys again
    return false;
  }
  ++stringBytes_;
  return true;
}

std::vector<Key> KeyDecoder::Feed(std::string_view bytes) {
  std::vector<Key> out;
  for (char c : bytes) {
    unsigned char b = static_cast<unsigned char>(c);
    if (inString_ && DropStringByte(c)) continue;
    if (dropping_) {
      if (IsParameterByte(b)) continue;
      dropping_ = false;
      if (IsFinalByte(b)) continue;  // the end of the sequence that was too long
    }
    held_.push_back(c);
    while (!held_.empty() && !inString_ && DecodeOne(out)) {
    }
    if (held_.size() > kMostSequenceBytes) {
      // Only an escape sequence's parameters grow this long: drop it to its final byte.
      held_.clear();
      dropping_ = true;
    }
  }
  return out;
}

std::vector<Key> KeyDecoder::Timeout() {
  std::vector<Key> out;
  if (held_ == std::string(1, kEsc)) out.push_back(Key{Key::kText, std::string(1, kEsc), {}});
  held_.clear();
  dropping_ = false;
  inString_ = stringEsc_ = false;
  return out;
}

void KeyDecoder::DecodeSequence(char final, std::string_view parameters, std::vector<Key>& out) {
  if (final == 'R' && reportDue_) {
    if (std::optional<CursorPosition> position = ParseCursorReport(parameters)) {
      reportDue_ = false;
      out.push_back(Key{Key::kCursorReport, "", *position});
      return;
    }
  }
  // A modifier ("1;5A", "3;2~") names the same key; keep the key, drop the modifier.
  std::string_view first = parameters.substr(0, parameters.find(';'));
  int code = 0;
  if (final == '~') {
    code = TildeScanCode(SmallNumber(first));
  } else if (first.empty() || first == "1") {
    code = LetterKeyScanCode(final);
  }
  if (code != 0) out.push_back(Extended(code));  // an unknown sequence is dropped whole
}

bool KeyDecoder::DecodeControlSequence(size_t start, std::vector<Key>& out) {
  // Parameters and intermediates, then one final byte from @ to ~.
  size_t i = start;
  while (i < held_.size() && IsParameterByte(static_cast<unsigned char>(held_[i]))) ++i;
  if (i == held_.size()) return false;
  unsigned char final = static_cast<unsigned char>(held_[i]);
  if (!IsFinalByte(final)) {
    held_.erase(0, i);  // malformed: the sequence is dropped, the byte that broke it is not
    return true;
  }
  DecodeSequence(static_cast<char>(final), std::string_view(held_).substr(start, i - start), out);
  held_.erase(0, i + 1);
  return true;
}

bool KeyDecoder::DecodeOne(std::vector<Key>& out) {
  unsigned char first = static_cast<unsigned char>(held_[0]);
  if (first == kCsi8) return DecodeControlSequence(1, out);
  if (first != kEsc) {
    // A character typed as several UTF-8 bytes is one key press; it reads as its first byte.
    // A byte that cannot continue it is a key of its own.
    size_t length = Utf8Length(first);
    for (size_t j = 1; j < length; ++j) {
      if (j == held_.size()) return false;
      if ((static_cast<unsigned char>(held_[j]) & 0xC0) != 0x80) {
        length = j;
        break;
      }
    }
    out.push_back(PlainKey(first));
    held_.erase(0, length);
    return true;
  }
  if (held_.size() < 2) return false;
  char second = held_[1];
  if (BeginsString(second)) {
    held_.erase(0, 2);
    inString_ = true;
    stringEsc_ = false;
    stringBytes_ = 0;
    return true;
  }
  if (second == '[' || second == 'O') {
    if (second == '[' && held_.size() >= 3 && held_[2] == '[') {
      // Linux console F1-F5: ESC [ [ A to E; any other final byte is no key.
      if (held_.size() < 4) return false;
      char f = held_[3];
      if (f >= 'A' && f <= 'E') {
        out.push_back(Extended(59 + (f - 'A')));
        held_.erase(0, 4);
      } else {
        // No key: dropped whole, or up to a byte that is decoded on its own.
        held_.erase(0, IsFinalByte(static_cast<unsigned char>(f)) ? 4 : 3);
      }
      return true;
    }
    if (second == '[' && held_.size() >= 3 && held_[2] == 'M') {
      // An X10 mouse report: three bytes of any value follow.
      if (held_.size() < 6) return false;
      held_.erase(0, 6);
      return true;
    }
    return DecodeControlSequence(2, out);
  }
  if (std::isalpha(static_cast<unsigned char>(second))) {
    out.push_back(Extended(LetterScanCode(second)));  // Alt+letter
    held_.erase(0, 2);
    return true;
  }
  // ESC then another ESC or any other key: the first was the Escape key on its own.
  out.push_back(Key{Key::kText, std::string(1, kEsc), {}});
  held_.erase(0, 1);
  return true;
}

}  // namespace drospikr
