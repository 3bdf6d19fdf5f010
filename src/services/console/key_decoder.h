// Turns the bytes a terminal sends into the keys of the PC key encoding.
//
// A pure decoder: bytes in, keys out; it never reads a file descriptor. A character key is its
// own code; a key without a character is code 0 followed by its PC scan code. Ctrl+backslash and
// Ctrl+S come out as the break and pause requests. A lone ESC is only known to be the Escape
// key once no further byte follows in time: the reader then calls Timeout().
#ifndef DROSPIKR_SERVICES_CONSOLE_KEY_DECODER_H_
#define DROSPIKR_SERVICES_CONSOLE_KEY_DECODER_H_

#include <string>
#include <string_view>
#include <vector>

namespace drospikr {

struct Key {
  enum Kind { kText, kBreakRequest, kPauseRequest };
  Kind kind = kText;
  std::string text;  // what PollKey returns, for kText
  bool operator==(const Key&) const = default;
};

class KeyDecoder {
 public:
  // Decodes what it can of `bytes`; an unfinished escape sequence waits for more.
  std::vector<Key> Feed(std::string_view bytes);
  // No byte came in time: a pending lone ESC is the Escape key; a cut-off sequence is dropped.
  std::vector<Key> Timeout();
  // True while bytes of an unfinished escape sequence are held.
  bool pending() const { return !held_.empty(); }

 private:
  // Decodes held_ from its start; returns false when more bytes are needed.
  bool DecodeOne(std::vector<Key>& out);

  std::string held_;
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_CONSOLE_KEY_DECODER_H_
