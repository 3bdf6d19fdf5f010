// Turns the bytes a terminal sends into the keys of the PC key encoding.
//
// A pure decoder: bytes in, keys out; it never reads a file descriptor and never fails. A
// character key is its own code; a key without a character is code 0 followed by its PC scan
// code. Ctrl+backslash and Ctrl+S come out as the break and pause requests. While a reply to the
// cursor position query is due, the first ESC [ row ; column R is that reply and no key. A lone
// ESC is only known to be the Escape key once no further byte follows in time: the reader then
// calls Timeout(). Unknown sequences, and any sequence longer than a real key's, are dropped
// whole. So are CSI and SS3 sequences, 8-bit CSI (0x9B) and X10 mouse reports (ESC [ M and
// three bytes of any value). The strings OSC, DCS, APC, PM and SOS are dropped up to their ST
// (ESC \), BEL or a cancelling byte (CAN, SUB), or until no byte comes in time, bounded in
// length. The work is in proportion to the bytes fed, however they come.
#ifndef DROSPIKR_SERVICES_CONSOLE_KEY_DECODER_H_
#define DROSPIKR_SERVICES_CONSOLE_KEY_DECODER_H_

#include <string>
#include <string_view>
#include <vector>

#include "services/console/cursor_report.h"

namespace drospikr {

struct Key {
  enum Kind { kText, kBreakRequest, kPauseRequest, kCursorReport };
  Kind kind = kText;
  std::string text;         // what PollKey returns, for kText
  CursorPosition position;  // for kCursorReport
  bool operator==(const Key&) const = default;
};

class KeyDecoder {
 public:
  // The longest escape sequence kept; a longer one is no key of any keyboard.
  static constexpr size_t kMostSequenceBytes = 32;
  // The longest string (OSC, DCS, ...) dropped; the bytes after it are keys again.
  static constexpr size_t kMostStringBytes = 64 * 1024;

  // Decodes what it can of `bytes`; an unfinished escape sequence waits for more.
  std::vector<Key> Feed(std::string_view bytes);
  // No byte came in time: a pending lone ESC is the Escape key; a cut-off sequence is dropped.
  std::vector<Key> Timeout();
  // True while bytes of an unfinished escape sequence are held.
  bool pending() const { return !held_.empty() || dropping_ || inString_; }

  // Whether a reply to the cursor position query is still due.
  void ExpectCursorReport(bool expect) { reportDue_ = expect; }
  bool cursorReportDue() const { return reportDue_; }

 private:
  // Decodes the held bytes from their start; false when more bytes are needed.
  bool DecodeOne(std::vector<Key>& out);
  void DecodeSequence(char final, std::string_view parameters, std::vector<Key>& out);
  // Parameters and one final byte from `start` on: false when more bytes are needed.
  bool DecodeControlSequence(size_t start, std::vector<Key>& out);
  // One byte of a string being dropped; false when it ended the string and must be decoded.
  bool DropStringByte(char c);

  std::string held_;
  bool dropping_ = false;   // inside a sequence too long to be a key, until its final byte
  bool inString_ = false;   // inside a string (OSC, DCS, APC, PM, SOS), until its end
  bool stringEsc_ = false;  // and its last byte was ESC, which may begin its ST
  size_t stringBytes_ = 0;
  bool reportDue_ = false;
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_CONSOLE_KEY_DECODER_H_
