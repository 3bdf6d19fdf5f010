// The one place where a failed system call becomes an error code.
//
// One table, of operation by kind of failure, gives every code (CodeFor); each host only
// says which kind its own error numbers are: errno on Unix (host_errors_unix.cc), GetLastError
// on Windows (host_errors_windows.cc). Each operation has its own row for "any other reason".
// Everything else is common. A missing name is 53 when its folder exists, and 76 when a folder
// on the way does not (the folder resolution, kFolder, sees that case). A refusal for lack of
// permission is 75, an existing target of a rename 58. Too many open files is 67 and no memory
// 7: never "not found", since a call that could not look has found nothing free. Pure.
#ifndef DROSPIKR_SERVICES_FILES_HOST_ERRORS_H_
#define DROSPIKR_SERVICES_FILES_HOST_ERRORS_H_

namespace drospikr {

enum class FileOp {
  kOpen,           // opening a file for input
  kClose,          // closing it
  kRename,         // a rename, both folders resolved
  kMakeDirectory,  // a folder creation, its folder resolved
  kFolder,         // resolving a folder on the way to a name
};

// What went wrong, as the codes tell it apart.
enum class FailureKind {
  kMissing,       // no such name
  kPathMissing,   // a folder on the way missing, not a folder, or a loop
  kRefused,       // no permission, or a folder where a file belongs
  kHeld,          // locked, busy, or on a medium that may not be written
  kHeldForNow,    // another program's lease or lock that may pass (an open would wait)
  kNotAFile,      // a socket or a device under the name
  kNotReady,      // a drive with no medium
  kGone,          // the device went away: a share whose server or connection was lost
  kExists,        // the name is taken
  kOtherDevice,   // a rename to another file system
  kFull,          // no room left
  kIoError,       // the device failed
  kTooManyFiles,  // no descriptor left
  kNoMemory,      // no memory left
  kOther,         // anything else
};

// The code of a failure of `kind` in `op`.
int CodeFor(FileOp op, FailureKind kind);

// The kind of a failed call's errno (on Unix).
FailureKind KindOfErrno(int error);
// The kind of a failed call's GetLastError (on Windows).
FailureKind KindOfWindowsError(unsigned long error);

// The code of a failed call, from its errno or its GetLastError.
inline int CodeForErrno(FileOp op, int error) { return CodeFor(op, KindOfErrno(error)); }
inline int CodeForWindowsError(FileOp op, unsigned long error) {
  return CodeFor(op, KindOfWindowsError(error));
}

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_FILES_HOST_ERRORS_H_
