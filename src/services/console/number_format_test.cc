/*
 * Checks the number formats with two tables, one for integers and one for singles. Each row pairs
 * a value with the exact text expected, sign position and trailing blank included, and a loop runs
 * the formatter over the rows. A failed row does not stop those after it.
 */
#include "services/console/number_format.h"

#include <gtest/gtest.h>

namespace drospikr {
namespace {

// The last row needs the formatter's 64-bit magnitude: 2147483648 does not fit in int32_t.
TEST(FormatInteger, SignDigitsAndTrailingBlank) {
  struct Case {
    int32_t value;
    const char* written;
  } cases[] = {
      {53, " 53 "},       {0, " 0 "},          {-7, "-7 "},
      {32767, " 32767 "}, {-32768, "-32768 "}, {-2147483647 - 1, "-2147483648 "},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatInteger(c.value), c.written) << c.value;
}

// Plain or exponent form depends on the digit count too, not on size alone. 0.00001234 has the
// digits 1234 and exponent -5, so e = -5 - 3 = -8, past the limit of 7; 0.0000001 has the one
// digit 1, so e = -7 and it stays plain.
TEST(FormatSingle, Table) {
  struct Case {
    // Already rounded to a float here, so the expected text follows the stored value, not the
    // literal.
    float value;
    const char* written;
    const char* why;
  } cases[] = {
      {1, " 1 ", "whole number"},
      {14, " 14 ", "whole number"},
      {0, " 0 ", "zero"},
      {-0.0f, " 0 ", "negative zero has no sign"},
      {12, " 12 ", "whole number"},
      {1000, " 1000 ", "trailing zeros of a whole number are written"},
      {0.5f, " .5 ", "no zero before the point"},
      {-2.5f, "-2.5 ", "negative with a fraction"},
      {1234567, " 1234567 ", "seven digits stay plain"},
      {12345678, " 1.234568E+07 ", "eight digits: rounded, exponent form"},
      {10000000, " 1E+07 ", "a power of ten above seven digits"},
      {0.0000001f, " .0000001 ", "smallest plain value"},
      {0.00000015f, " 1.5E-07 ", "exponent below -7"},
      {1e-8f, " 1E-08 ", "float just below 1e-8 rounds up onto it"},
      {1e-4f, " .0001 ", "float 9.99999974e-05 rounds up to a power of ten"},
      {1e11f, " 1E+11 ", "float 99999997952 rounds up to a power of ten"},
      {9999999.5f, " 1E+07 ", "9999999.5 is the float 1E+07"},
      {9999999.4f, " 9999999 ", "the float 9999999"},
      {999999.95f, " 999999.9 ", "the float 999999.9375: eighth digit 3 rounds down"},
      {1234568.5f, " 1234569 ", "a tie on the eighth digit rounds up, not to even"},
      {123456789.0f, " 1.234568E+08 ", "the float 123456792"},
      {16777217.0f, " 1.677722E+07 ", "the float 16777216"},
      {0.3f, " .3 ", "the float .300000011920929"},
      {-1e-8f, "-1E-08 ", "negative exponent form"},
      {100000000.0f, " 1E+08 ", "exponent form, one digit"},
      {0.1f + 0.2f, " .3 ", "the float .300000011920929"},
      {2.5e-7f, " 2.5E-07 ", "exponent at -7 with two digits"},
      {0.00001234f, " 1.234E-05 ", "exponent form once e is -8, though above 1e-7"},
      {0.0012f, " .0012 ", "leading point and zeros"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatSingle(c.value), c.written) << c.why;
}

}  // namespace
}  // namespace drospikr
