// The print format of numbers on the console.
//
// Every number is written as a sign position (blank, or "-"), its digits and one trailing
// blank. Pure functions; they never fail.
#ifndef DROSPIKR_SERVICES_CONSOLE_NUMBER_FORMAT_H_
#define DROSPIKR_SERVICES_CONSOLE_NUMBER_FORMAT_H_

#include <cstdint>
#include <string>

namespace drospikr {

// A 16-bit or 32-bit integer: sign position, decimal digits without leading zeros, blank.
std::string FormatInteger(int32_t value);

// A single: rounded to at most 7 significant digits (half up on the eighth digit alone),
// trailing zeros dropped, then plain, leading-point or exponent form ("1.234568E+07").
std::string FormatSingle(float value);

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_CONSOLE_NUMBER_FORMAT_H_
