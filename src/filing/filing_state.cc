/*
 * Cuts strings and converts between characters and codes for the filing steps, throwing
 * kIllegalFunctionCall as a RaisedError when an argument is out of range.
 */
#include "filing/filing_state.h"

#include "services/error_codes.h"
#include "services/raised.h"

namespace drospikr {

std::string Left(const std::string& s, int n) {
  // Without this test the cast would turn -1 into a huge count and return the whole string.
  if (n < 0) throw RaisedError{kIllegalFunctionCall};
  return s.substr(0, static_cast<size_t>(n));
}

std::string Right(const std::string& s, int n) {
  if (n < 0) throw RaisedError{kIllegalFunctionCall};
  // Capped at the length, since the subtraction below would otherwise wrap around.
  size_t count = std::min(s.size(), static_cast<size_t>(n));
  return s.substr(s.size() - count);
}

int Asc(const std::string& s) {
  if (s.empty()) throw RaisedError{kIllegalFunctionCall};
  // Read as unsigned, so codes above 127 stay positive and can go back through Chr.
  return static_cast<unsigned char>(s[0]);
}

std::string Chr(int code) {
  if (code < 0 || code > 255) throw RaisedError{kIllegalFunctionCall};
  return std::string(1, static_cast<char>(code));
}

}  // namespace drospikr
