/*
 * Checks the screen model by running operations on a Screen and reading back its cells, cursor and
 * changed rows, with no terminal involved. The tests cover the colours, the range checks, the
 * wrapping of items, the scrolling of rows 1 to 24, the row marks and plain console text. Tables
 * hold the cases where only the arguments and the expected places differ, with a fresh Screen for
 * each case.
 */
#include "services/console/screen.h"

#include <gtest/gtest.h>

#include <string>

#include "services/raised.h"
#include "test_support.h"

namespace drospikr {
namespace {

// The characters of one row as 80 bytes; colours are left out, so tests that care about them look
// at the cells.
std::string RowText(const Screen& s, int row) {
  std::string text;
  for (int c = 1; c <= kColumns; ++c) text += static_cast<char>(s.At(row, c).character);
  return text;
}

// The text is written in attribute 7 and the colour changed to 4 afterwards, so the clear must
// replace both the characters and the old attribute.
TEST(Screen, ClearScreenBlanksEveryCellWithTheAttributeInForce) {
  Screen s(10, 10);
  s.WriteItem("xyz");
  EXPECT_TRUE(s.SetForeground(4).ok());
  s.ClearScreen();
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      // An assertion that stops the test, since one wrong clear could otherwise report 2000 cells.
      ASSERT_EQ(s.At(r, c), (Cell{' ', 4})) << r << "," << c;
    }
  }
  EXPECT_EQ(s.state().cursorRow, 1);
  EXPECT_EQ(s.state().cursorColumn, 1);
}

TEST(Screen, ArgumentsOutOfRangeRaiseFiveAndChangeNothing) {
  struct Case {
    const char* what;
    std::function<Status(Screen&)> op;
    int code;
  } cases[] = {
      {"Locate 25,80", [](Screen& s) { return s.Locate(25, 80); }, 0},
      {"Locate 26,1", [](Screen& s) { return s.Locate(26, 1); }, 5},
      {"Locate 0,1", [](Screen& s) { return s.Locate(0, 1); }, 5},
      {"Locate 1,0", [](Screen& s) { return s.Locate(1, 0); }, 5},
      {"Locate 1,81", [](Screen& s) { return s.Locate(1, 81); }, 5},
      {"Locate -1,1", [](Screen& s) { return s.Locate(-1, 1); }, 5},
      {"SetForeground 31", [](Screen& s) { return s.SetForeground(31); }, 0},
      {"SetForeground 32", [](Screen& s) { return s.SetForeground(32); }, 5},
      {"SetForeground -1", [](Screen& s) { return s.SetForeground(-1); }, 5},
      {"SetScreenMode 0", [](Screen& s) { return s.SetScreenMode(0); }, 0},
      {"SetScreenMode 1", [](Screen& s) { return s.SetScreenMode(1); }, 5},
      {"SetScreenMode -1", [](Screen& s) { return s.SetScreenMode(-1); }, 5},
  };
  for (auto& c : cases) {
    Screen s;
    // Moves the cursor and the colour off their defaults, so that a refused call that reset them
    // would show.
    EXPECT_TRUE(s.Locate(7, 9).ok());
    EXPECT_TRUE(s.SetForeground(3).ok());
    s.WriteItem("abc");
    ConsoleState before = s.state();
    int code = c.op(s).code();
    EXPECT_EQ(code, c.code) << c.what;
    // Only refused calls must leave the state alone; the valid ones, with code 0, may move the
    // cursor or change the colour.
    if (code != 0) {
      EXPECT_EQ(s.state().cursorRow, before.cursorRow) << c.what;
      EXPECT_EQ(s.state().cursorColumn, before.cursorColumn) << c.what;
      EXPECT_EQ(s.state().textAttribute, before.textAttribute) << c.what;
    }
  }
}

