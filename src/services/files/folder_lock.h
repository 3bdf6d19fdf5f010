// One run at a time on one game folder: a lock on the folder itself, taken before anything is
// touched and held to the end, that dies with its process (a kill included).
//
// Where the file system keeps no locks the run goes on unlocked: the record of a move under
// way (move_intent.h) keeps it sound there.
#ifndef DROSPIKR_SERVICES_FILES_FOLDER_LOCK_H_
#define DROSPIKR_SERVICES_FILES_FOLDER_LOCK_H_

#include <cstdint>
#include <string>

namespace drospikr {

class FolderLock {
 public:
  FolderLock() = default;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();

  // A run that changes the folder holds it alone; plans share it with each other.
  enum class Kind { kAlone, kShared };
  // Takes the lock on `folder`, waiting up to `waitMs` for a run that holds it to end. True
  // when taken, or when the folder cannot be locked at all. False when another run still holds
  // it: `holder` is then that run's process, or 0 when the system does not tell.
  bool Take(const std::string& folder, Kind kind, int waitMs, long& holder);

 private:
  intptr_t handle_ = -1;  // a descriptor, or a Windows handle
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_FILES_FOLDER_LOCK_H_
