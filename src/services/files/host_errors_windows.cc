#include <windows.h>

#include "services/error_codes.h"
#include "services/files/host_errors.h"

namespace drospikr {

int CodeForWindowsError(FileOp op, unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return op == FileOp::kOpen || op == FileOp::kRename ? kFileNotFound : kPathNotFound;
    case ERROR_PATH_NOT_FOUND:
      return kPathNotFound;
    case ERROR_ACCESS_DENIED:
      return kPathFileAccessError;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return kPermissionDenied;
    case ERROR_NOT_READY:
      return kDiskNotReady;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      if (op == FileOp::kRename) return kFileAlreadyExists;
      if (op == FileOp::kMakeDirectory) return kPathFileAccessError;
      break;
    case ERROR_NOT_SAME_DEVICE:
      return kRenameAcrossDisks;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      if (op == FileOp::kMakeDirectory) return kDiskFull;
      break;
    // A call that could not look has not found a name free.
    case ERROR_TOO_MANY_OPEN_FILES:
      return kTooManyFiles;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return kOutOfMemory;
  }
  switch (op) {
    case FileOp::kOpen:
      // 53 is for a missing name alone: an open refused for any other reason may have found
      // the name there.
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
