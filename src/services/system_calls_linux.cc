// The Linux calls: renameat2, O_PATH, getdents64, inotify, pipe2, close_range, and a read of
// no bytes refused for a folder alone.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "services/retrying.h"
#include "services/system_calls.h"

namespace drospikr::sys {

namespace {
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
}  // namespace

bool UsesLinuxCalls() { return true; }

int WakePipe(int fds[2]) { return pipe2(fds, O_CLOEXEC | O_NONBLOCK); }

int RenameNoReplace(int oldFd, const char* oldName, int newFd, const char* newName) {
  return Retrying([&] {
    return static_cast<int>(
        syscall(SYS_renameat2, oldFd, oldName, newFd, newName, RENAME_NOREPLACE));
  });
}

int OpenFolderForNames(int dirFd, const char* path) {
  return Retrying([&] { return openat(dirFd, path, O_PATH | O_DIRECTORY | O_CLOEXEC); });
}

int OpenNameItself(int dirFd, const char* path) {
  return Retrying([&] { return openat(dirFd, path, O_PATH | O_NOFOLLOW | O_CLOEXEC); });
}

int ReopenTerminal(int fd) {
  // Through the descriptor's own link, one call; where /proc is not mounted, by its name.
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  int reopened = open(link.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (reopened >= 0) return reopened;
  char name[PATH_MAX];
  if (ttyname_r(fd, name, sizeof name) != 0) return -1;
  return open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

int MountOf(int dirFd, const char* path, uint64_t& mount) {
  // The mount itself where the kernel tells it, so that a bind mount of the same file system
  // counts apart, as a rename between the two is refused; else the device.
  struct statx st;
#ifdef STATX_MNT_ID
  constexpr unsigned kMask = STATX_MNT_ID;
#else
  constexpr unsigned kMask = 0;
#endif
  if (statx(dirFd, path, 0, kMask, &st) != 0) return -1;
#ifdef STATX_MNT_ID
  if (st.stx_mask & STATX_MNT_ID) {
    mount = st.stx_mnt_id;
    return 0;
  }
#endif
  mount = (static_cast<uint64_t>(st.stx_dev_major) << 32) | st.stx_dev_minor;
  return 0;
}

bool ProcessAlive(long pid) {
  if (pid <= 0 || (kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)) return false;
  // "PID (NAME) STATE ...": a zombie, killed but not yet reaped, is no longer at work.
  std::string path = "/proc/" + std::to_string(pid) + "/stat";
  FILE* stat = std::fopen(path.c_str(), "re");
  if (!stat) return true;
  char line[512];
  bool alive = true;
  if (std::fgets(line, sizeof line, stat)) {
    const char* close = std::strrchr(line, ')');
    alive = !close || (close[1] != ' ' || (close[2] != 'Z' && close[2] != 'X'));
  }
  std::fclose(stat);
  return alive;
}

long FlockHolder(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return 0;
  // One line a lock: "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF", the device in hex.
  FILE* locks = std::fopen("/proc/locks", "re");
  if (!locks) return 0;
  char line[256];
  long holder = 0;
  while (holder == 0 && std::fgets(line, sizeof line, locks)) {
    char kind[16];
    long pid;
    unsigned major, minor;
    unsigned long long inode;
    if (std::sscanf(line, "%*[^:]: %15s %*s %*s %ld %x:%x:%llu", kind, &pid, &major, &minor,
                    &inode) == 5 &&
        std::strcmp(kind, "FLOCK") == 0 && major == major(st.st_dev) && minor == minor(st.st_dev) &&
        inode == st.st_ino) {
      holder = pid;
    }
  }
  std::fclose(locks);
  return holder;
}

FileSystemKind KindOf(int fd) {
  FileSystemKind kind;
  struct statfs fs;
  if (fstatfs(fd, &fs) != 0) return kind;
  switch (static_cast<unsigned long>(fs.f_type)) {
    // The file systems of local disks and of memory that players' games are installed on.
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
      kind.statusIsPresent = true;
      break;
    case FUSE_SUPER_MAGIC:
    case NFS_SUPER_MAGIC:
    case CIFS_SUPER_MAGIC:
    case SMB2_SUPER_MAGIC:
    case V9FS_MAGIC:
      kind.lookUpIsARoundTrip = true;
      break;
    default:
      break;
  }
  return kind;
}

bool CreateMayReplace(int fd) {
  struct statfs fs;
  struct stat st;
  if (fstatfs(fd, &fs) != 0 || static_cast<unsigned long>(fs.f_type) != FUSE_SUPER_MAGIC ||
      fstat(fd, &st) != 0) {
    return false;
  }
  // The client is told by its mount's type in the mount table: "ID PARENT MAJOR:MINOR ROOT
  // POINT OPTIONS [FIELDS...] - TYPE SOURCE OPTIONS".
  FILE* table = std::fopen("/proc/self/mountinfo", "re");
  if (!table) return false;
  std::string device =
      " " + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev)) + " ";
  bool replaces = false;
  char line[4096];
  while (std::fgets(line, sizeof line, table)) {
    const char* at = std::strstr(line, device.c_str());
    const char* type = std::strstr(line, " - ");
    if (!at || !type || at > type) continue;
    replaces = std::strncmp(type + 3, "fuse.smbnetfs ", 14) == 0;
    break;
  }
  std::fclose(table);
  return replaces;
}

void EachName(const char* buffer, size_t bytes, void (*each)(std::string_view name, void* context),
              void* context) {
  for (size_t at = 0; at < bytes;) {
    const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") each(name, context);
    at += entry->d_reclen;
  }
}

int ReadFolder(int dirFd, char* buffer, size_t bufferBytes, size_t stopAfterBytes,
               void (*each)(std::string_view name, void* context), void* context, size_t* whole) {
  if (whole) *whole = 0;
  size_t first = 0;
  for (int reads = 1;; ++reads) {
    ssize_t n = Retrying([&] { return getdents64(dirFd, buffer, bufferBytes); });
    if (n < 0) return -1;
    if (n == 0) {
      // The end read nothing into the buffer: a first read that came before it is still there.
      if (whole && reads == 2) *whole = first;
      return 0;
    }
    if (reads == 1 && stopAfterBytes > 0 && static_cast<size_t>(n) >= stopAfterBytes) return 1;
    first = static_cast<size_t>(n);
    EachName(buffer, first, each, context);
  }
}

int WatchStart() { return inotify_init1(IN_NONBLOCK | IN_CLOEXEC); }

int WatchAdd(int instance, int baseFd, std::string_view path) {
  std::string proc = "/proc/self/fd/" + std::to_string(baseFd);
  if (!path.empty()) {
    proc += '/';
    proc += path;
  }
  return inotify_add_watch(instance, proc.c_str(), kWatchMask);
}

void WatchRemove(int instance, int watch) { inotify_rm_watch(instance, watch); }

void WatchEnd(int instance) {
  static std::atomic<int> ended{-1};  // one at most: a run has one, a test process many in turn
  if (int before = ended.exchange(instance); before >= 0) close(before);
}

int WatchRead(int instance, char* buffer, size_t bufferBytes,
              void (*each)(int watch, uint32_t events, std::string_view name, void* context),
              void* context) {
  ssize_t n = Retrying([&] { return read(instance, buffer, bufferBytes); });
  if (n < 0) return errno == EAGAIN ? 0 : -1;
  for (ssize_t at = 0; at < n;) {
    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
    uint32_t events = 0;
    if (event->mask & IN_Q_OVERFLOW) events |= kOverflow;
    if (event->mask & (IN_CREATE | IN_MOVED_TO)) events |= kArrived;
    if (event->mask & (IN_DELETE | IN_MOVED_FROM)) events |= kLeft;
    if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) events |= kGone;
    if (event->mask & IN_MOVE_SELF) events |= kMoved;
    each(event->wd, events, event->len ? event->name : "", context);
    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
  }
  // A read that left room for another event took every event there was.
  return static_cast<size_t>(n) + sizeof(inotify_event) + NAME_MAX + 1 > bufferBytes ? 1 : 0;
}

}  // namespace drospikr::sys
