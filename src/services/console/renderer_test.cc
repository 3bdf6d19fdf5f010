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
    if (out[i] != '\n') ++cells;
  }
  return cells;
}

// One bringing-up-to-date, as the console makes it.
std::string Update(Renderer& renderer, Screen& screen) {
  std::string out;
  renderer.Present(screen, out);
  screen.ClearChanges();
  return out;
}

TEST(Renderer, FirstUpdateDrawsWhatFitsThenOnlyChangedCells) {
  Screen screen;
  Renderer renderer;
  screen.ClearScreen();
  std::string first = Update(renderer, screen);
  EXPECT_EQ(DrawnCells(first), 25 * 80);
  EXPECT_NE(first.find("\x1b[?25l"), std::string::npos);  // the cursor hidden once

  EXPECT_TRUE(screen.SetForeground(12).ok());
  EXPECT_TRUE(screen.Locate(13, 5).ok());
  screen.WriteItem("ab");
  // One move, one colour, two characters; nothing else is sent.
  EXPECT_EQ(Update(renderer, screen), "\x1b[13;5H\x1b[0;91;40mab");
  EXPECT_EQ(Update(renderer, screen), "");
  // A cell written again with the value it has is no change.
  EXPECT_TRUE(screen.Locate(13, 5).ok());
  screen.WriteItem("ab");
  EXPECT_EQ(Update(renderer, screen), "");
}

// Changes made from the bottom up are drawn from the top down, a few as well as many.
TEST(Renderer, ChangesAreDrawnRowByRowWhateverOrderTheyWereMadeIn) {
  struct Case {
    const char* what;
    int rows;
  } cases[] = {{"a few changes", 3}, {"many changes", 25}};
  for (const Case& c : cases) {
    Screen screen;
    Renderer renderer;
    screen.ClearScreen();
    Update(renderer, screen);
    for (int row = c.rows; row >= 1; --row) {
      EXPECT_TRUE(screen.Locate(row, 11).ok());
      screen.WriteItem("0123456789");
    }
    std::string out = Update(renderer, screen);
    EXPECT_EQ(DrawnCells(out), c.rows * 10) << c.what;
    std::string expected;
    for (int row = 1; row <= c.rows; ++row) {
      expected += "\x1b[" + std::to_string(row) + ";11H0123456789";
    }
    EXPECT_EQ(out, expected) << c.what;
  }
}

TEST(Renderer, ASmallerTerminalGetsOnlyTheCellsThatFit) {
  Screen screen;
  Renderer renderer;
  renderer.SetSize(20, 60);
  screen.ClearScreen();
  std::string out = Update(renderer, screen);
  EXPECT_EQ(DrawnCells(out), 20 * 60);
  EXPECT_EQ(out.find("\x1b[21;"), std::string::npos);
  EXPECT_EQ(out.find(";61H"), std::string::npos);
}

TEST(Renderer, EveryColourFollowsThePcPaletteAndBlinkStartsAt16) {
  struct Case {
    int colour;
    const char* sgr;
  } cases[] = {
      {0, "\x1b[0;30;40m"},    {1, "\x1b[0;34;40m"},    {2, "\x1b[0;32;40m"},
      {3, "\x1b[0;36;40m"},    {4, "\x1b[0;31;40m"},    {5, "\x1b[0;35;40m"},
      {6, "\x1b[0;33;40m"},    {7, "\x1b[0;37;40m"},    {8, "\x1b[0;90;40m"},
      {9, "\x1b[0;94;40m"},    {10, "\x1b[0;92;40m"},   {11, "\x1b[0;96;40m"},
      {12, "\x1b[0;91;40m"},   {13, "\x1b[0;95;40m"},   {14, "\x1b[0;93;40m"},
      {15, "\x1b[0;97;40m"},   {16, "\x1b[0;30;40;5m"}, {17, "\x1b[0;34;40;5m"},
      {22, "\x1b[0;33;40;5m"}, {31, "\x1b[0;97;40;5m"},
  };
  for (const Case& c : cases) {
    Screen screen;
    Renderer renderer;
    // Blanks in another colour, so that every case's colour must be sent.
    EXPECT_TRUE(screen.SetForeground(c.colour == 3 ? 5 : 3).ok());
    screen.ClearScreen();
    Update(renderer, screen);
    EXPECT_TRUE(screen.SetForeground(c.colour).ok());
    EXPECT_TRUE(screen.Locate(2, 2).ok());
    screen.WriteItem("x");
    std::string out = Update(renderer, screen);
    EXPECT_NE(out.find(std::string(c.sgr) + "x"), std::string::npos) << c.colour << ": " << out;
  }
}

