// The batch and dry runs as scripts and cron use them: a plan that foresees what the real run
// will be refused, output that cannot be written, signals up to the end line, names from
// outside shown safely, and a log that is one file with standard error.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "e2e/detached.h"
#include "e2e/emulated_terminal.h"
#include "e2e/shell_run.h"
#include "e2e/texts.h"
#include "temp_folder.h"

namespace drospikr::e2e {
namespace {

namespace fs = std::filesystem;

// Owns the fixtures when the tests run as root, and must stay the number in the setpriv command
// below. With a different one, the run would not own its game folder and would be refused for that
// instead of for the row's own reason.
constexpr uid_t kNobody = 65534;

// `in` is put straight before the name, so it is either empty or ends in a slash. Both ends count:
// 1 to 3 makes three files, each with contents of its own.
void Shots(const TempFolder& t, const std::string& in, int from, int to) {
  for (int i = from; i <= to; ++i) t.File(in + ShotName(i), "picture " + std::to_string(i));
}

// A run's end line as the batch says it, from a plan's: the plan's tense made past.
std::string Done(std::string text) {
  // Makes "0 files would be moved; shot001.bmp and 1 more would not be moved:" into "0 files
  // moved; shot001.bmp and 1 more were not moved:".
  for (auto [planned, done] : {std::pair<std::string, std::string>{" would be moved", " moved"},
                               {" would not be moved", " were not moved"},
                               {"the run would end", "the run ended"}}) {
    // Searches from the start after each replacement. This ends because no replacement contains
    // the text it stands for; a new pair has to keep to that.
    for (size_t at; (at = text.find(planned)) != std::string::npos;) {
      text.replace(at, planned.size(), done);
    }
  }
  return text;
}

struct Refusal {
  const char* name;
  // Makes the fixture in `game` (a folder of `t`); false when it cannot be made here.
  std::function<bool(const TempFolder& t, const std::string& game)> make;
  // Root passes over mode bits, so a row that relies on chmod would not be refused if it ran as
  // root.
  bool asUser;  // run as a user without root's rights over the folders
  // The plan's wording. What the real run should say is derived from it with Done, so a row gives
  // the text once.
  const char* endLine;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of the
// bytes of the struct.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

// Fits fixtures of exactly two shots: the first is named and the second is the "1 more".
const char kMoveRefused[] =
    "0 files would be moved; shot001.bmp and 1 more would not be moved:\n"
    "  the run would end on error 75 (Path/File access error) while filing shot001.bmp\n";

// Each `make` gets `g` with its closing slash. The chmod comes last, since once a folder has lost
// its write bit an ordinary user can put nothing more into it.
const Refusal kRefusals[] = {
    {"a sub-folder it may not write (mode 555)",
     [](const TempFolder& t, const std::string& g) {
       Shots(t, g, 1, 2);
       t.Folder(g + "pics/001");
       return chmod((t / (g + "pics/001")).c_str(), 0555) == 0;
     },
     true, kMoveRefused},
    {"a sub-folder it may only search (mode 111)",
     [](const TempFolder& t, const std::string& g) {
       Shots(t, g, 1, 2);
       t.Folder(g + "pics/001");
       return chmod((t / (g + "pics/001")).c_str(), 0111) == 0;
     },
     true, kMoveRefused},
    {"a pics it may not write, the sub-folder to make",
     [](const TempFolder& t, const std::string& g) {
       Shots(t, g, 1, 2);
       t.Folder(g + "pics");
       return chmod((t / (g + "pics")).c_str(), 0555) == 0;
     },
     true, kMoveRefused},
    {"a game folder it may not write",
     [](const TempFolder& t, const std::string& g) {
       Shots(t, g, 1, 2);
       t.Folder(g + "pics/001");
       // A rename also needs write permission on the folder the file leaves, so this is refused
       // although pics/001 itself can be written.
       return chmod((t / g).c_str(), 0555) == 0;
     },
     true, kMoveRefused},
    {"pics on another file system",
     [](const TempFolder& t, const std::string& g) {
       Shots(t, g, 1, 2);
       std::string elsewhere = "/dev/shm/drospikr-test-" + std::to_string(getpid());
       // Both passes of the test use this same path, so what the plan's pass left is cleared
       // before the real run's fixture is made.
       fs::remove_all(elsewhere);
       fs::create_directories(elsewhere + "/pics/001");
       fs::create_directory_symlink(elsewhere + "/pics", t / (g + "pics"));
       struct stat a, b;
       // If the temporary folder is on the same file system as /dev/shm, no rename would cross
       // disks; the row then returns false and is skipped.
       return stat((t / g).c_str(), &a) == 0 && stat(elsewhere.c_str(), &b) == 0 &&
              a.st_dev != b.st_dev;
     },
     false,
     "0 files would be moved; shot001.bmp and 1 more would not be moved:\n"
     "  the run would end on error 74 (Rename across disks) while filing shot001.bmp\n"},
    {"pics on a read-only mount",
     [](const TempFolder& t, const std::string& g) {
       Shots(t, g, 1, 2);
       t.Folder(g + "pics");
       std::string pics = t / (g + "pics");
       // Takes two calls because Linux ignores the read-only flag while it makes a bind mount;
       // only the remount applies it. Mounting needs root, and a read-only mount refuses root too,
       // so the row does not change user.
       return geteuid() == 0 && mount(pics.c_str(), pics.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
              mount(nullptr, pics.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
     },
     false,
     "0 files would be moved; shot001.bmp and 1 more would not be moved:\n"
     "  the run would end on error 70 (Permission denied) while filing shot001.bmp\n"},
};

class ForeseenRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(ForeseenRefusal, ThePlanEndsAsTheRealRunThatFollowsIt) {
  const Refusal& r = GetParam();
  std::string as;
  // Started by an ordinary user, the tests need no prefix: the mode bits already apply.
  if (r.asUser && geteuid() == 0) as = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  // Twice: one plan, and one real run on the same fixture.
  std::vector<std::string> trees[2];
  ShellRun runs[2];
  for (int real = 0; real < 2; ++real) {
    TempFolder t;
    // Lets the other user pass through the temporary folder to reach the game folder.
    if (!as.empty()) chmod(t.path().c_str(), 0755);
    t.Folder("game");
    if (!as.empty()) {
      for (const auto& e : fs::recursive_directory_iterator(t.path())) {
        if (lchown(e.path().c_str(), kNobody, kNobody) != 0) FAIL() << e.path();
      }
      if (chown(t.path().c_str(), kNobody, kNobody) != 0) FAIL();
    }
    if (!r.make(t, "game/")) GTEST_SKIP() << "skipped: " << r.name << " cannot be made here";
    if (!as.empty()) {
      // What `make` has just added still belongs to root. It is handed over too, so that the
      // refusal comes from the row's mode and not from the owner. lchown changes a link itself,
      // not its target.
      for (const auto& e : fs::recursive_directory_iterator(t.path())) {
        if (lchown(e.path().c_str(), kNobody, kNobody) != 0) FAIL() << e.path();
      }
    }
    std::vector<std::string> before = t.Tree();
    runs[real] = RunShell(t / "game", as + "\"$DROSPIKR\" " + (real ? "-b" : "-n"));
    trees[real] = t.Tree();
    if (!real) {
      EXPECT_EQ(trees[0], before) << "the plan touched nothing";
    }
    std::string pics = t / "game/pics";
    // A mount point cannot be removed, so the mount goes before the fixture does. Rows without a
    // mount make this call fail, and the result is ignored.
    umount2(pics.c_str(), MNT_DETACH);
    std::error_code ignored;
    fs::permissions(t / "game", fs::perms::owner_all, fs::perm_options::add, ignored);
    // The iterator enters a folder only when it advances, after the body has given the owner's
    // rights back, so folders of mode 111 can be listed by then.
    for (const auto& e : fs::recursive_directory_iterator(t.path(), ignored)) {
      fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all("/dev/shm/drospikr-test-" + std::to_string(getpid()));
  EXPECT_EQ(runs[0].status, 1) << runs[0].err;
  EXPECT_EQ(runs[0].out, r.endLine);
  EXPECT_EQ(runs[0].err, "");
  EXPECT_EQ(runs[1].status, 1);
  EXPECT_EQ(runs[1].out, Done(r.endLine));
  // The real run says its end on both streams, with the program's name in front on standard error;
  // the plan says it on standard output alone.
  EXPECT_EQ(runs[1].err, "drospikr: " + Done(r.endLine));
  EXPECT_EQ(trees[1], trees[0]) << "the real run moved nothing either";
}

INSTANTIATE_TEST_SUITE_P(Table, ForeseenRefusal, testing::ValuesIn(kRefusals));

TEST(UnattendedOutput, OutputThatCannotBeWrittenEndsTheRunWithALineOnStandardError) {
  // /dev/full can be opened but fails every write with ENOSPC, while >&- leaves the program no
  // descriptor 1 at all, hence EBADF.
  struct {
    const char* name;
    const char* redirect;
    const char* why;
  } cases[] = {
      {"a full disk", ">/dev/full", "No space left on device"},
      {"a closed output", ">&-", "Bad file descriptor"},
  };
  for (const auto& c : cases) {
    TempFolder t;
    Shots(t, "", 1, 3);
    t.Folder("pics/001");
    ShellRun run = RunShell(t.path(), std::string("\"$DROSPIKR\" -b ") + c.redirect);
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_EQ(run.err,
              std::string("drospikr: standard output failed: ") + c.why + "; 1 file moved\n")
        << c.name;
    // The one move its line failed for is made; no further file moves.
    EXPECT_TRUE(t.Exists("pics/001/shot001.bmp")) << c.name;
    EXPECT_TRUE(t.Exists("shot002.bmp")) << c.name;
    EXPECT_TRUE(t.Exists("shot003.bmp")) << c.name;

    TempFolder p;
    Shots(p, "", 1, 3);
    p.Folder("pics/001");
    ShellRun plan = RunShell(p.path(), std::string("\"$DROSPIKR\" -n ") + c.redirect);
    EXPECT_EQ(plan.status, 1) << c.name;
    EXPECT_EQ(plan.err,
              std::string("drospikr: standard output failed: ") + c.why + "; nothing was moved\n")
        << c.name;
  }
}

TEST(UnattendedOutput, AWriteThatTakesNothingEndsTheRunAndLoopsNowhere) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "skipped: needs strace";
  // The sanitizers' runtime makes writes of its own before the program's first.
  if (kSanitized) GTEST_SKIP() << "skipped: the first write is the sanitizers' own";
  // Only the first write is faked. A run that just tried again would go on to move shot002.bmp,
  // which the last check would catch. strace's own log goes to /dev/null, to keep it out of the
  // compared standard error.
  TempFolder t;
  Shots(t, "", 1, 3);
  t.Folder("pics/001");
  // Standard output's first write takes nothing, and says no error.
  ShellRun run = RunShell(t.path(),
                          "strace -o /dev/null -e inject=write:retval=0:when=1 "
                          "\"$DROSPIKR\" -b");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "drospikr: standard output failed: it took nothing; 1 file moved\n");
  EXPECT_TRUE(t.Exists("shot002.bmp"));
}

TEST(UnattendedOutput, AReaderThatGoesAwayEndsTheBatchAndEveryMoveWasTold) {
  TempFolder t;
  Shots(t, "", 1, 999);
  t.Folder("pics/001");
  // The status is saved inside the braces because a pipeline's own status is that of its last
  // command, here head.
  ShellRun run = RunShell(t.path(), "{ \"$DROSPIKR\" -b; echo $? >status; } | head -1");
  EXPECT_EQ(Slurp(t / "status"), "1\n");
  int moved = 0;
  for (int i = 1; i <= 999; ++i) moved += t.Exists("pics/001/" + ShotName(i));
  EXPECT_LT(moved, 999);
  // The count in the message must equal the files found in pics/001, so a move made but not
  // counted fails here.
  EXPECT_EQ(run.err, "drospikr: standard output failed: Broken pipe; " + std::to_string(moved) +
                         " files moved\n");
  EXPECT_EQ(run.out, "shot001.bmp -> pics/001/shot001.bmp\n");
}

TEST(UnattendedOutput, AnErrorEndInALogThatIsStandardErrorTooIsSaidOnce) {
  TempFolder t;
  // No pics folder is made, which is what brings on error 76.
  Shots(t, "", 1, 1);
  ShellRun run = RunShell(t.path(), "\"$DROSPIKR\" -b >>log 2>&1");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Slurp(t / "log"),
            "drospikr: 0 files moved; shot001.bmp was not moved:\n"
            "  the run ended on error 76 (Path not found) while filing shot001.bmp\n");
}

TEST(UnattendedSignals, ASignalAtTheEndStillGetsItsEndLine) {
  // The signal comes as the last move's line is read: around the end of the run, where what
  // stayed is looked for and the end line written. Wherever it lands, the run says how it
  // ended, and its status agrees.
  for (int round = 0; round < 20; ++round) {
    TempFolder t;
    Shots(t, "", 1, 5);
    t.Folder("pics/001");
    Detached d(t.path(), {"-b"});
    ASSERT_TRUE(d.ReadUntil("shot005.bmp -> pics/001/shot005.bmp\n", 30000));
    // Even rounds send SIGINT, odd ones SIGTERM.
    kill(d.pid(), round % 2 ? SIGTERM : SIGINT);
    DetachedRun run = d.Finish();
    // Has to be an ASSERT: lines[5] is read below.
    ASSERT_EQ(run.lines.size(), 6u) << run.out;  // five moves and the end line
    // Status 0 means the signal came too late to stop the run, so the ordinary end line is due.
    // Otherwise the status is 128 plus the signal: 130 for SIGINT, 143 for SIGTERM.
    if (run.status == 0) {
      EXPECT_EQ(run.lines[5], "5 files moved; shot006.bmp is missing");
    } else {
      int signal = round % 2 ? SIGTERM : SIGINT;
      EXPECT_EQ(run.status, 128 + signal);
      EXPECT_EQ(run.lines[5], "5 files moved; stopped by signal " + std::to_string(signal));
    }
  }
}

TEST(UnattendedNames, AFolderOperandFromOutsideIsShownSafely) {
  TempFolder t;
  // printf turns the escapes into a real ESC byte and newline. The newline stands mid-name because
  // command substitution strips trailing ones. The message must show both as $'...' pieces, as a
  // shell would quote them.
  ShellRun run = RunShell(t.path(), "\"$DROSPIKR\" -b \"$(printf 'no\\033[2J\\nwhere')\"");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "drospikr: cannot open the folder 'no'$'\\033''[2J'$'\\n''where': No such file or "
            "directory\n");
  ShellRun second = RunShell(t.path(), "\"$DROSPIKR\" -n . \"$(printf 'x\\007')\"");
  EXPECT_EQ(second.status, 2);
  EXPECT_EQ(second.err,
            "drospikr: one folder at most ('x'$'\\a' is a second one) (see drospikr --help)\n");
}

}  // namespace
}  // namespace drospikr::e2e
