#include "services/console/renderer.h"

#include <gtest/gtest.h>

namespace drospikr {
namespace {

// Counts the cells an update draws: every printable byte outside escape sequences.
int DrawnCells(const std::string& out) {
  int cells = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\x1b') {
      i = out.find_first_of("HmlhJ", i + 1);
      if (i == std::string::npos) break;
      continue;
    }
    ++cells;
  }
  return cells;
}

TEST(Renderer, FirstUpdateDrawsWhatFitsThenOnlyChangedCells) {
  Screen screen;
  Renderer renderer;
  renderer.SetSize(25, 80);
  screen.ClearScreen();
  std::string first;
  renderer.Present(screen, first);
  EXPECT_EQ(DrawnCells(first), 25 * 80);
  EXPECT_NE(first.find("\x1b[?25l"), std::string::npos);  // the cursor hidden once

  EXPECT_TRUE(screen.SetForeground(12).ok());
  EXPECT_TRUE(screen.Locate(13, 5).ok());
  screen.WriteItem("ab");
  std::string second;
  renderer.Present(screen, second);
  // One move, one colour, two characters; nothing else is sent.
  EXPECT_EQ(second, "\x1b[13;5H\x1b[0;91;40mab");

  std::string third;
  renderer.Present(screen, third);
  EXPECT_EQ(third, "");
}

TEST(Renderer, SmallerTerminalGetsOnlyTheCellsThatFit) {
  Screen screen;
  Renderer renderer;
  renderer.SetSize(24, 60);
  screen.ClearScreen();
  std::string out;
  renderer.Present(screen, out);
  EXPECT_EQ(DrawnCells(out), 24 * 60);
  EXPECT_EQ(out.find("\x1b[25;"), std::string::npos);
}

TEST(Renderer, ColoursFollowThePcPaletteAndBlink) {
  struct Case {
    int colour;
    const char* sgr;
  } cases[] = {
      {0, "\x1b[0;30;40m"},  {1, "\x1b[0;34;40m"},    {2, "\x1b[0;32;40m"},  {4, "\x1b[0;31;40m"},
      {7, "\x1b[0;37;40m"},  {9, "\x1b[0;94;40m"},    {11, "\x1b[0;96;40m"}, {12, "\x1b[0;91;40m"},
      {15, "\x1b[0;97;40m"}, {31, "\x1b[0;97;40;5m"},
  };
  for (const Case& c : cases) {
    Screen screen;
    Renderer renderer;
    EXPECT_TRUE(
        screen.SetForeground(3).ok());  // blanks in cyan, so that every case's colour is a change
    screen.ClearScreen();
    std::string ignored;
    renderer.Present(screen, ignored);
    EXPECT_TRUE(screen.SetForeground(c.colour).ok());
    EXPECT_TRUE(screen.Locate(2, 2).ok());
    screen.WriteItem("x");
    std::string out;
    renderer.Present(screen, out);
    EXPECT_NE(out.find(std::string(c.sgr) + "x"), std::string::npos) << c.colour << ": " << out;
  }
}

TEST(Renderer, CloseShowsTheCursorWhereTheModelsStands) {
  Screen screen;
  Renderer renderer;
  screen.ClearScreen();
  EXPECT_TRUE(screen.Locate(20, 1).ok());
  std::string out;
  renderer.Present(screen, out);
  out.clear();
  renderer.Close(screen, out);
  EXPECT_EQ(out, "\x1b[20;1H\x1b[0m\x1b[?25h");
}

TEST(Renderer, InvalidateDrawsEverythingAgain) {
  Screen screen;
  Renderer renderer;
  screen.ClearScreen();
  std::string out;
  renderer.Present(screen, out);
  renderer.Invalidate();
  out.clear();
  renderer.Present(screen, out);
  EXPECT_EQ(DrawnCells(out), 24 * 80);  // the default size before any is set
}

}  // namespace
}  // namespace drospikr