TEST(Renderer, BeforeTheFirstClearOnlyCellsTheProgramChangesAreDrawn) {
  Screen screen(5, 1);
  Renderer renderer;
  renderer.Assume(screen);
  EXPECT_TRUE(screen.Locate(2, 3).ok());
  screen.WriteItem("hi");
  std::string out = Update(renderer, screen);
  EXPECT_EQ(DrawnCells(out), 2);
}

// Clearing the whole display from its top-left corner (ED 2, or ED 0 there) is what GNU screen
// copies into its scrollback, a blank page of it: the first row is erased alone, then the rest.
TEST(Renderer, RedrawClearsTheWholeDisplayThenDrawsEveryCell) {
  Screen screen;
  Renderer renderer;
  renderer.SetSize(50, 132);
  screen.ClearScreen();
  Update(renderer, screen);
  std::string out;
  renderer.Redraw(screen, out);
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[H\x1b[2K\x1b[2;1H\x1b[J", 0), 0u);
  EXPECT_EQ(out.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(DrawnCells(out), 25 * 80);
}

TEST(Renderer, ScrollOutFeedsLinesFromTheLastRow) {
  Renderer renderer;
  renderer.SetSize(30, 100);
  std::string out;
  renderer.ScrollOut(3, out);
  EXPECT_EQ(out, "\x1b[30;1H\n\n\n");
}

// Screens for the end row: text put on rows, then the cursor placed.
struct EndCase {
  const char* what;
  std::vector<std::pair<int, std::string>> rows;  // row, text from column 1
  int colour;
  int cursorRow, cursorColumn;
  int endRow;
};

TEST(Renderer, TheEndRowLiesBelowEverythingWrittenAndNotAboveTheCursor) {
  EndCase cases[] = {
      {"nothing written", {}, 7, 1, 1, 1},
      {"the summary: its prompt, then the cursor below", {{19, "Press Any Key"}}, 10, 20, 1, 20},
      {"the credit line below the cursor", {{3, "banner"}, {23, "credit"}}, 15, 6, 1, 24},
      {"a cursor past column 1 goes one row down", {{12, ".. Done"}}, 9, 20, 5, 21},
      {"black on black still counts", {{18, "Keep it up! ;-)"}}, 0, 10, 1, 19},
      {"text on row 25 is past the screen", {{25, "x"}}, 7, 3, 1, 26},
  };
  for (const EndCase& c : cases) {
    Screen screen;
    screen.ClearScreen();
    EXPECT_TRUE(screen.SetForeground(c.colour).ok());
    for (const auto& [row, text] : c.rows) {
      EXPECT_TRUE(screen.Locate(row, 1).ok());
      screen.WriteItem(text);
    }
    EXPECT_TRUE(screen.Locate(c.cursorRow, c.cursorColumn).ok());
    EXPECT_EQ(Renderer::EndRow(screen), c.endRow) << c.what;
  }
}

// The rows below the last one written are blanked in the terminal's own colours (SGR 0, then
// erase below): on a light theme the shell's prompt then stands on no black row.
TEST(Renderer, LeaveShowsTheCursorOnACleanLineWithAttributesReset) {
  struct Case {
    int terminalRows;
    int textRow;
    const char* out;
  } cases[] = {
      {25, 19, "\x1b[0m\x1b[20;1H\x1b[J\x1b[?25h"},
      // One line feed from the last row: the new row comes in the colours just reset.
      {25, 25, "\x1b[0m\x1b[25;1H\n\x1b[?25h"},
      {24, 24, "\x1b[0m\x1b[24;1H\n\x1b[?25h"},
      {50, 25, "\x1b[0m\x1b[26;1H\x1b[J\x1b[?25h"},
  };
  for (const Case& c : cases) {
    Screen screen;
    Renderer renderer;
    renderer.SetSize(c.terminalRows, 80);
    screen.ClearScreen();
    EXPECT_TRUE(screen.Locate(c.textRow, 1).ok());
    screen.WriteItem("x");
    EXPECT_TRUE(screen.Locate(1, 1).ok());
    Update(renderer, screen);
    std::string out;
    renderer.Leave(screen, out);
    EXPECT_EQ(out, c.out) << c.terminalRows << " rows, text on " << c.textRow;
  }
}

}  // namespace
}  // namespace drospikr
