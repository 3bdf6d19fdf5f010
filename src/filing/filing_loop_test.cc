#include "filing/filing_loop.h"

#include <gtest/gtest.h>

#include "fake_files.h"
#include "filing_harness.h"

namespace drospikr {
namespace {

TEST(FilingLoop, ProbesTheScreenshotThenItsDestinationEachClosedBeforeAnyMove) {
  // shot001.bmp's name is taken in pics\001: the walk goes on to pics\002, which is there.
  FakeFiles files;
  files.AddFolder("pics");
  files.AddFolder("pics\\001");
  files.AddFolder("pics\\002");
  files.AddFile("pics\\001\\shot001.bmp");
  files.AddFile("shot001.bmp");
  FilingHarness h(files);
  EXPECT_EQ(h.Run(Point::StartUp), 0);
  EXPECT_EQ(files.calls, (std::vector<std::string>{
                             "close all", "open shot001.bmp 1", "close 1",
                             "open pics\\001\\shot001.bmp 2", "close 2",
                             "close all",  // the walk's next step
                             "open shot001.bmp 1", "close 1",
                             "open pics\\002\\shot001.bmp 2: 53",  // free: the trap moves it
                             "close all", "rename shot001.bmp pics\\002\\shot001.bmp", "close all",
                             "open shot002.bmp 1: 53",  // the end of the batch
                             "close all",
                             "close all",  // the end of the run
                         }));
  EXPECT_EQ(h.Row(16), "Moved 1 files.");
}

}  // namespace
}  // namespace drospikr
