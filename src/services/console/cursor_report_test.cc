/*
 * Runs a table of parameter strings through ParseCursorReport, so another accepted or refused form
 * needs only another row.
 */
#include "services/console/cursor_report.h"

#include <gtest/gtest.h>

namespace drospikr {
namespace {

TEST(ParseCursorReport, TwoNumbersFromOneTo9999) {
  struct Case {
    const char* parameters;
    // nullopt marks a refusal. "10000;1" fails at its fifth digit, where the value first passes
    // 9999, while "007;08" is accepted because leading zeros add nothing to the value.
    std::optional<CursorPosition> position;
  } cases[] = {
      {"1;1", CursorPosition{1, 1}},
      {"25;80", CursorPosition{25, 80}},
      {"9999;9999", CursorPosition{9999, 9999}},
      {"007;08", CursorPosition{7, 8}},
      {"10000;1", std::nullopt},
      {"99999999999;1", std::nullopt},
      {"1;99999999999999999999", std::nullopt},
      {"0;5", std::nullopt},
      {"5;0", std::nullopt},
      {"5", std::nullopt},
      {"5;", std::nullopt},
      {";5", std::nullopt},
      {"5;5;5", std::nullopt},
      {"-1;5", std::nullopt},
      {"?5;5", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParseCursorReport(c.parameters), c.position) << c.parameters;
}

}  // namespace
}  // namespace drospikr
