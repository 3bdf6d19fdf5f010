// The cursor report parser on any bytes: it never crashes or overflows, and what it accepts
// is two numbers from 1 to 9999 that read back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "require.h"
#include "services/console/cursor_report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace drospikr;
  std::string_view parameters(reinterpret_cast<const char*>(data), size);
  std::optional<CursorPosition> position = ParseCursorReport(parameters);
  if (!position) return 0;
  Require(position->row >= 1 && position->row <= 9999 && position->column >= 1 &&
          position->column <= 9999);
  std::string again = std::to_string(position->row) + ";" + std::to_string(position->column);
  Require(ParseCursorReport(again) == position);
  return 0;
}
