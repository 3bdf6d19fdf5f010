/*
 * Checks CodeFor over its whole table, with one row for each kind of failure and one column for
 * each operation. The expected codes are plain numbers, so a changed constant fails here as well
 * as a changed case. No errno or GetLastError value takes part.
 */
#include "services/files/host_errors.h"

#include <gtest/gtest.h>

namespace drospikr {
namespace {

TEST(CodeFor, EachKindOfFailureInEachOperation) {
  using K = FailureKind;
  // The kExists row shows both paths through CodeFor: a rename gets 58 and a folder creation 75
  // from the kind's own case, while an open breaks out to its operation's row, 57.
  struct Row {
    FailureKind kind;
    int open, close, rename, makeDirectory, folder;
  } rows[] = {
      {K::kMissing, 53, 76, 53, 76, 76},
      {K::kPathMissing, 76, 76, 76, 76, 76},
      {K::kRefused, 75, 75, 75, 75, 75},
      {K::kHeld, 70, 70, 70, 70, 70},
      {K::kHeldForNow, 70, 75, 5, 76, 76},
      {K::kNotAFile, 75, 75, 5, 76, 76},
      {K::kNotReady, 71, 71, 71, 71, 71},
      {K::kGone, 68, 68, 68, 68, 68},
      {K::kExists, 57, 75, 58, 75, 76},
      {K::kOtherDevice, 74, 74, 74, 74, 74},
      {K::kFull, 57, 75, 61, 61, 76},
      {K::kIoError, 57, 57, 57, 57, 57},
      {K::kTooManyFiles, 67, 67, 67, 67, 67},
      {K::kNoMemory, 7, 7, 7, 7, 7},
      // Each operation's own row; an open is never "not found" but for a missing name.
      {K::kOther, 57, 75, 5, 76, 76},
  };
  for (const Row& r : rows) {
    // Printed on failure as the kind's place in FailureKind, counted from 0: kExists shows as 8.
    int kind = static_cast<int>(r.kind);
    EXPECT_EQ(CodeFor(FileOp::kOpen, r.kind), r.open) << kind;
    EXPECT_EQ(CodeFor(FileOp::kClose, r.kind), r.close) << kind;
    EXPECT_EQ(CodeFor(FileOp::kRename, r.kind), r.rename) << kind;
    EXPECT_EQ(CodeFor(FileOp::kMakeDirectory, r.kind), r.makeDirectory) << kind;
    EXPECT_EQ(CodeFor(FileOp::kFolder, r.kind), r.folder) << kind;
  }
}

}  // namespace
}  // namespace drospikr
