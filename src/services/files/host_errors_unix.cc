/*
 * Sorts errno values into the kinds of failure that CodeFor turns into codes; CodeForErrno joins
 * the two steps. The operation plays no part here, so one errno can still end in different codes:
 * ENOENT gives 53 for an open and 76 for a folder creation. A value not listed, 0 included,
 * becomes kOther and takes the operation's own row.
 */
#include <cerrno>

#include "services/files/host_errors.h"

namespace drospikr {

FailureKind KindOfErrno(int error) {
  switch (error) {
    case ENOENT:
      return FailureKind::kMissing;
    case ENOTDIR:
    case ELOOP:
      return FailureKind::kPathMissing;
    case EISDIR:
    case EACCES:
    case EPERM:
      return FailureKind::kRefused;
    case EBUSY:
    case ETXTBSY:
    case EROFS:
      return FailureKind::kHeld;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Linux gives both names the same number, and a repeated case label does not compile.
    case EWOULDBLOCK:
#endif
      return FailureKind::kHeldForNow;
    case ENXIO:
    case ENODEV:
    case EOPNOTSUPP:
      return FailureKind::kNotAFile;
    case EEXIST:
    // A rename onto a folder that still holds entries may report this instead of EEXIST.
    case ENOTEMPTY:
      return FailureKind::kExists;
    case EXDEV:
      return FailureKind::kOtherDevice;
    case ENOSPC:
    case EDQUOT:
      return FailureKind::kFull;
    case EIO:
      return FailureKind::kIoError;
#ifdef ENOMEDIUM
    case ENOMEDIUM:
      return FailureKind::kNotReady;
#endif
    // A share whose server stopped, or whose connection broke: FUSE's daemon gone
    // (ENOTCONN), a network that fails, a handle the server no longer knows.
    case ENOTCONN:
    case ECONNABORTED:
    case ECONNRESET:
    case ECONNREFUSED:
#ifdef EHOSTDOWN
    case EHOSTDOWN:
#endif
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
    case ENETRESET:
#ifdef ESHUTDOWN
    case ESHUTDOWN:
#endif
    case ETIMEDOUT:
    case ESTALE:
#ifdef ENOLINK
    case ENOLINK:
#endif
      return FailureKind::kGone;
    // EMFILE is the process's own limit, ENFILE the whole system's.
    case EMFILE:
    case ENFILE:
      return FailureKind::kTooManyFiles;
    case ENOMEM:
      return FailureKind::kNoMemory;
  }
  return FailureKind::kOther;
}

}  // namespace drospikr
