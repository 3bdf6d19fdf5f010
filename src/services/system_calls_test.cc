#include "services/system_calls.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "temp_folder.h"

namespace drospikr {
namespace {

// Where the Linux calls are used, a local disk's and memory's file systems answer a status as
// things are now, and the kernel's own views are taken as not: never asked as a disk would be.
// None of them is reached through a server or a daemon.
TEST(SystemCalls, AStatusIsPresentOnLocalDisksAndInMemoryOnly) {
  struct Case {
    const char* path;
    bool present;
  } cases[] = {
      {"/dev/shm", true},
      {"/proc", false},
      {"/sys", false},
  };
  for (const Case& c : cases) {
    int fd = open(c.path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;  // not on this machine
    sys::FileSystemKind kind = sys::KindOf(fd);
    EXPECT_EQ(kind.statusIsPresent, c.present && sys::UsesLinuxCalls()) << c.path;
    EXPECT_FALSE(kind.lookUpIsARoundTrip) << c.path;
    close(fd);
  }
}

TEST(SystemCalls, ATerminalReopenedNeverBlocksAndLeavesTheOriginalAsItWas) {
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  int reopened = sys::ReopenTerminal(slave);
  ASSERT_GE(reopened, 0);
  EXPECT_NE(fcntl(reopened, F_GETFL) & O_NONBLOCK, 0);
  // O_NONBLOCK belongs to the open file description, so a mere duplicate of the descriptor would
  // have set it on the slave as well.
  EXPECT_EQ(fcntl(slave, F_GETFL) & O_NONBLOCK, 0);
  // Nobody reads the terminal: the writes fill it, and then are refused instead of waiting.
  char block[4096] = {};
  ssize_t n = 0;
  // A write may be cut short and still count as progress; only -1 ends the loop early. The bound
  // of 4096 blocks, 16 MiB at most, keeps a terminal that never fills from looping forever.
  for (int i = 0; i < 4096 && n >= 0; ++i) n = write(reopened, block, sizeof block);
  EXPECT_EQ(n, -1);
  EXPECT_EQ(errno, EAGAIN);
  close(reopened);
  close(slave);
  close(master);
}

}  // namespace
}  // namespace drospikr
