/*
 * Sorts GetLastError values into the kinds of failure that CodeFor turns into codes, as
 * KindOfErrno does for errno. A value not listed becomes kOther, so the operation's own row
 * decides: ERROR_INVALID_HANDLE on a close gives 75.
 */
#include <windows.h>

#include "services/files/host_errors.h"

namespace drospikr {

FailureKind KindOfWindowsError(unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return FailureKind::kMissing;
    // Kept apart from a missing file because an open gives 76 here and 53 there.
    case ERROR_PATH_NOT_FOUND:
      return FailureKind::kPathMissing;
    case ERROR_ACCESS_DENIED:
      return FailureKind::kRefused;
    case ERROR_SHARING_VIOLATION:
    // Counted as held, not held for now: a rename that meets a lock gives 70, where kHeldForNow
    // would give 5.
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return FailureKind::kHeld;
    case ERROR_NOT_READY:
      return FailureKind::kNotReady;
    case ERROR_NETNAME_DELETED:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_NETWORK_UNREACHABLE:
    case ERROR_UNEXP_NET_ERR:
    case ERROR_DEV_NOT_EXIST:
      return FailureKind::kGone;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return FailureKind::kExists;
    case ERROR_NOT_SAME_DEVICE:
      return FailureKind::kOtherDevice;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return FailureKind::kFull;
    case ERROR_TOO_MANY_OPEN_FILES:
      return FailureKind::kTooManyFiles;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return FailureKind::kNoMemory;
  }
  return FailureKind::kOther;
}

}  // namespace drospikr
