/*
 * Writes moves as lines of text and reads back those that were never marked done. FormIntent makes
 * the block of one move; UnfinishedMoves expects the header, then blocks, each of which a done
 * line may follow. Names are escaped, so that none can break the line format. RecordName and
 * ParseRecordName put a host and a process number into a record's name and take them out again.
 * All of it works on strings alone.
 */
#include "services/files/move_intent.h"

#include <optional>

namespace drospikr {

namespace {

constexpr std::string_view kEndOfBlock = ".\n";

// A space, a control character, a byte above 0x7E and the percent sign itself become a percent
// sign and two hex digits: "a b" gives "a%20b".
void Escape(std::string_view name, std::string& out) {
  static const char kHex[] = "0123456789ABCDEF";
  for (char c : name) {
    // Where char is signed, a byte above 0x7F would be negative and index kHex out of range.
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x21 || byte > 0x7e || byte == '%') {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> Unescape(std::string_view text) {
  std::string name;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      name += text[i];
      continue;
    }
    // Both digits must be there: "%4" is refused (2 >= 2), "%41" passes (2 < 3).
    if (i + 2 >= text.size()) return std::nullopt;
    int high = HexDigit(text[i + 1]), low = HexDigit(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    name += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return name;
}

// Takes the whole line that starts `rest`, without its end; nothing when it has no end.
std::optional<std::string_view> Line(std::string_view& rest) {
  size_t end = rest.find('\n');
  // A last line without its end was cut short in writing, so it does not count.
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view line = rest.substr(0, end);
  rest.remove_prefix(end + 1);
  return line;
}

// A move's block, from the line after "move ...", when it is whole and well formed.
std::optional<MoveIntent> Block(std::string_view way, std::string_view& rest) {
  MoveIntent intent;
  if (way == "link") {
    intent.way = MoveIntent::Way::kLink;
  } else if (way == "reservation") {
    intent.way = MoveIntent::Way::kReservation;
  } else {
    return std::nullopt;
  }
  // Takes up to three lines from the caller's text even when the block turns out malformed;
  // UnfinishedMoves then stops reading.
  auto from = Line(rest);
  auto to = Line(rest);
  auto end = Line(rest);
  if (!from || !to || !end || from->substr(0, 5) != "from " || to->substr(0, 3) != "to " ||
      *end != ".") {
    return std::nullopt;
  }
  auto fromName = Unescape(from->substr(5)), toName = Unescape(to->substr(3));
  if (!fromName || !toName || fromName->empty() || toName->empty()) return std::nullopt;
  intent.from = std::move(*fromName);
  intent.to = std::move(*toName);
  return intent;
}

}  // namespace

std::string RecordName(std::string_view host, long pid) {
  std::string name = std::string(kMoveIntentName) + "-";
  for (char c : host) {
    // A dash in the host becomes "_" too, so the last dash always stands before the number:
    // "my-pc" and 42 end in "-my_pc-42".
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '.' || c == '_';
    name += plain ? c : '_';
  }
  return name + "-" + std::to_string(pid);
}

bool ParseRecordName(std::string_view name, std::string& host, long& pid) {
  std::string_view prefix = kMoveIntentName;
  // The least that can follow the prefix is two dashes and one digit, which leaves the host empty.
  if (name.substr(0, prefix.size()) != prefix || name.size() < prefix.size() + 3 ||
      name[prefix.size()] != '-') {
    return false;
  }
  std::string_view rest = name.substr(prefix.size() + 1);
  size_t dash = rest.rfind('-');
  // Counts the dash with the digits, so at most ten digits pass.
  if (dash == std::string_view::npos || dash + 1 >= rest.size() || rest.size() - dash > 11) {
    return false;
  }
  pid = 0;
  for (char c : rest.substr(dash + 1)) {
    if (c < '0' || c > '9') return false;
    pid = pid * 10 + (c - '0');
  }
  host.assign(rest.substr(0, dash));
  return true;
}

std::string FormIntent(const MoveIntent& intent) {
  std::string t =
      intent.way == MoveIntent::Way::kLink ? "move link\nfrom " : "move reservation\nfrom ";
  Escape(intent.from, t);
  t += "\nto ";
  Escape(intent.to, t);
  t += '\n';
  t += kEndOfBlock;
  return t;
}

std::vector<MoveIntent> UnfinishedMoves(std::string_view text) {
  std::vector<MoveIntent> moves;
  if (text.substr(0, kIntentHeader.size()) != kIntentHeader) return moves;
  std::string_view rest = text.substr(kIntentHeader.size());
  bool open = false;  // the last move named is not yet whole
  while (std::optional<std::string_view> line = Line(rest)) {
    std::string_view l = *line;
    if (l.substr(0, 5) == "move ") {
      std::optional<MoveIntent> move = Block(l.substr(5), rest);
      if (!move) break;  // cut short: nothing after it was written either
      moves.push_back(std::move(*move));
      open = true;
    } else if (open && l == kDoneLine.substr(0, kDoneLine.size() - 1)) {
      // A done line takes back only the move just before it: block A, block B, done leaves A. A
      // second done line in a row ends the reading.
      moves.pop_back();
      open = false;
    } else {
      break;
    }
  }
  return moves;
}

}  // namespace drospikr
