#include "services/files/move_intent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace drospikr {
namespace {

TEST(MoveIntent, AMoveReadsBackAsWrittenWhateverBytesItsNamesHold) {
  const MoveIntent intents[] = {
      {MoveIntent::Way::kLink, false, "shot001.bmp", "pics/001/shot001.bmp"},
      {MoveIntent::Way::kReservation, false, "SHOT001.BMP", "PICS/001/SHOT001.BMP"},
      {MoveIntent::Way::kReservation, false, "/mnt/game/shot001.bmp", "/mnt/game/pics/001/x"},
      {MoveIntent::Way::kLink, false, "a b\nc%41\xff", "done\n"},
  };
  for (const MoveIntent& intent : intents) {
    std::string block = FormIntent(intent);
    // Names never break the block's lines.
    EXPECT_EQ(std::count(block.begin(), block.end(), '\n'), 4) << block;
    EXPECT_EQ(UnfinishedMoves(std::string(kIntentHeader) + block), std::vector<MoveIntent>{intent})
        << block;
  }
}

// The lines a run appends as its moves go on, and what a stop after each of them leaves.
TEST(MoveIntent, OnlyAMoveThatWasNamedAndNeverEndedIsUnfinished) {
  MoveIntent first{MoveIntent::Way::kLink, false, "shot001.bmp", "pics/001/shot001.bmp"};
  MoveIntent second{MoveIntent::Way::kReservation, false, "shot002.bmp", "pics/001/shot002.bmp"};
  MoveIntent reserved = second;
  reserved.reserved = true;
  std::string h(kIntentHeader), a = FormIntent(first), b = FormIntent(second);
  std::string done(kDoneLine), mark(kReservedLine);
  struct Case {
    const char* what;
    std::string text;
    std::vector<MoveIntent> unfinished;
  } cases[] = {
      {"no record", "", {}},
      {"the record just made", h, {}},
      {"a move named", h + a, {first}},
      {"a move whole", h + a + done, {}},
      {"the next one named", h + a + done + b, {second}},
      {"its reservation made", h + a + done + b + mark, {reserved}},
      {"whole as well", h + a + done + b + mark + done, {}},
      {"a block cut short", h + a + done + b.substr(0, b.size() - 1), {}},
      {"a line cut short", h + a + done.substr(0, 2), {first}},
      {"an earlier run's move never ended", h + a + b + done, {first}},
      {"another version", "drospikr moves 2\n" + a, {}},
      {"another way", h + "move copy\nfrom a\nto b\n.\n", {}},
      {"an escape cut short", h + "move link\nfrom a%4\nto b\n.\n", {}},
      {"an escape that is no number", h + "move link\nfrom a%zz\nto b\n.\n", {}},
      {"an empty name", h + "move link\nfrom \nto b\n.\n", {}},
      {"a mark with no move before it", h + mark + done, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(UnfinishedMoves(c.text), c.unfinished) << c.what;
}

}  // namespace
}  // namespace drospikr
