// The key decoder on any bytes, fed in pieces the input itself chooses: it never crashes,
// every key it gives is a PC key, and it never holds more than the longest real sequence.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "require.h"
#include "services/console/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace drospikr;
  KeyDecoder decoder;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The first byte: whether a cursor report is due, and how long the pieces are.
  if (!bytes.empty()) {
    decoder.ExpectCursorReport(bytes[0] & 1);
    size_t piece = 1 + (static_cast<unsigned char>(bytes[0]) >> 1);
    bytes.remove_prefix(1);
    int reports = 0;
    while (!bytes.empty()) {
      for (const Key& key : decoder.Feed(bytes.substr(0, piece))) {
        if (key.kind == Key::kText) {
          Require(key.text.size() == 1 || (key.text.size() == 2 && key.text[0] == '\0'));
        } else if (key.kind == Key::kCursorReport) {
          Require(++reports == 1);
          Require(key.position.row >= 1 && key.position.row <= 9999);
          Require(key.position.column >= 1 && key.position.column <= 9999);
        } else {
          Require(key.text.empty());
        }
      }
      bytes.remove_prefix(std::min(piece, bytes.size()));
    }
  }
  for (const Key& key : decoder.Timeout()) Require(key.text == "\x1b");
  Require(!decoder.pending());
  return 0;
}
