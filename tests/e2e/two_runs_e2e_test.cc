// Two runs on one game folder: the second waits a moment for the first, then refuses with one
// line, touching nothing, and a run that was killed holds nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <string>
#include <vector>

#include "e2e/detached.h"
#include "e2e/emulated_terminal.h"
#include "e2e/texts.h"
#include "temp_folder.h"

namespace drospikr::e2e {
namespace {

TEST(TwoRuns, ARunOnAFolderAnotherRunHoldsRefusesWithOneLineAndTouchesNothing) {
  TempFolder t, elsewhere;
  t.File("shot001.bmp", "picture 1");
  t.Folder("pics/001");
  EmulatedTerminal first(OptionsFor(t.path()));
  ASSERT_TRUE(first.WaitForText(19, kSummaryPrompt));
  // The game writes a new screenshot while the first run waits for its key.
  t.File("shot001.bmp", "picture 2");
  std::vector<std::string> before = t.Tree();
  // Which process holds it, where the system tells (the portable build cannot ask, nor can
  // Windows, where the lock is a mutex).
  std::string holder = DROSPIKR_LINUX_CALLS && !TestingWindowsProgram()
                           ? " (process " + std::to_string(first.started()) + ")"
                           : "";
  struct Case {
    const char* what;
    std::string folder;
    std::vector<std::string> arguments;
    std::string named;  // how the line names the folder
  } cases[] = {
      {"a batch", t.path(), {"-b"}, "this folder"},
      {"a plan", t.path(), {"-n"}, "this folder"},
      {"an undo", t.path(), {"--undo"}, "this folder"},
      {"a batch given the folder", elsewhere.path(), {"-b", t.path()}, t.path()},
  };
  for (const Case& c : cases) {
    DetachedRun second = RunDetached(c.folder, c.arguments);
    EXPECT_EQ(second.status, 2) << c.what;
    EXPECT_EQ(second.err, NativeLines("drospikr: another run" + holder + " is filing " + c.named +
                                      "; nothing was touched\n"))
        << c.what;
    EXPECT_EQ(second.out, "") << c.what;
    EXPECT_EQ(t.Tree(), before) << c.what;
  }
  first.Send("k");
  EXPECT_EQ(first.WaitForExit(), 0);
  // Once it has ended, the folder is free.
  DetachedRun after = RunDetached(t.path(), {"-b"});
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_EQ(t.Read("pics/002/shot001.bmp"), "picture 2");
}

TEST(TwoRuns, ARunKilledHoldsTheFolderNoLonger) {
  TempFolder t;
  t.File("shot001.bmp", "picture 1");
  t.Folder("pics/001");
  EmulatedTerminal first(OptionsFor(t.path()));
  ASSERT_TRUE(first.WaitForText(19, kSummaryPrompt));
  first.Kill();
  EXPECT_NE(first.WaitForExit(), 0);
  t.File("shot001.bmp", "picture 2");
  DetachedRun after = RunDetached(t.path(), {"-b"});
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_EQ(t.Read("pics/002/shot001.bmp"), "picture 2");
}

// Where names can only be reserved (a share with no rename that refuses a target and no hard
// links, whose lock does not reach other mounts), one run at a time reserves them. A run that
// finds another's hold ends on "Permission denied" before it reserves anything. A hold left by
// a run that ended is taken over.
TEST(TwoRuns, ReservationsAreHeldByOneRunAtATime) {
  SKIP_WITHOUT_STRACE();
  pid_t alive = fork();
  if (alive == 0) {
    pause();
    _exit(0);
  }
  struct Reaped {
    pid_t pid;
    ~Reaped() {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } reaped{alive};
  struct Case {
    const char* what;
    pid_t holder;
    bool refused;
  } cases[] = {
      {"held by a run at work", alive, true},
      {"left by a run that ended", 999999999, false},
  };
  for (const Case& c : cases) {
    TempFolder t;
    t.File("shot001.bmp", "picture 1");
    t.Folder("pics/001");
    // The holder's name, as a run names itself there: ".drospikr-move-HOST-PID".
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    std::string named;
    for (const char* h = host; *h; ++h)
      named += std::isalnum(static_cast<unsigned char>(*h)) || *h == '.' || *h == '_' ? *h : '_';
    t.File("pics/.drospikr-held/.drospikr-move-" + named + "-" + std::to_string(c.holder), "");
    TempFolder logs;
    SessionOptions options = OptionsFor(t.path());
    options.arguments = {"-b"};
    options.stderrFile = logs / "err";
    RunUnderStrace(options, {"inject=renameat2:error=EINVAL", "inject=linkat:error=EPERM"});
    EmulatedTerminal s(options);
    EXPECT_EQ(s.WaitForExit(60000), c.refused ? 1 : 0) << c.what;
    EXPECT_EQ(logs.Read("err").find("error 70 (Permission denied)") != std::string::npos, c.refused)
        << c.what << ": " << logs.Read("err");
    EXPECT_EQ(t.Exists("shot001.bmp"), c.refused) << c.what;
    EXPECT_EQ(t.Exists("pics/001/shot001.bmp"), !c.refused) << c.what;
    // A hold the run took is given up at its end; another's stays.
    EXPECT_EQ(t.Exists("pics/.drospikr-held"), c.refused) << c.what;
  }
}

}  // namespace
}  // namespace drospikr::e2e