TEST(Screen, SetForegroundMakesTheAttribute) {
  Screen s;
  // 31 is 16 + 15: the blink bit 0x80 and foreground 15 give 0x8F. The 9 after it has no blink,
  // which shows that the attribute is built anew each time.
  EXPECT_TRUE(s.SetForeground(31).ok());
  EXPECT_EQ(s.state().textAttribute, 0x8F);  // blinking bright white on black
  EXPECT_TRUE(s.SetForeground(9).ok());
  EXPECT_EQ(s.state().textAttribute, 0x09);
  s.WriteItem("a");
  EXPECT_EQ(s.At(1, 1), (Cell{'a', 0x09}));
}

TEST(Screen, SetScreenModeZeroLeavesEverythingAsItWas) {
  Screen s;
  EXPECT_TRUE(s.SetForeground(12).ok());
  EXPECT_TRUE(s.Locate(4, 5).ok());
  s.WriteItem("kept");
  // Copied just before the call, so the whole model can be compared with what it was.
  Screen copy = s;
  EXPECT_TRUE(s.SetScreenMode(0).ok());
  EXPECT_EQ(s.state().cursorRow, copy.state().cursorRow);
  EXPECT_EQ(s.state().cursorColumn, copy.state().cursorColumn);
  EXPECT_EQ(s.state().textAttribute, copy.state().textAttribute);
  for (int r = 1; r <= kRows; ++r) EXPECT_EQ(RowText(s, r), RowText(copy, r));
}

// At column 75 there are 6 cells left, so 10 characters move to row 6 and end with the cursor in
// column 11. The 85 characters start in column 1, so they stay: 80 on row 5, 5 on row 6, cursor in
// column 6.
TEST(Screen, ItemsMoveToTheNextRowWhenTheyDoNotFit) {
  struct Case {
    const char* what;
    int row, column;
    std::string item;
    bool endLine;
    int startRow, startColumn;  // where the item's first character lands
    int cursorRow, cursorColumn;
  } cases[] = {
      {"80 characters from column 1", 3, 1, std::string(80, 'x'), true, 3, 1, 4, 1},
      {"10 characters at column 75 move", 5, 75, "0123456789", false, 6, 1, 6, 11},
      {"10 characters at column 1 stay", 5, 1, "0123456789", false, 5, 1, 5, 11},
      {"3 characters at column 78 fit", 5, 78, " 7 ", false, 5, 78, 5, 81},
      {"4 characters at column 78 move", 5, 78, " 17 ", false, 6, 1, 6, 5},
      {"longer than a row from column 1 is not moved", 5, 1, std::string(85, 'y'), false, 5, 1, 6,
       6},
  };
  for (const Case& c : cases) {
    Screen s;
    s.ClearScreen();
    EXPECT_TRUE(s.Locate(c.row, c.column).ok());
    s.WriteItem(c.item);
    // After 80 characters the cursor rests at column 81 of row 3, and the line end takes it to row
    // 4, not 5.
    if (c.endLine) s.EndLine();
    EXPECT_EQ(s.At(c.startRow, c.startColumn).character, c.item[0]) << c.what;
    EXPECT_EQ(s.state().cursorRow, c.cursorRow) << c.what;
    EXPECT_EQ(s.state().cursorColumn, c.cursorColumn) << c.what;
  }
}

TEST(Screen, AtColumn81TheNextCharacterStartsTheNextRow) {
  Screen s;
  s.ClearScreen();
  EXPECT_TRUE(s.Locate(2, 80).ok());
  s.WriteItem("a");
  EXPECT_EQ(s.state().cursorColumn, 81);
  // No cell is left at column 81, so even one character counts as not fitting and goes to row 3.
  s.WriteItem("b");
  EXPECT_EQ(s.At(3, 1).character, 'b');
  EXPECT_TRUE(s.Locate(2, 80).ok());
  s.WriteItem("c");
  s.EndLine();  // one row down, not two
  EXPECT_EQ(s.state().cursorRow, 3);
  EXPECT_EQ(s.state().cursorColumn, 1);
}

