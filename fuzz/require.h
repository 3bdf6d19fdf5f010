// What every fuzz target checks with: a property that fails aborts, which libFuzzer reports
// as a crash with the input that caused it.
#ifndef DROSPIKR_FUZZ_REQUIRE_H_
#define DROSPIKR_FUZZ_REQUIRE_H_

#include <cstdlib>

inline void Require(bool holds) {
  if (!holds) std::abort();
}

#endif  // DROSPIKR_FUZZ_REQUIRE_H_
