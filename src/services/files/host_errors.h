// The one place where a failed system call becomes an error code, on each host.
//
// Each operation has its own row for "any other reason"; everything else is common: a missing
// name is 53 when its folder exists and 76 when a folder on the way does not (the folder
// resolution, kFolder, sees the second case), a refusal for lack of permission is 75, an existing
// target of a rename 58, too many open files 67 and no memory 7 (never "not found": a call that
// could not look has found nothing free), and so on. Pure.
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

// A failed call's errno (host_errors.cc, on Unix).
int CodeForErrno(FileOp op, int error);
// A failed call's GetLastError (host_errors_windows.cc, on Windows).
int CodeForWindowsError(FileOp op, unsigned long error);

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_FILES_HOST_ERRORS_H_
