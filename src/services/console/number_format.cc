#include "services/console/number_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace drospikr {

std::string FormatInteger(int32_t value) {
  std::string out = value < 0 ? "-" : " ";
  // Through int64 so that the magnitude of INT32_MIN fits.
  out += std::to_string(std::llabs(static_cast<long long>(value)));
  out += ' ';
  return out;
}

std::string FormatSingle(float value) {
  std::string sign = std::signbit(value) && value != 0 ? "-" : " ";
  if (std::isnan(value)) return sign + "NaN ";
  if (std::isinf(value)) return sign + "Inf ";
  double magnitude = std::fabs(static_cast<double>(value));
  if (magnitude == 0) return " 0 ";
  // A whole number below 10^7 has at most seven digits: rounding and the dropped trailing
  // zeros change nothing, so it is written as it is (the counters and checkpoints always are).
  if (magnitude < 1e7 && magnitude == std::floor(magnitude)) {
    return sign + std::to_string(static_cast<long>(magnitude)) + " ";
  }

  // A float's decimal expansion has fewer than 120 significant digits, so this prints it
  // exactly, with no rounding by printf: the rounding below sees the true eighth digit.
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, "%.119e", magnitude);
  std::string digits;
  const char* p = buffer;
  for (; *p && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9' && digits.size() < 8) digits += *p;
  }
  int exponent10 = std::atoi(p + 1);  // value = d1.d2d3... x 10^exponent10

  // Round half up on the eighth digit alone.
  long seven = std::atol(digits.substr(0, 7).c_str());
  if (digits[7] >= '5') ++seven;
  if (seven == 10000000) {
    seven = 1000000;
    ++exponent10;
  }
  std::string d = std::to_string(seven);
  while (d.size() > 1 && d.back() == '0') d.pop_back();
  int n = static_cast<int>(d.size());
  int e = exponent10 - (n - 1);  // value = d x 10^e

  std::string body;
  if (std::abs(e) > 7 || e + n > 7) {
    body = d.substr(0, 1);
    if (n > 1) body.append(".").append(d, 1);
    int shown = e + n - 1;
    char exp[16];
    std::snprintf(exp, sizeof exp, "E%c%02d", shown < 0 ? '-' : '+', std::abs(shown));
    body += exp;
  } else if (e + n <= 0) {
    body.assign(".").append(static_cast<size_t>(-(e + n)), '0').append(d);
  } else if (e >= 0) {
    body = d + std::string(e, '0');
  } else {
    body.assign(d, 0, static_cast<size_t>(e + n)).append(".").append(d, static_cast<size_t>(e + n));
  }
  return sign + body + " ";
}

}  // namespace drospikr
