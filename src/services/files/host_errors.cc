#include "services/files/host_errors.h"

#include <cerrno>

#include "services/error_codes.h"

namespace drospikr {

int CodeForErrno(FileOp op, int error) {
  switch (error) {
    case ENOENT:
      return op == FileOp::kOpen || op == FileOp::kRename ? kFileNotFound : kPathNotFound;
    case ENOTDIR:
    case ELOOP:
      return kPathNotFound;
    case EISDIR:
    case EACCES:
    case EPERM:
      return kPathFileAccessError;
    case EBUSY:
    case ETXTBSY:
    case EROFS:
      return kPermissionDenied;
    case EEXIST:
    case ENOTEMPTY:
      if (op == FileOp::kRename) return kFileAlreadyExists;
      if (op == FileOp::kMakeDirectory) return kPathFileAccessError;
      break;
    case EXDEV:
      return kRenameAcrossDisks;
    case ENOSPC:
    case EDQUOT:
      if (op == FileOp::kMakeDirectory) return kDiskFull;
      break;
    case EIO:
      return kDeviceIoError;
    // A call that could not look has not found a name free.
    case EMFILE:
    case ENFILE:
      return kTooManyFiles;
    case ENOMEM:
      return kOutOfMemory;
  }
  switch (op) {
    case FileOp::kOpen:
      return kFileNotFound;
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
