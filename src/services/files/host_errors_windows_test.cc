#include <gtest/gtest.h>
#include <windows.h>

#include "services/error_codes.h"
#include "services/files/host_errors.h"

namespace drospikr {
namespace {

TEST(WindowsErrors, EachOperationGivesItsCode) {
  constexpr FileOp kOpen = FileOp::kOpen, kClose = FileOp::kClose, kRename = FileOp::kRename,
                   kMake = FileOp::kMakeDirectory;
  struct Case {
    unsigned long error;
    FileOp op;
    int code;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, kOpen, 53},
      {ERROR_FILE_NOT_FOUND, kRename, 53},
      {ERROR_FILE_NOT_FOUND, kMake, 76},
      {ERROR_PATH_NOT_FOUND, kOpen, 76},
      {ERROR_PATH_NOT_FOUND, kRename, 76},
      {ERROR_PATH_NOT_FOUND, kMake, 76},
      {ERROR_ACCESS_DENIED, kOpen, 75},
      {ERROR_ACCESS_DENIED, kRename, 75},
      {ERROR_ACCESS_DENIED, kMake, 75},
      {ERROR_ALREADY_EXISTS, kRename, 58},
      {ERROR_FILE_EXISTS, kRename, 58},
      {ERROR_ALREADY_EXISTS, kMake, 75},
      {ERROR_FILE_EXISTS, kMake, 75},
      {ERROR_SHARING_VIOLATION, kOpen, 70},
      {ERROR_LOCK_VIOLATION, kRename, 70},
      {ERROR_WRITE_PROTECT, kMake, 70},
      {ERROR_NOT_READY, kOpen, 71},
      {ERROR_NOT_SAME_DEVICE, kRename, 74},
      {ERROR_DISK_FULL, kMake, 61},
      // Never "not found": a probe that could not look has not found the name free.
      {ERROR_TOO_MANY_OPEN_FILES, kOpen, 67},
      {ERROR_NOT_ENOUGH_MEMORY, kOpen, 7},
      {ERROR_OUTOFMEMORY, kRename, 7},
      // Anything else as the operation's own row says.
      {ERROR_DISK_FULL, kRename, 61},  // a full disk refuses a rename as it refuses a folder
      {ERROR_GEN_FAILURE, kOpen, 57},
      {ERROR_DISK_FULL, kOpen, 57},
      {ERROR_GEN_FAILURE, kClose, 75},
      {ERROR_GEN_FAILURE, kRename, 5},
      {ERROR_GEN_FAILURE, kMake, 76},
      {ERROR_INVALID_HANDLE, kClose, 75},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodeForWindowsError(c.op, c.error), c.code)
        << "error " << c.error << ", operation " << static_cast<int>(c.op);
  }
}

}  // namespace
}  // namespace drospikr
