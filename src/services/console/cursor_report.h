// The terminal's answer to the cursor position query: the parameters of ESC [ row ; column R.
//
// Pure. Numbers are read digit by digit and never overflow: a row or column of 0, or one
// above 9999, or anything but two such numbers, is no report.
#ifndef DROSPIKR_SERVICES_CONSOLE_CURSOR_REPORT_H_
#define DROSPIKR_SERVICES_CONSOLE_CURSOR_REPORT_H_

#include <optional>
#include <string_view>

namespace drospikr {

struct CursorPosition {
  int row = 1, column = 1;
  bool operator==(const CursorPosition&) const = default;
};

// `parameters` are the bytes between "ESC [" and the final "R", such as "12;1".
std::optional<CursorPosition> ParseCursorReport(std::string_view parameters);

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_CONSOLE_CURSOR_REPORT_H_
