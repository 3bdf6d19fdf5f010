/*
 * Pins down the text that a stopped move is recovered from, with no disk involved: blocks are
 * formed, joined to the header and done lines as a run would append them, and read back. Records
 * cut short or malformed are spelled out by hand, to show that the reader drops them rather than
 * yield a wrong move. Record names are checked in both directions, since they tell whose record it
 * is.
 */
#include "services/files/move_intent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace drospikr {
namespace {

TEST(MoveIntent, AMoveReadsBackAsWrittenWhateverBytesItsNamesHold) {
  const MoveIntent intents[] = {
      {MoveIntent::Way::kLink, "shot001.bmp", "pics/001/shot001.bmp"},
      {MoveIntent::Way::kReservation, "SHOT001.BMP", "PICS/001/SHOT001.BMP"},
      {MoveIntent::Way::kReservation, "/mnt/game/shot001.bmp", "/mnt/game/pics/001/x"},
      {MoveIntent::Way::kLink, "a b\nc%41\xff", "done\n"},
  };
  // The last pair is the hard one: a raw "%41" must not come back as "A", nor a name "done" with a
  // newline pass for the line that ends a move.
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
  MoveIntent first{MoveIntent::Way::kLink, "shot001.bmp", "pics/001/shot001.bmp"};
  MoveIntent second{MoveIntent::Way::kReservation, "shot002.bmp", "pics/001/shot002.bmp"};
  std::string h(kIntentHeader), a = FormIntent(first), b = FormIntent(second);
  std::string done(kDoneLine);
  // Cutting one byte from b loses just the newline after its closing dot, yet the block names
  // nothing. In h + a + b + done the end belongs to b alone, so first stays unfinished. An end
  // before any block spoils the whole text, even the good block after it.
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
      {"whole as well", h + a + done + b + done, {}},
      {"a block cut short", h + a + done + b.substr(0, b.size() - 1), {}},
      {"a line cut short", h + a + done.substr(0, 2), {first}},
      {"an earlier run's move never ended", h + a + b + done, {first}},
      {"another version", "drospikr moves 2\n" + a, {}},
      {"another way", h + "move copy\nfrom a\nto b\n.\n", {}},
      {"an escape cut short", h + "move link\nfrom a%4\nto b\n.\n", {}},
      {"an escape that is no number", h + "move link\nfrom a%zz\nto b\n.\n", {}},
      {"an empty name", h + "move link\nfrom \nto b\n.\n", {}},
      {"an end with no move before it", h + done + a, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(UnfinishedMoves(c.text), c.unfinished) << c.what;
}

TEST(MoveIntent, ARecordsNameTellsTheMachineAndTheProcessThatKeepIt) {
  // The host reads back as written in the name, not as given: "player-pc" returns as "player_pc".
  // To recognise its own machine, a caller therefore forms the name again and compares.
  struct Case {
    std::string host;
    long pid;
    std::string name, host_read;
  } cases[] = {
      {"player-pc", 4242, ".drospikr-move-player_pc-4242", "player_pc"},
      {"a.b_c", 1, ".drospikr-move-a.b_c-1", "a.b_c"},
      {"", 7, ".drospikr-move--7", ""},
      {"h\n/", 99, ".drospikr-move-h__-99", "h__"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RecordName(c.host, c.pid), c.name);
    std::string host;
    long pid = 0;
    ASSERT_TRUE(ParseRecordName(c.name, host, pid)) << c.name;
    EXPECT_EQ(host, c.host_read);
    EXPECT_EQ(pid, c.pid);
  }
  std::string host;
  long pid;
  for (const char* other : {".drospikr-move", ".drospikr-move-host", ".drospikr-move-host-",
                            ".drospikr-move-host-12a", ".drospikr-undo-1", "shot001.bmp"}) {
    EXPECT_FALSE(ParseRecordName(other, host, pid)) << other;
  }
}

}  // namespace
}  // namespace drospikr
