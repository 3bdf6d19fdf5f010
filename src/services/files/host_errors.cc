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
    // Another program's lease or lock: the name is there, and held.
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
      if (op == FileOp::kOpen) return kPermissionDenied;
      break;
    // A socket or a device under the name: refused as a folder is.
    case ENXIO:
    case ENODEV:
    case EOPNOTSUPP:
      if (op == FileOp::kOpen) return kPathFileAccessError;
      break;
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
