/*
 * Checks the run record from outside: that dates survive the trip to text and back, and that an
 * overlong record is trimmed from its oldest end. The trimming test lets a RunRecord create the
 * file, pads it with made-up runs through record_file, then starts another run and reads back what
 * remains.
 */
#include "run_record.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "record_file.h"
#include "temp_folder.h"

namespace drospikr {
namespace {

TEST(RunRecord, DatesAreIso8601AndReadBackToTheNanosecond) {
  // The time -1 needs rounding down: cutting towards zero would give second 0 with a negative
  // fraction.
  struct {
    int64_t ns;
    const char* date;
  } cases[] = {
      {0, "1970-01-01T00:00:00.000000000Z"},
      {1767191025123456789, "2025-12-31T14:23:45.123456789Z"},
      {951782400000000001, "2000-02-29T00:00:00.000000001Z"},  // a leap day
      {4102444800000000000, "2100-01-01T00:00:00.000000000Z"},
      {-1, "1969-12-31T23:59:59.999999999Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DateOfNs(c.ns), c.date) << c.ns;
    EXPECT_EQ(NsOfDate(c.date), c.ns) << c.date;
  }
  EXPECT_EQ(NsOfDate("2025-12-31T14:23:45Z"), std::nullopt);  // a run's end, to the second
  EXPECT_EQ(NsOfDate("yesterday"), std::nullopt);
}

TEST(RunRecord, ARecordPast1MiBKeepsItsNewestRunsWithin512KiBAnd100Runs) {
  TempFolder state, game;
  // Set before the path is asked for, so that the record lands in the temporary folder.
  setenv("XDG_STATE_HOME", state.path().c_str(), 1);
  std::string error, path = RecordFileOf(game.path(), error);
  ASSERT_FALSE(path.empty()) << error;
  // 150 runs of 100 moves each: some 1.2 MiB.
  {
    RunRecord first(game.path(), "batch");
    first.Step({FileAction::kMakeFolder, "", "pics/001"});
  }
  std::string text;
  ASSERT_TRUE(record_file::ReadWhole(path, text, error));
  for (int run = 0; run < 150; ++run) {
    // Adding to 100000000 keeps the fraction at nine digits, so run 149 is dated .100000149.
    text += "run\t2026-01-01T00:00:00." + std::to_string(100000000 + run) + "Z\tbatch\n";
    for (int i = 0; i < 100; ++i) {
      text += "move\tshot001.bmp\tpics/001/shot001.bmp\t921654\t2026-01-01T00:00:00.000000000Z\n";
    }
    text += "end\t2026-01-01T00:00:00Z\t0\t100 files moved; shot101.bmp is missing\n";
  }
  ASSERT_TRUE(record_file::Replace(path, text));
  ASSERT_GT(text.size(), 1u << 20);
  {
    RunRecord next(game.path(), "batch");
    next.Step({FileAction::kMakeFolder, "", "pics/002"});
    next.End(0, "0 files moved; shot001.bmp is missing");
  }
  std::vector<RecordedRun> runs;
  ASSERT_TRUE(ReadRecord(game.path(), runs, error)) << error;
  ASSERT_TRUE(record_file::ReadWhole(path, text, error));
  EXPECT_LE(text.size(), (512u << 10) + 200);
  // Each made-up run takes 7708 bytes, so about 68 fit in 512 KiB: the size limit bites before the
  // 100 runs do.
  EXPECT_LE(runs.size(), 100u);
  EXPECT_GT(runs.size(), 50u);
  EXPECT_EQ(text.rfind("# drospikr: the runs that filed ", 0), 0u);  // its first line kept
  EXPECT_EQ(runs.back().steps.size(), 1u);
  EXPECT_EQ(runs.back().end, "0 files moved; shot001.bmp is missing");
  // The last run is the one just written, so the newest made-up run stands second to last.
  EXPECT_EQ(runs[runs.size() - 2].started, "2026-01-01T00:00:00.100000149Z");  // the newest kept
  unsetenv("XDG_STATE_HOME");
}

}  // namespace
}  // namespace drospikr
