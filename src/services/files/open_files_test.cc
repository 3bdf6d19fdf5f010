/*
 * Tries the table with plain ints as handles, so that what is released or closed can be compared
 * as a number.
 */
#include "services/files/open_files.h"

#include <gtest/gtest.h>

#include <vector>

namespace drospikr {
namespace {

TEST(OpenFiles, NumbersAndKeysAreFoundWhileOpenAndFreedSlotsAreReused) {
  OpenFiles<int> files;
  files.Add(2, 20, "C:\\A");
  files.Add(1, 10, "C:\\B");
  ASSERT_NE(files.Find(2), nullptr);
  EXPECT_EQ(files.Find(2)->handle, 20);
  EXPECT_EQ(files.Find(3), nullptr);
  EXPECT_EQ(files.Find(0), nullptr);  // a free slot is no file number
  EXPECT_TRUE(files.KeyOpen("C:\\B"));
  // Release frees the slot and hands the handle back without closing it.
  EXPECT_EQ(files.Release(*files.Find(2)), 20);
  // The slot still holds the key's text, but KeyOpen passes over slots whose number is 0.
  EXPECT_FALSE(files.KeyOpen("C:\\A"));
  EXPECT_EQ(files.count(), 1u);
  files.Add(3, 30, "C:\\C");  // into the slot number 2 left
  EXPECT_EQ(files.count(), 2u);
  EXPECT_EQ(files.Find(3)->handle, 30);
}

TEST(OpenFiles, CloseAllGoesInNumberOrderAndTheFirstFailureGivesTheCode) {
  OpenFiles<int> files;
  // Added out of order, so that 30, 50, 70 can come only from sorting by number.
  files.Add(7, 70, "G");
  files.Add(3, 30, "C");
  files.Add(5, 50, "E");
  std::vector<int> closed;
  int code = files.CloseAll([&](int handle) {
    closed.push_back(handle);
    return handle == 30 ? 0 : handle;  // 50 fails first, then 70
  });
  EXPECT_EQ(closed, (std::vector<int>{30, 50, 70}));
  EXPECT_EQ(code, 50);
  EXPECT_EQ(files.count(), 0u);
  // The closer would fail, but no slot has a number, so it is not called.
  EXPECT_EQ(files.CloseAll([](int) { return 1; }), 0);  // nothing left to close
}

}  // namespace
}  // namespace drospikr
