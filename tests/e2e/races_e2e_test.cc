// Other programs at work in the game folder while a run moves files: a spelling of a name
// made while its rename is under way, and a folder mounted over during a pause. Each is held
// in place with strace, which delays the program's renames.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "e2e/emulated_terminal.h"
#include "e2e/texts.h"
#include "temp_folder.h"

namespace drospikr::e2e {
namespace {

// `count` screenshots and an empty pics/001, and a run of the program there whose renames
// strace delays as `delay` says ("delay_enter=…:when=5").
struct DelayedRun {
  TempFolder t;
  SessionOptions options;
  DelayedRun(int count, const std::string& delay) {
    for (int i = 1; i <= count; ++i) t.File(ShotName(i), "picture " + std::to_string(i));
    t.Folder("pics/001");
    options = OptionsFor(t.path());
    RunUnderStrace(options, {std::string("inject=") + kRenameCall + ":" + delay}, "/dev/null",
                   /*follow=*/false);
  }
};

// Whether the program that strace, process `strace`, runs is held at the entry of the system
// call `number`, as a delay holds it.
bool HeldAt(pid_t strace, long number) {
  std::ifstream children("/proc/" + std::to_string(strace) + "/task/" + std::to_string(strace) +
                         "/children");
  pid_t program = 0;
  if (!(children >> program)) return false;
  std::ifstream call("/proc/" + std::to_string(program) + "/syscall");
  long held = -1;
  return call >> held && held == number;
}

// Whether it is held at the entry of the rename call.
bool RenameHeld(pid_t strace) {
  return HeldAt(strace, DROSPIKR_LINUX_CALLS ? SYS_renameat2 : SYS_linkat);
}

TEST(Races, ASpellingMadeWhileItsRenameIsHeldSendsTheFileBack) {
  SKIP_WITHOUT_STRACE();
  struct Case {
    const char* what;
    int held;  // the file whose rename waits three seconds
    bool watched;
  } cases[] = {
      {"a folder checked by a fresh listing", 5, false},
      {"a watched folder, whose names answered the probe", 12, true},
  };
  for (const Case& c : cases) {
    // Without watches a folder used that often knows only this program's own changes.
    if (c.watched && !DROSPIKR_LINUX_CALLS) {
      std::printf("skipped: %s: this build watches no folder\n", c.what);
      continue;
    }
    DelayedRun run(c.held, "delay_enter=3000000:when=" + std::to_string(c.held));
    const TempFolder& t = run.t;
    EmulatedTerminal s(run.options);
    ASSERT_TRUE(s.WaitUntil([&] { return t.Exists("pics/001/" + ShotName(c.held - 1)); }))
        << c.what;
    // Once the rename is held, the probe of the held file's destination is past; made before
    // that probe, the other spelling would only have sent the file one folder on.
    ASSERT_TRUE(s.WaitUntil([&] { return RenameHeld(s.started()); }, 2500)) << c.what;
    char other[16];
    std::snprintf(other, sizeof other, "SHOT%03d.BMP", c.held);
    t.File(std::string("pics/001/") + other, "someone else's");
    ASSERT_TRUE(s.WaitUntil([&] { return AnyRowStartsWith(s, "File already exists in line"); }))
        << c.what;
    s.Send("x");
    EXPECT_EQ(s.WaitForExit(), 1) << c.what;
    EXPECT_EQ(t.Read(ShotName(c.held)), "picture " + std::to_string(c.held)) << c.what;
    EXPECT_EQ(t.Read(std::string("pics/001/") + other), "someone else's") << c.what;
    EXPECT_FALSE(t.Exists("pics/001/" + ShotName(c.held))) << c.what;
    for (int i = 1; i < c.held; ++i) EXPECT_TRUE(t.Exists("pics/001/" + ShotName(i))) << i;
  }
}

// A move by a hard link, another program putting a file of its own under the new name between
// the link and the old name's removal: the screenshot, held open, is written back under its
// own name, the other program's file stays, and the run says so.
TEST(Races, AScreenshotThatLostItsLastNameAsItMovedIsWrittenBack) {
  SKIP_WITHOUT_STRACE();
  TempFolder t, logs;
  for (int i = 1; i <= 3; ++i) t.File(ShotName(i), "picture " + std::to_string(i));
  t.Folder("pics/001");
  SessionOptions options = OptionsFor(t.path());
  options.stderrFile = logs / "err";
  RunUnderStrace(options,
                 {"inject=renameat2:error=EINVAL", "inject=unlinkat:delay_enter=3000000:when=2"},
                 "/dev/null", /*follow=*/false);
  EmulatedTerminal s(options);
  ASSERT_TRUE(s.WaitUntil([&] { return HeldAt(s.started(), SYS_unlinkat); }));
  t.File("pics/001/other", "someone else's");
  ASSERT_EQ(rename((t / "pics/001/other").c_str(), (t / "pics/001/shot002.bmp").c_str()), 0);
  ASSERT_TRUE(s.WaitUntil([&] { return AnyRowStartsWith(s, "File already exists in line"); }));
  s.Send("x");
  EXPECT_EQ(s.WaitForExit(), 1);
  EXPECT_EQ(t.Read("shot002.bmp"), "picture 2");
  EXPECT_EQ(t.Read("pics/001/shot002.bmp"), "someone else's");
  EXPECT_EQ(t.Read("pics/001/shot001.bmp"), "picture 1");
  EXPECT_EQ(t.Read("shot003.bmp"), "picture 3");
  std::ifstream err(logs / "err");
  std::string said((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
  EXPECT_NE(said.find("drospikr: another program put a file of its own under "
                      "pics/001/shot002.bmp as shot002.bmp moved there; shot002.bmp is back "
                      "where it was\n"),
            std::string::npos)
      << said;
}

TEST(Races, AFolderMountedOverDuringAPauseIsSeenAtOnce) {
  SKIP_WITHOUT_STRACE();
  if (geteuid() != 0) GTEST_SKIP() << "skipped: mounting needs root";
  DelayedRun run(300, "delay_exit=3000");  // every rename takes 3 ms more
  const TempFolder& t = run.t;
  EmulatedTerminal s(run.options);
  ASSERT_TRUE(s.WaitUntil([&] { return t.Exists("pics/001/shot050.bmp"); }));
  s.Send("\x13");  // a pause
  usleep(100 * 1000);
  std::string covered = t / "pics/001";
  if (mount("none", covered.c_str(), "tmpfs", 0, nullptr) != 0) {
    s.Send("x");
    GTEST_SKIP() << "skipped: a tmpfs cannot be mounted here";
  }
  s.Send("x");  // the pause ends
  bool reported = s.WaitUntil([&] { return AnyRowStartsWith(s, "Rename across disks in line"); });
  s.Send("x");
  int status = s.WaitForExit();
  ASSERT_EQ(umount(covered.c_str()), 0);
  EXPECT_TRUE(reported);
  EXPECT_EQ(status, 1);
  // Every screenshot is once where it was or once in the covered folder, moved before the
  // mount and in order; none went on into the covered folder afterwards.
  int moved = 0;
  while (moved < 300 && t.Exists("pics/001/" + ShotName(moved + 1))) ++moved;
  EXPECT_GE(moved, 50);
  EXPECT_LT(moved, 300);
  for (int i = 1; i <= 300; ++i) {
    EXPECT_NE(t.Exists(ShotName(i)), i <= moved) << i;
    EXPECT_EQ(t.Exists("pics/001/" + ShotName(i)), i <= moved) << i;
  }
}

}  // namespace
}  // namespace drospikr::e2e
