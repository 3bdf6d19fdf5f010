// The portable paths, POSIX.1-2008 only: no rename that refuses a target (the callers link or
// reserve instead), folders opened for searching, readdir, no watches (fresh listings, and the
// program's own changes, keep the names), pipe and fcntl.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "services/retrying.h"
#include "services/system_calls.h"

namespace drospikr::sys {

bool UsesLinuxCalls() { return false; }

int WakePipe(int fds[2]) {
  if (pipe(fds) != 0) return -1;
  for (int i = 0; i < 2; ++i) {
    if (fcntl(fds[i], F_SETFD, FD_CLOEXEC) != 0 ||
        fcntl(fds[i], F_SETFL, fcntl(fds[i], F_GETFL) | O_NONBLOCK) != 0) {
      int error = errno;
      close(fds[0]);
      close(fds[1]);
      errno = error;
      return -1;
    }
  }
  return 0;
}

int RenameNoReplace(int, const char*, int, const char*) {
  errno = EINVAL;
  return -1;
}

int OpenFolderForNames(int dirFd, const char* path) {
#ifdef O_SEARCH
  int fd = Retrying([&] { return openat(dirFd, path, O_SEARCH | O_DIRECTORY | O_CLOEXEC); });
  if (fd >= 0 || errno != EINVAL) return fd;
#endif
  return Retrying([&] { return openat(dirFd, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
}

int OpenNameItself(int, const char*) {
  errno = ENOSYS;
  return -1;
}

int ReopenTerminal(int fd) {
  char name[PATH_MAX];
  if (ttyname_r(fd, name, sizeof name) != 0) return -1;
  return open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

int MountOf(int dirFd, const char* path, uint64_t& mount) {
  struct stat st;
  if (fstatat(dirFd, path, &st, 0) != 0) return -1;
  mount = static_cast<uint64_t>(st.st_dev);
  return 0;
}

long FlockHolder(int) { return 0; }

bool ProcessAlive(long pid) {
  return pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

FileSystemKind KindOf(int) { return {}; }

bool CreateMayReplace(int) { return false; }

void EachName(const char*, size_t, void (*)(std::string_view, void*), void*) {}

int ReadFolder(int dirFd, char*, size_t, size_t stopAfterBytes,
               void (*each)(std::string_view name, void* context), void* context, size_t* whole) {
  if (whole) *whole = 0;
  // readdir owns the descriptor it reads: it reads one of its own.
  int own = Retrying([&] { return openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (own < 0) return -1;
  DIR* dir = fdopendir(own);
  if (!dir) {
    int error = errno;
    close(own);
    errno = error;
    return -1;
  }
  size_t bytes = 0;
  for (;;) {
    errno = 0;
    dirent* entry = readdir(dir);
    if (!entry) break;
    std::string_view name = entry->d_name;
    // What a first read of 32 bytes a name brings, as the Linux path counts it.
    bytes += 32;
    if (stopAfterBytes > 0 && bytes >= stopAfterBytes) {
      closedir(dir);
      return 1;
    }
    if (name != "." && name != "..") each(name, context);
  }
  int error = errno;
  closedir(dir);
  errno = error;
  return error ? -1 : 0;
}

int WatchStart() {
  errno = ENOSYS;
  return -1;
}
int WatchAdd(int, int, std::string_view) { return -1; }
void WatchRemove(int, int) {}
void WatchEnd(int instance) {
  if (instance >= 0) close(instance);
}
int WatchRead(int, char*, size_t, void (*)(int, uint32_t, std::string_view, void*), void*) {
  return 0;
}

}  // namespace drospikr::sys
