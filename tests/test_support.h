// Small things several test files share: the instruction screen as the user must see it, and
// the code a service operation raised.
#ifndef DROSPIKR_TESTS_TEST_SUPPORT_H_
#define DROSPIKR_TESTS_TEST_SUPPORT_H_

#include <functional>

#include "services/raised.h"

namespace drospikr {

struct ScreenText {
  int row, column, colour;
  const char* text;
};

// The instruction screen: each text at its row, column and foreground colour, on black.
inline constexpr ScreenText kInstructionScreen[] = {
    {3, 1, 2, "Visit Fernwik Corporation @ www.fernwik.example"},
    {5, 1, 12, "This program requires 'pics'-folder to be in the same folder as this program."},
    {6, 1, 15, "Please note: This program doesn't move files that do not have a previous file."},
    {7, 14, 15, "For example: there's a file named shot003.bmp but no shot002.bmp."},
    {9, 1, 15, "If you feel this program is taking too long, move existing directories in pics\\"},
    {10, 1, 15, "to another location, because the number of directories is starting to get big."},
    {12, 1, 15, "Please wait, while Drossentar Pikra processes images to a new folder."},
    {23, 1, 15, "Drossentar belongs to its makers; this free helper files its screenshots."},
};

// The code `f` raised, or 0 when it completed.
inline int RaisedCode(const std::function<void()>& f) {
  try {
    f();
  } catch (const RaisedError& e) {
    return e.code;
  }
  return 0;
}

}  // namespace drospikr

#endif  // DROSPIKR_TESTS_TEST_SUPPORT_H_
