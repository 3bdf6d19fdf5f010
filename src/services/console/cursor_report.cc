#include "services/console/cursor_report.h"

namespace drospikr {

namespace {

constexpr int kMost = 9999;

// A whole number from 1 to 9999 at the start of `text`, which loses what it read.
std::optional<int> Number(std::string_view& text) {
  int value = 0;
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    value = value * 10 + (text[digits] - '0');
    if (value > kMost) return std::nullopt;
    ++digits;
  }
  if (digits == 0 || value == 0) return std::nullopt;
  text.remove_prefix(digits);
  return value;
}

}  // namespace

std::optional<CursorPosition> ParseCursorReport(std::string_view parameters) {
  std::optional<int> row = Number(parameters);
  if (!row || parameters.empty() || parameters[0] != ';') return std::nullopt;
  parameters.remove_prefix(1);
  std::optional<int> column = Number(parameters);
  if (!column || !parameters.empty()) return std::nullopt;
  return CursorPosition{*row, *column};
}

}  // namespace drospikr
