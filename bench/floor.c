/* The floor of the filing job: the least set of system calls that filing the screenshots of
 * the current folder needs, with the same order and never-replace rule as drospikr and none
 * of its screen. For each screenshot: open it, make sure it is no folder, close it; open its
 * destination; if that is there, go on to the next sub-folder; if not, rename without
 * replacing, creating the sub-folder when the rename finds it missing. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

static int rename_noreplace(const char* from, const char* to) {
  return (int)syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

int main(void) {
  int file = 1, folder = 1;
  char name[32], target[64], dir[32];
  for (;;) {
    snprintf(name, sizeof name, "shot%03d.bmp", file);
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return 0; /* the end of the batch */
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) return 1;
    close(fd);
    snprintf(dir, sizeof dir, "pics/%03d", folder);
    snprintf(target, sizeof target, "%s/%s", dir, name);
    fd = open(target, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) { /* taken: the next sub-folder */
      close(fd);
      if (++folder > 999) return 1;
      continue;
    }
    if (rename_noreplace(name, target) != 0) {
      if (errno != ENOENT || mkdir(dir, 0777) != 0 || rename_noreplace(name, target) != 0) {
        return 1;
      }
    }
    if (++file > 999) {
      file = 1;
      if (++folder > 999) return 1;
    }
  }
}
