/*
 * Runs three of the system call helpers against real files, FIFOs and a pseudo-terminal. Beyond
 * the answers themselves, the tests check that asking leaves no trace: no byte consumed, no access
 * time moved, no flag changed on the caller's descriptor.
 */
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

TEST(SystemCalls, IsFolderTellsFoldersFromEverythingElse) {
  TempFolder t;
  t.File("shot001.bmp");
  t.Folder("pics/001");
  // The target is relative, so it resolves from the folder that holds the link, not from the
  // working directory.
  ASSERT_EQ(symlink("pics", (t / "link").c_str()), 0);
  ASSERT_EQ(mkfifo((t / "fifo").c_str(), 0600), 0);
  struct Case {
    const char* what;
    std::string path;
    int flags;
    bool folder;
  } cases[] = {
      {"a file", t / "shot001.bmp", O_RDONLY, false},
      {"a folder", t / "pics/001", O_RDONLY, true},
      {"a link to a folder", t / "link", O_RDONLY, true},
      {"a FIFO with no writer", t / "fifo", O_RDONLY | O_NONBLOCK, false},
      {"a device", "/dev/null", O_RDONLY, false},
#ifdef O_PATH
      {"a folder's handle that may not be read", t / "pics", O_PATH, true},
      {"a file's handle that may not be read", t / "shot001.bmp", O_PATH, false},
#endif
  };
  // The FIFO is opened with O_NONBLOCK because a read-only open would otherwise wait for a writer
  // that never comes.
  for (const Case& c : cases) {
    int fd = open(c.path.c_str(), c.flags | O_CLOEXEC);
    ASSERT_GE(fd, 0) << c.what;
    EXPECT_EQ(sys::IsFolder(fd), c.folder) << c.what;
    close(fd);
  }
}

TEST(SystemCalls, IsFolderReadsNothingAndLeavesTheAccessTimeAlone) {
  TempFolder t;
  t.File("shot001.bmp", "BM picture");
  // An access time before the modification time is one a read would bring up to date.
  timespec times[2] = {{1000000000, 0}, {1100000000, 0}};
  // The first time is the access time, the second the modification time. The fixed value
  // 1000000000 is what the check below expects to find unchanged.
  ASSERT_EQ(utimensat(AT_FDCWD, (t / "shot001.bmp").c_str(), times, 0), 0);
  int fd = open((t / "shot001.bmp").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(sys::IsFolder(fd));
  struct stat st;
  ASSERT_EQ(fstat(fd, &st), 0);
  EXPECT_EQ(st.st_atim.tv_sec, 1000000000);
  char first[2] = {};
  EXPECT_EQ(read(fd, first, 2), 2);  // still at the start
  EXPECT_EQ(std::string(first, 2), "BM");
  close(fd);

  // What waits in a FIFO stays there.
  ASSERT_EQ(mkfifo((t / "fifo").c_str(), 0600), 0);
  // The reader comes first, without blocking; the writer's open would wait for as long as no
  // reader existed.
  int reader = open((t / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  int writer = open((t / "fifo").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "x", 1), 1);
  EXPECT_FALSE(sys::IsFolder(reader));
  char c = 0;
  EXPECT_EQ(read(reader, &c, 1), 1);
  EXPECT_EQ(c, 'x');
  close(writer);
  close(reader);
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
