/*
 * Checks the wording of a run without a screen by calling the functions behind it with values made
 * up here, so no folder is read and nothing is moved. The end-line table fills a RunEnd for
 * several ways a run can stop, compares the whole text and then measures its lines. The other two
 * tests pass single actions and invented folder listings, and look at the spelling, order and
 * count that come back.
 */
#include "unattended.h"

#include <gtest/gtest.h>

#include "services/quoting.h"

namespace drospikr {
namespace {

TEST(EndLine, SaysWhatWasMovedWhatStayedAndWhyInAtMost79ColumnsALine) {
  // Sets `at` before `set` runs, so that a case names only the fields it is about and may still
  // replace `at`, as the capacity case does with shot001.bmp.
  auto ended = [](auto set) {
    RunEnd end;
    end.at = "shot003.bmp";
    set(end);
    return end;
  };
  struct {
    const char* name;
    RunEnd end;
    bool planned;
    const char* line;
  } cases[] = {
      {"the batch done", ended([](RunEnd& e) { e.moved = 2, e.batchDone = true; }), false,
       "2 files moved; shot003.bmp is missing"},
      {"one file, planned", ended([](RunEnd& e) { e.moved = 1, e.batchDone = true; }), true,
       "1 file would be moved; shot003.bmp is missing"},
      {"one left behind",
       ended([](RunEnd& e) { e.moved = 2, e.batchDone = true, e.leftFirst = "SHOT002.BMP"; }),
       false, "2 files moved; SHOT002.BMP was not moved: shot003.bmp is missing"},
      {"more left behind, planned", ended([](RunEnd& e) {
         // Twelve files stay, the named one and 11 more. On one line the text would take 90
         // columns, so it is broken after the colon.
         e.moved = 2, e.batchDone = true, e.leftFirst = "shot004.bmp", e.leftMore = 11;
       }),
       true,
       "2 files would be moved; shot004.bmp and 11 more would not be moved:\n"
       "  shot003.bmp is missing"},
      {"a signal",
       ended([](RunEnd& e) { e.moved = 5, e.signal = 15, e.leftFirst = "shot006.bmp"; }), false,
       "5 files moved; shot006.bmp was not moved: stopped by signal 15"},
      {"a fatal report, broken after its colon",
       ended([](RunEnd& e) { e.fatalCode = 76, e.leftFirst = "shot001.bmp", e.leftMore = 1; }),
       false,
       "0 files moved; shot001.bmp and 1 more were not moved:\n"
       "  the run ended on error 76 (Path not found) while filing shot003.bmp"},
      {"an unexpected error, broken after the count", ended([](RunEnd& e) { e.errorCode = 70; }),
       true,
       "0 files would be moved;\n"
       "  the run would end on error 70 (Permission denied) while filing shot003.bmp"},
      {"the capacity, pics as spelled",
       ended([](RunEnd& e) { e.atCapacity = true, e.pics = "PICS", e.at = "shot001.bmp"; }), false,
       "0 files moved;\n  PICS is at capacity: no sub-folder up to PICS/999 is free for "
       "shot001.bmp"},
      {"a name that must not reach the terminal",
       ended([](RunEnd& e) { e.batchDone = true, e.leftFirst = "shot001.bmp\x1b[2J"; }), false,
       "0 files moved; 'shot001.bmp'$'\\033''[2J' was not moved: shot003.bmp is missing"},
  };
  for (const auto& c : cases) {
    std::string line = EndLine(c.end, c.planned);
    std::string expected = c.line;
    // "PICS" is four characters long, so at + 4 is the slash before 999. The other cases lack this
    // text and are compared as written.
    if (size_t at = expected.find("PICS/999"); at != std::string::npos) {
      expected[at + 4] = kHostSeparator;  // the host's own form of the path it names
    }
    EXPECT_EQ(line, expected) << c.name;
    // With no newline left, `next` becomes the size and `at` then passes it, which ends the loop.
    // Bytes are counted, which equal columns in these ASCII texts.
    for (size_t at = 0, next; at < line.size(); at = next + 1) {
      next = line.find('\n', at);
      if (next == std::string::npos) next = line.size();
      EXPECT_LE(next - at, 79u) << c.name;
    }
  }
}

TEST(ActionLine, ShowsTheNamesAsOnDiskAndSafeToPrint) {
  EXPECT_EQ(ActionLine({FileAction::kMove, "SHOT001.BMP", "PICS/001/SHOT001.BMP"}),
            "SHOT001.BMP -> PICS/001/SHOT001.BMP");
  EXPECT_EQ(ActionLine({FileAction::kMakeFolder, "", "Pics/004"}), "mkdir Pics/004");
  EXPECT_EQ(ActionLine({FileAction::kMove, "a b", "pics/001/a b"}), "'a b' -> 'pics/001/a b'");
}

TEST(FindLeftBehind, OneListingTellsEveryScreenshotInNumberOrderAndTheSpellingsOnDisk) {
  RunEnd end;
  end.at = "shot002.bmp";
  // Four names count: both spellings of number 2, then 5 and 10. Number 0, two digits, letters in
  // place of digits and pics.txt do not.
  FindLeftBehind({"readme.txt", "shot010.bmp", "PICS", "SHOT002.BMP", "Shot002.bmp", "shot000.bmp",
                  "shot02.bmp", "shotabc.bmp", "shot005.BMP", "pics.txt"},
                 end);
  EXPECT_EQ(end.leftFirst, "SHOT002.BMP");  // first in byte order among its variants
  EXPECT_EQ(end.leftMore, 3);               // Shot002.bmp, shot005.BMP, shot010.bmp
  EXPECT_EQ(end.at, "SHOT002.BMP");         // as the probe finds it
  EXPECT_EQ(end.pics, "PICS");

  RunEnd written;
  written.at = "shot002.bmp";
  FindLeftBehind({"SHOT002.BMP", "shot002.bmp"}, written);
  EXPECT_EQ(written.at, "shot002.bmp");  // the name as written wins
  EXPECT_EQ(written.leftMore, 1);

  // An empty leftFirst means that nothing stayed, and `at` keeps its spelling when the listing has
  // no such name.
  RunEnd none;
  none.at = "shot001.bmp";
  FindLeftBehind({"pics"}, none);
  EXPECT_EQ(none.leftFirst, "");
  EXPECT_EQ(none.at, "shot001.bmp");
}

}  // namespace
}  // namespace drospikr