TEST(Screen, EmptyItemWritesNothingAndNeverEndsTheLine) {
  Screen s;
  s.ClearScreen();
  EXPECT_TRUE(s.Locate(2, 80).ok());
  s.WriteItem("a");
  // The wrap stays owed to the next real character, so the cursor remains at column 81.
  s.WriteItem("");
  EXPECT_EQ(s.state().cursorRow, 2);
  EXPECT_EQ(s.state().cursorColumn, 81);
}

TEST(Screen, LineEndsScrollRowsOneTo24AndNeverRow25) {
  struct Case {
    int row;
    bool scrolls;
    int cursorRow;
  } cases[] = {{23, false, 24}, {24, true, 24}, {25, true, 24}};
  for (const Case& c : cases) {
    Screen s;
    s.ClearScreen();
    for (int r = 1; r <= kRows; ++r) {
      EXPECT_TRUE(s.Locate(r, 1).ok());
      // Labels the rows A to Y, so row 24 holds X and row 25 holds Y. One character from column 1
      // leaves the cursor in column 2, so the set-up itself scrolls nothing, even on row 25.
      s.WriteItem(std::string(1, static_cast<char>('A' + r - 1)));
    }
    EXPECT_TRUE(s.Locate(c.row, 5).ok());
    s.EndLine();
    EXPECT_EQ(s.state().cursorRow, c.cursorRow) << c.row;
    EXPECT_EQ(s.state().cursorColumn, 1) << c.row;
    // After a scroll, row 1 shows what row 2 held and row 24 is blank.
    EXPECT_EQ(s.At(1, 1).character, c.scrolls ? 'B' : 'A') << c.row;
    EXPECT_EQ(s.At(24, 1).character, c.scrolls ? ' ' : 'X') << c.row;
    EXPECT_EQ(s.At(25, 1).character, 'Y') << c.row;  // row 25 never moves
  }
}

// The text fills columns 1 to 69 and the dots go into 70 and 71. The last item has 7 characters,
// so it covers both dots and ends in column 76, which leaves 4 blanks in the row.
TEST(Screen, DoneOverThePleaseWaitLineAndItsDots) {
  Screen s;
  s.ClearScreen();
  const std::string wait = "Please wait, while Drossentar Pikra processes images to a new folder.";
  ASSERT_EQ(wait.size(), 69u);
  EXPECT_TRUE(s.Locate(12, 1).ok());
  s.WriteItem(wait);
  s.EndLine();
  EXPECT_TRUE(s.Locate(12, 70).ok());
  s.WriteItem(".");
  EXPECT_TRUE(s.Locate(12, 71).ok());
  s.WriteItem(".");
  EXPECT_TRUE(s.SetForeground(9).ok());
  EXPECT_TRUE(s.Locate(12, 70).ok());
  s.WriteItem(".. Done");
  s.EndLine();
  EXPECT_EQ(RowText(s, 12), wait + ".. Done" + std::string(4, ' '));
  // The new colour begins exactly where the last item does; the text before it keeps its own.
  EXPECT_EQ(s.At(12, 69).attribute, 7);
  EXPECT_EQ(s.At(12, 70).attribute, 9);
  EXPECT_EQ(s.state().cursorRow, 13);
  EXPECT_EQ(s.state().cursorColumn, 1);
}

