// The statements that put the program's own texts on the screen, for every part of the
// filing program. A text is a Literal: the statement keeps only where it is, so it must be of
// static storage, which the type makes sure of at compile time.
#ifndef DROSPIKR_FILING_TEXTS_H_
#define DROSPIKR_FILING_TEXTS_H_

#include <array>
#include <cstddef>
#include <string_view>

#include "filing/filing_state.h"
#include "services/trap/program.h"

namespace drospikr {

// A text of static storage: made only from a constant expression (a string literal, or an
// array of characters defined at namespace scope with constexpr).
class Literal {
 public:
  consteval Literal(const char* text) : text_(text) {}  // NOLINT: a literal converts
  std::string_view view() const { return text_; }

 private:
  const char* text_;
};

// Two texts joined, with one ending zero, at compile time: for a text made of another.
template <size_t A, size_t B>
consteval std::array<char, A + B - 1> JoinTexts(const char (&a)[A], const char (&b)[B]) {
  std::array<char, A + B - 1> joined{};
  for (size_t i = 0; i + 1 < A; ++i) joined[i] = a[i];
  for (size_t i = 0; i < B; ++i) joined[A - 1 + i] = b[i];
  return joined;
}

// Adds the two statements that place a text and write it, ending its line.
void AddText(Program& program, Filing& filing, int row, int column, Literal text);
// The same, for texts written in a colour: three statements.
void AddColouredText(Program& program, Filing& filing, int colour, int row, int column,
                     Literal text);

}  // namespace drospikr

#endif  // DROSPIKR_FILING_TEXTS_H_
