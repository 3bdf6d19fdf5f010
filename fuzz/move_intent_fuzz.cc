// The record of moves read from any bytes (a file cut short by a power cut, or one written by
// something else): it never crashes, and every move it names reads back the same from a
// record written afresh.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "require.h"
#include "services/files/move_intent.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace drospikr;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const MoveIntent& move : UnfinishedMoves(text)) {
    std::string again(kIntentHeader);
    again += FormIntent(move);
    std::vector<MoveIntent> read = UnfinishedMoves(again);
    Require(read.size() == 1 && read[0] == move);
    again += kDoneLine;
    Require(UnfinishedMoves(again).empty());
  }
  return 0;
}
