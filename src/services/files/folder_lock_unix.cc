#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "services/files/folder_lock.h"
#include "services/retrying.h"
#include "services/system_calls.h"

namespace drospikr {

FolderLock::~FolderLock() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

bool FolderLock::Take(const std::string& folder, Kind kind, int waitMs, long& holder) {
  holder = 0;
  // The folder itself is locked: nothing is made in it, and every name of it (a link, a bind
  // mount) leads to the one lock.
  int fd = Retrying([&] { return open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return true;  // a folder that may only be searched: no lock to be had
  int how = (kind == Kind::kAlone ? LOCK_EX : LOCK_SH) | LOCK_NB;
  // Asked again every few milliseconds: a run that is ending gives it up in moments.
  for (int waited = 0;; waited += 10) {
    if (flock(fd, how) == 0) {
      handle_ = fd;
      return true;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      close(fd);  // no locks here (ENOLCK, EINVAL, ...): the record of moves keeps it sound
      return true;
    }
    if (waited >= waitMs) break;
    timespec pause = {0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  holder = sys::FlockHolder(fd);
  close(fd);
  return false;
}

}  // namespace drospikr
