#include "services/console/renderer.h"

#include <gtest/gtest.h>

namespace drospikr {
namespace {

// The terminal's sequences, by name.
const std::string kHideCursor = "\x1b[?25l";
const std::string kShowCursor = "\x1b[?25h";
const std::string kResetColours = "\x1b[0m";
const std::string kHome = "\x1b[H";
const std::string kEraseLine = "\x1b[2K";
const std::string kEraseBelow = "\x1b[J";
const std::string kEraseDisplay = "\x1b[2J";
std::string MoveTo(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}
// The colours of a cell, from the reset on: the foreground's and the background's numbers.
std::string Colours(int foreground, int background, bool blink = false) {
  return "\x1b[0;" + std::to_string(foreground) + ";" + std::to_string(background) +
         (blink ? ";5m" : "m");
}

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
  EXPECT_NE(first.find(kHideCursor), std::string::npos);  // the cursor hidden once

  EXPECT_TRUE(screen.SetForeground(12).ok());
  EXPECT_TRUE(screen.Locate(13, 5).ok());
  screen.WriteItem("ab");
  // One move, one colour, two characters; nothing else is sent.
  EXPECT_EQ(Update(renderer, screen), MoveTo(13, 5) + Colours(91, 40) + "ab");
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
      expected += MoveTo(row, 11) + "0123456789";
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
  EXPECT_EQ(out.find(MoveTo(21, 1).substr(0, 5)), std::string::npos);  // no row past 20
  EXPECT_EQ(out.find(";61H"), std::string::npos);
}

TEST(Renderer, EveryColourFollowsThePcPaletteAndBlinkStartsAt16) {
  struct Case {
    int colour;
    std::string sgr;
  } cases[] = {
      {0, Colours(30, 40)},        {1, Colours(34, 40)},        {2, Colours(32, 40)},
      {3, Colours(36, 40)},        {4, Colours(31, 40)},        {5, Colours(35, 40)},
      {6, Colours(33, 40)},        {7, Colours(37, 40)},        {8, Colours(90, 40)},
      {9, Colours(94, 40)},        {10, Colours(92, 40)},       {11, Colours(96, 40)},
      {12, Colours(91, 40)},       {13, Colours(95, 40)},       {14, Colours(93, 40)},
      {15, Colours(97, 40)},       {16, Colours(30, 40, true)}, {17, Colours(34, 40, true)},
      {22, Colours(33, 40, true)}, {31, Colours(97, 40, true)},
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
  EXPECT_EQ(out.rfind(kResetColours + kHome + kEraseLine + MoveTo(2, 1) + kEraseBelow, 0), 0u);
  EXPECT_EQ(out.find(kEraseDisplay), std::string::npos);
  EXPECT_EQ(DrawnCells(out), 25 * 80);
}

TEST(Renderer, ScrollOutFeedsLinesFromTheLastRow) {
  Renderer renderer;
  renderer.SetSize(30, 100);
  std::string out;
  renderer.ScrollOut(3, out);
  EXPECT_EQ(out, MoveTo(30, 1) + "\n\n\n");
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
    std::string out;
  } cases[] = {
      {25, 19, kResetColours + MoveTo(20, 1) + kEraseBelow + kShowCursor},
      // One line feed from the last row: the new row comes in the colours just reset.
      {25, 25, kResetColours + MoveTo(25, 1) + "\n" + kShowCursor},
      {24, 24, kResetColours + MoveTo(24, 1) + "\n" + kShowCursor},
      {50, 25, kResetColours + MoveTo(26, 1) + kEraseBelow + kShowCursor},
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
