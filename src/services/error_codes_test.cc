/*
 * Checks the message lookup and the table behind it: chosen codes with and without a row, the
 * table's order and its last row, and a message for each named code.
 */
#include "services/error_codes.h"

#include <gtest/gtest.h>

namespace drospikr {
namespace {

TEST(MessageForCode, RowsAndCodesWithoutARow) {
  struct Case {
    int code;
    const char* message;
  } cases[] = {
      {53, "File not found"},         {76, "Path not found"},
      {75, "Path/File access error"}, {20, "RESUME without error"},
      {3, "RETURN without GOSUB"},    {5, "Illegal function call"},
      {255, "Unprintable error"},     {1, "Unprintable error"},
      {77, "Unprintable error"},      {8, "Unprintable error"},
      {254, "Unprintable error"},     {kOutOfStackSpace, "Out of stack space"},
  };
  for (const Case& c : cases) EXPECT_EQ(MessageForCode(c.code), c.message) << c.code;
}

TEST(ErrorCodeTable, IsAscendingAndEndsWithUnprintable) {
  auto table = ErrorCodeTable();
  // An assertion that stops the test, since back() on an empty table below would be undefined.
  ASSERT_FALSE(table.empty());
  // Strictly less, so a code listed twice fails as well.
  for (size_t i = 1; i < table.size(); ++i) EXPECT_LT(table[i - 1].code, table[i].code);
  EXPECT_EQ(table.back().code, 255);
}

TEST(ErrorCodeTable, EveryCodeTheServicesRaiseHasAMessageOfItsOwn) {
  ASSERT_GE(std::size(kNamedErrorCodes), 20u);
  for (ErrorCode code : kNamedErrorCodes) {
    EXPECT_TRUE(IsDeliverable(code)) << code;
    // A named code without a row would fall back to the text of 255 and fail here.
    EXPECT_NE(MessageForCode(code), "Unprintable error") << code;
  }
}

}  // namespace
}  // namespace drospikr
