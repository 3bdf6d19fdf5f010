#include "services/files/host_errors.h"

#include "services/error_codes.h"

namespace drospikr {

int CodeFor(FileOp op, FailureKind kind) {
  switch (kind) {
    case FailureKind::kMissing:
      return op == FileOp::kOpen || op == FileOp::kRename ? kFileNotFound : kPathNotFound;
    case FailureKind::kPathMissing:
      return kPathNotFound;
    case FailureKind::kRefused:
      return kPathFileAccessError;
    case FailureKind::kHeld:
      return kPermissionDenied;
    case FailureKind::kHeldForNow:
      if (op == FileOp::kOpen) return kPermissionDenied;
      break;
    case FailureKind::kNotAFile:
      // Refused as a folder is.
      if (op == FileOp::kOpen) return kPathFileAccessError;
      break;
    case FailureKind::kNotReady:
      return kDiskNotReady;
    case FailureKind::kGone:
      return kDeviceUnavailable;
    case FailureKind::kExists:
      if (op == FileOp::kRename) return kFileAlreadyExists;
      if (op == FileOp::kMakeDirectory) return kPathFileAccessError;
      break;
    case FailureKind::kOtherDevice:
      return kRenameAcrossDisks;
    case FailureKind::kFull:
      // A rename that needs room (a new entry in a full folder) is refused for the disk too.
      if (op == FileOp::kMakeDirectory || op == FileOp::kRename) return kDiskFull;
      break;
    case FailureKind::kIoError:
      return kDeviceIoError;
    // A call that could not look has not found a name free.
    case FailureKind::kTooManyFiles:
      return kTooManyFiles;
    case FailureKind::kNoMemory:
      return kOutOfMemory;
    case FailureKind::kOther:
      break;
  }
  switch (op) {
    case FileOp::kOpen:
      // 53 is for a missing name alone: an open refused for any other reason may have found
      // the name there, and reading it as missing would end the batch as if it were done.
      return kDeviceIoError;
    case FileOp::kClose:
      return kPathFileAccessError;
    case FileOp::kRename:
      return kIllegalFunctionCall;
    case FileOp::kMakeDirectory:
    case FileOp::kFolder:
      return kPathNotFound;
  }
  return kIllegalFunctionCall;
}

}  // namespace drospikr
