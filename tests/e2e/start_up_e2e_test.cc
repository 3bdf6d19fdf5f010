// The instruction screen on a real terminal emulator, and the terminal given back afterwards.
#include <gtest/gtest.h>

#include "e2e/emulated_terminal.h"
#include "e2e/texts.h"
#include "e2e/wine.h"
#include "temp_folder.h"
#include "test_support.h"

namespace drospikr::e2e {
namespace {

using drospikr::kInstructionScreen;
using drospikr::ScreenText;

// The start-up texts that no later step of a run without screenshots writes over.
const auto& kInstructions = kInstructionScreen;

TEST(StartUpOnATerminal, InstructionsAtTheirPlacesAndColoursThenTheTerminalAsItWas) {
  TempFolder t;
  t.Folder("pics/001");
  EmulatedTerminal s(OptionsFor(t.path()));
  ASSERT_TRUE(s.WaitForText(19, "Press Any Key(tm) to continue."));
  // One update may reach the emulator in pieces: the rows below the prompt come last.
  ASSERT_TRUE(s.WaitForText(23, kCredit));
  const bool black = CheckedHere(WineDifference::kBlackBackground);

  for (const ScreenText& x : kInstructions) {
    std::string text = x.text;
    EXPECT_EQ(s.Row(x.row).substr(x.column - 1, text.size()), text) << x.row;
    EXPECT_EQ(Trimmed(s.Row(x.row).substr(0, x.column - 1)), "") << x.row;
    for (size_t i = 0; i < text.size(); ++i) {
      ASSERT_EQ(s.Foreground(x.row, x.column + static_cast<int>(i)), x.colour) << x.row;
      if (black) {
        ASSERT_EQ(s.Background(x.row, x.column + static_cast<int>(i)), 0) << x.row;
      }
      ASSERT_FALSE(s.Blinking(x.row, x.column + static_cast<int>(i))) << x.row;
    }
  }
  EXPECT_EQ(Trimmed(s.Row(3)), kInstructions[0].text);
  for (int row : {2, 4, 8, 11, 15, 17, 18, 20, 21, 22, 24, 25}) {
    EXPECT_EQ(Trimmed(s.Row(row)), "") << row;
    for (int c = 1; black && c <= 80; ++c) ASSERT_EQ(s.Background(row, c), 0) << row << "," << c;
  }
  EXPECT_FALSE(s.cursorVisible());
  // Raw mode while it runs (under Wine, Wine's console sets it, now and then a moment late).
  EXPECT_TRUE(s.WaitUntil([&] { return !SameSettings(s.SettingsNow(), s.settingsBefore()); }));

  s.Send("x");
  EXPECT_EQ(s.WaitForExit(), 0);
  EXPECT_TRUE(s.cursorVisible());
  EXPECT_TRUE(SameSettings(s.SettingsNow(), s.settingsBefore()));
  // The cursor goes to a clean line below everything written: the credit line is on row 23.
  EXPECT_EQ(s.cursorRow(), 24);
  EXPECT_EQ(s.cursorColumn(), 1);
  EXPECT_EQ(Trimmed(s.Row(3)), kInstructions[0].text);  // what was written stays on screen
}

}  // namespace
}  // namespace drospikr::e2e