TEST(Screen, StartOnRow25KeepsRow24AndScrollsAtTheFirstOperation) {
  Screen s(25, 7);
  EXPECT_EQ(s.state().cursorRow, 24);
  EXPECT_EQ(s.state().cursorColumn, 7);
  EXPECT_FALSE(s.state().cursorHidden);
  s.WriteConsoleChar('x');  // plain text is no screen operation: nothing scrolls yet
  EXPECT_EQ(s.At(24, 7).character, 'x');
  EXPECT_FALSE(s.state().cursorHidden);
  // The scroll comes before the cursor is placed and carries the x from row 24 up to row 23.
  EXPECT_TRUE(s.Locate(24, 7).ok());
  EXPECT_TRUE(s.state().cursorHidden);
  EXPECT_EQ(s.At(23, 7).character, 'x');  // the region was scrolled once
  EXPECT_TRUE(s.Locate(3, 3).ok());
  EXPECT_EQ(s.At(23, 7).character, 'x');  // and only once
}

TEST(Screen, MarksTheRowsWhereACellChangedAndNoRowThatKeptItsValues) {
  Screen s;
  s.ClearScreen();  // blanks in white on black over blanks in white on black: no change
  EXPECT_EQ(s.changedRows(), 0u);
  EXPECT_TRUE(s.Locate(3, 5).ok());
  s.WriteItem("ab");
  EXPECT_TRUE(s.Locate(7, 80).ok());
  s.WriteItem("c");
  // Row 3 is bit 2 and row 7 is bit 6.
  EXPECT_EQ(s.changedRows(), (1u << 2) | (1u << 6));
  s.ClearChanges();
  EXPECT_EQ(s.changedRows(), 0u);
  EXPECT_TRUE(s.Locate(3, 5).ok());
  s.WriteItem("ab");  // the same values again
  EXPECT_EQ(s.changedRows(), 0u);
  EXPECT_TRUE(s.SetForeground(2).ok());
  EXPECT_TRUE(s.Locate(3, 5).ok());
  s.WriteItem("a");  // same character, new colour: a change
  EXPECT_EQ(s.changedRows(), 1u << 2);
  s.ClearChanges();
  // Back to the colour of the blanks already there: in colour 2 the blank row that scrolls in
  // would differ from the old row 24 and mark it.
  EXPECT_TRUE(s.SetForeground(7).ok());
  EXPECT_TRUE(s.Locate(24, 1).ok());
  s.EndLine();  // the region scrolls: the rows whose cells moved, not the blanks over blanks
  // The text of rows 3 and 7 moves to rows 2 and 6, so both the rows it enters and the rows it
  // leaves are marked.
  EXPECT_EQ(s.changedRows(), (1u << 1) | (1u << 2) | (1u << 5) | (1u << 6));
}

TEST(Screen, ConsoleTextKeepsCellColoursAndFollowsCarriageReturnAndLineFeed) {
  Screen s;
  EXPECT_TRUE(s.SetForeground(4).ok());
  s.ClearScreen();  // cells in red
  // Differs from the cells' own colour, so console text that used the current colour would be
  // caught below.
  EXPECT_TRUE(s.SetForeground(15).ok());
  EXPECT_TRUE(s.Locate(5, 10).ok());
  // The 7 characters fill columns 10 to 16 of row 5. CR goes to column 1, LF to row 6, and the
  // last 3 characters leave the cursor in column 4.
  for (char c : std::string("*Break*\r\nHit")) s.WriteConsoleChar(c);
  EXPECT_EQ(s.At(5, 10), (Cell{'*', 4}));
  EXPECT_EQ(s.At(6, 1), (Cell{'H', 4}));
  EXPECT_EQ(s.state().cursorRow, 6);
  EXPECT_EQ(s.state().cursorColumn, 4);
  // A line feed alone goes down a row and keeps the column.
  for (char c : std::string("ab\ncd")) s.WriteConsoleChar(c);
  // The b lands in column 5 and leaves the cursor in 6, where the line feed keeps it: c goes to
  // column 6 of row 7, d to 7, and the cursor ends in 8.
  EXPECT_EQ(s.At(6, 5), (Cell{'b', 4}));
  EXPECT_EQ(s.At(7, 6), (Cell{'c', 4}));
  EXPECT_EQ(s.state().cursorColumn, 8);
}

}  // namespace
}  // namespace drospikr
