// The file systems a game folder lives on: small images mounted here (ext4, xfs, btrfs, NTFS
// through ntfs-3g, FAT through fusefat), a tmpfs and an overlay. In each the runs that move,
// create and walk, with names in upper case, a destination name that is a folder, and a run
// killed in the middle, end as they do anywhere. A file system that cannot be mounted on this
// machine is skipped by name. Needs root.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <sstream>
#include <string>

#include "e2e/detached.h"
#include "e2e/emulated_terminal.h"
#include "e2e/stopped_move.h"
#include "e2e/texts.h"
#include "temp_folder.h"

namespace drospikr::e2e {
namespace {

namespace fs = std::filesystem;

struct FileSystem {
  const char* name;
  const char* tool;   // must be on PATH
  const char* mount;  // a shell command: IMG the image, DIR the mount point, TOP a scratch folder
  // What takes it down again, as `mount` is written; else umount or fusermount.
  const char* unmount = nullptr;
  bool hardLinks = true;
  // Whether a name can be reserved there: not where a create may make its file over another's
  // (smbnetfs), where a move is one rename onto a name found free.
  bool reserves = true;
};

#define SHARE_SERVER "bash " DROSPIKR_SHARE_SERVER

const FileSystem kFileSystems[] = {
    {"ext4", "mkfs.ext4", "truncate -s 64M IMG && mkfs.ext4 -q IMG && mount -o loop IMG DIR"},
    {"xfs", "mkfs.xfs", "truncate -s 320M IMG && mkfs.xfs -q IMG && mount -o loop IMG DIR"},
    {"btrfs", "mkfs.btrfs", "truncate -s 160M IMG && mkfs.btrfs -q IMG && mount -o loop IMG DIR"},
    {"ntfs", "ntfs-3g", "truncate -s 64M IMG && mkntfs -q -F -f IMG && ntfs-3g IMG DIR"},
    {"fat", "fusefat", "truncate -s 64M IMG && mkfs.vfat IMG && fusefat -o rw+ IMG DIR", nullptr,
     false},
    {"tmpfs", "mount", "mount -t tmpfs none DIR"},
    {"overlay", "mount",
     "mkdir TOP/lower TOP/upper TOP/work && mount -t overlay overlay "
     "-o lowerdir=TOP/lower,upperdir=TOP/upper,workdir=TOP/work DIR"},
    // Network shares, served here on a private port: SFTP by sshd through sshfs, SMB by smbd
    // through smbnetfs. Both number files by their path.
    {"sftp", "sshfs", SHARE_SERVER " start sftp TOP DIR", SHARE_SERVER " stop TOP DIR"},
    {"smb", "smbnetfs", SHARE_SERVER " start smb TOP DIR", SHARE_SERVER " stop TOP DIR", false,
     false},
};
const FileSystem* const kShares = kFileSystems + std::size(kFileSystems) - 2;

void PrintTo(const FileSystem& f, std::ostream* out) { *out << f.name; }

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// A file system mounted for one test, and the scratch folder its image lives in.
class Mounted {
 public:
  explicit Mounted(const FileSystem& f) {
    dir_ = scratch_ / "mnt";
    fs::create_directories(dir_);
    mounted_ = std::system(("(" + Filled(f.mount) + ") >/dev/null 2>&1").c_str()) == 0;
    if (f.unmount) unmount_ = Filled(f.unmount);
  }
  ~Mounted() {
    if (!unmount_.empty()) {
      std::system(("(" + unmount_ + ") >/dev/null 2>&1").c_str());
      return;
    }
    if (!mounted_) return;
    std::string dir = dir_;
    if (std::system(("umount " + dir + " 2>/dev/null || fusermount -u " + dir).c_str()) != 0) {
      std::system(("umount -l " + dir).c_str());
    }
  }
  bool mounted() const { return mounted_; }
  const std::string& dir() const { return dir_; }
  // What a share's server serves, as the server sees it: the truth that a client's caches of
  // names and attributes may lag behind.
  std::string Served(const std::string& path) const {
    return scratch_ / ("share" + path.substr(dir_.size()));
  }
  // Runs a command written as `mount` is, with DIR2 a second mount point; true when it
  // succeeded.
  bool Do(const std::string& command) const {
    std::string filled = Replace(Filled(command.c_str()), "DIR2", dir_ + "2");
    return std::system(("(" + filled + ") >/dev/null 2>&1").c_str()) == 0;
  }

 private:
  std::string Filled(const char* command) const {
    return Replace(Replace(Replace(command, "IMG", scratch_ / "image"), "DIR", dir_), "TOP",
                   scratch_.path());
  }
  TempFolder scratch_;
  std::string dir_;
  std::string unmount_;
  bool mounted_ = false;
};

// Temporary folders made inside `dir` while it lives.
class TemporaryFoldersIn {
 public:
  explicit TemporaryFoldersIn(const std::string& dir) {
    if (const char* before = getenv("TMPDIR")) before_ = before, had_ = true;
    setenv("TMPDIR", dir.c_str(), 1);
  }
  ~TemporaryFoldersIn() {
    if (had_) {
      setenv("TMPDIR", before_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

 private:
  std::string before_;
  bool had_ = false;
};

// The files below `folder` of the game folder, by their names in lower case.
std::vector<std::string> FilesIn(const TempFolder& t, const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(t / folder, error)) {
    std::string name = entry.path().filename().string();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    names.push_back(name + (entry.is_directory() ? "/" : ""));
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct Scenario {
  const char* what;
  std::function<void(const TempFolder&)> fixture;
  int status;
  const char* summary;  // row 16, or nullptr for a fatal report
  std::vector<std::pair<std::string, std::vector<std::string>>> folders;  // what each holds
};

const Scenario kScenarios[] = {
    {"moves into an empty sub-folder",
     [](const TempFolder& t) {
       for (int i = 1; i <= 5; ++i) t.File(ShotName(i));
       t.Folder("pics/001");
     },
     0,
     "Moved 5 files.",
     {{"pics/001", {"shot001.bmp", "shot002.bmp", "shot003.bmp", "shot004.bmp", "shot005.bmp"}},
      {"", {"pics/"}}}},
    {"creates the sub-folder",
     [](const TempFolder& t) {
       for (int i = 1; i <= 2; ++i) t.File(ShotName(i));
       t.Folder("pics");
     },
     0,
     "Moved 2 files.",
     {{"pics", {"001/"}}, {"pics/001", {"shot001.bmp", "shot002.bmp"}}}},
    {"walks past occupied sub-folders",
     [](const TempFolder& t) {
       t.File(ShotName(1));
       t.File("pics/001/shot001.bmp");
       t.File("pics/002/shot001.bmp");
     },
     0,
     "Moved 1 files.",
     {{"pics", {"001/", "002/", "003/"}}, {"pics/003", {"shot001.bmp"}}}},
    {"names in upper case",
     [](const TempFolder& t) {
       t.File("SHOT001.BMP");
       t.File("SHOT002.BMP");
       t.Folder("PICS/001");
     },
     0,
     "Moved 2 files.",
     {{"PICS/001", {"shot001.bmp", "shot002.bmp"}}}},
    {"a destination name that is a folder",
     [](const TempFolder& t) {
       t.File(ShotName(1));
       t.Folder("pics/001/shot001.bmp");
     },
     1,
     nullptr,
     {{"", {"pics/", "shot001.bmp"}}}},
};

// Why a test cannot mount `f` here, or "" when it can try.
std::string WhyItCannotBeTried(const FileSystem& f) {
  if (geteuid() != 0) return "mounting needs root";
  if (std::system((std::string("command -v ") + f.tool + " >/dev/null 2>&1").c_str()) != 0) {
    return std::string(f.tool) + " is not installed";
  }
  return "";
}

class FileSystems : public ::testing::TestWithParam<FileSystem> {};

TEST_P(FileSystems, EveryScenarioEndsAsAnywhereAndAKillLosesNothing) {
  const FileSystem& f = GetParam();
  if (std::string why = WhyItCannotBeTried(f); !why.empty()) {
    GTEST_SKIP() << "skipped: " << f.name << ": " << why;
  }
  Mounted m(f);
  if (!m.mounted()) GTEST_SKIP() << "skipped: " << f.name << ": cannot be mounted here";
  TemporaryFoldersIn inside(m.dir());

  for (const Scenario& c : kScenarios) {
    TempFolder t;
    c.fixture(t);
    EmulatedTerminal s(OptionsFor(t.path()));
    ASSERT_TRUE(s.WaitUntil([&] {
      return AnyRowHas(s, kSummaryPrompt) || AnyRowHas(s, kFinalPrompt);
    })) << f.name
        << ": " << c.what << ": " << Trimmed(s.Row(1));
    if (c.summary) {
      EXPECT_EQ(Trimmed(s.Row(16)), c.summary) << f.name << ": " << c.what;
    }
    s.Send("x");
    EXPECT_EQ(s.WaitForExit(), c.status) << f.name << ": " << c.what;
    for (const auto& [folder, names] : c.folders) {
      EXPECT_EQ(FilesIn(t, folder), names) << f.name << ": " << c.what << ": " << folder;
    }
  }

  // A move stopped half way on each of the slower ways, then settled by the next run. Where
  // the file system keeps no hard links, the way by a link cannot be stopped there; where no
  // name can be reserved, the way by a reservation.
  if (!kSanitized && std::system("strace -V >/dev/null 2>&1") == 0) {
    for (const StoppedMove& move : kStoppedMoves) {
      if (move.byLink() ? !f.hardLinks : !f.reserves) continue;
      ExpectAStoppedMoveFinishedByTheNextRun(move, f.name);
    }
  } else {
    std::printf("skipped: %s: a stopped move needs strace\n", f.name);
  }

  // Killed in the middle of a batch, then run again: every screenshot is there once.
  TempFolder t;
  const int kShots = 300;
  for (int i = 1; i <= kShots; ++i) t.File(ShotName(i), "picture " + std::to_string(i));
  t.Folder("pics/001");
  auto start = [&] {
    pid_t pid = fork();
    if (pid == 0) {
      setsid();  // no terminal: nothing waits for a key
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      if (chdir(t.path().c_str()) != 0) _exit(126);
      execl(ProgramPath(), "drospikr", static_cast<char*>(nullptr));
      _exit(127);
    }
    return pid;
  };
  pid_t pid = start();
  std::string mark = t / "pics/001/shot100.bmp";
  for (int waited = 0; access(mark.c_str(), F_OK) != 0 && waited < 20000; ++waited) usleep(500);
  kill(pid, SIGKILL);
  int status;
  waitpid(pid, &status, 0);
  // Each screenshot once, with its content; a kill between a reservation and its rename may
  // leave one empty file under the name in the sub-folder, the screenshot still in place.
  int reservations = 0;
  for (int i = 1; i <= kShots; ++i) {
    std::string content = "picture " + std::to_string(i);
    bool here = t.Exists(ShotName(i)), there = t.Exists("pics/001/" + ShotName(i));
    if (here && there && t.Read("pics/001/" + ShotName(i)).empty()) {
      ++reservations;
      there = false;
    }
    // A move by a hard link killed before the old name went: one file under two names (which
    // a share that numbers files by path shows as two files with the same bytes).
    if (here && there && t.Read(ShotName(i)) == t.Read("pics/001/" + ShotName(i))) there = false;
    EXPECT_NE(here, there) << f.name << ": " << ShotName(i);
    EXPECT_EQ(t.Read(here ? ShotName(i) : "pics/001/" + ShotName(i)), content) << f.name;
  }
  EXPECT_LE(reservations, 1) << f.name;

  // The run after it settles what the kill left: each screenshot under one name, no empty
  // file, no record, and nothing else of the program's.
  pid = start();
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status)) << f.name;
  std::vector<std::string> left;
  for (int i = 1; i <= kShots; ++i) {
    bool here = t.Exists(ShotName(i)), there = t.Exists("pics/001/" + ShotName(i));
    EXPECT_NE(here, there) << f.name << ": " << ShotName(i) << " after the next run";
    std::string content = "picture " + std::to_string(i);
    EXPECT_EQ(t.Read(here ? ShotName(i) : "pics/001/" + ShotName(i)), content) << f.name;
  }
  for (const std::string& entry : t.Tree()) {
    EXPECT_EQ(entry.find(".drospikr"), std::string::npos) << f.name << ": " << entry;
  }
}

// Where each look-up of a name goes to a daemon or a server (FUSE: FAT, NTFS and the shares
// here), a name that is free is asked once before the move takes it, a reservation is made with
// no open and close of its own, and where no name can be reserved the move is one rename: each
// call there is one round trip or more.
TEST_P(FileSystems, AFreeNameIsAskedOnceBeforeTheMoveTakesItWhereALookUpIsARoundTrip) {
  const FileSystem& f = GetParam();
  if (std::string why = WhyItCannotBeTried(f); !why.empty()) {
    GTEST_SKIP() << "skipped: " << f.name << ": " << why;
  }
  if (!DROSPIKR_LINUX_CALLS) {
    GTEST_SKIP() << "skipped: " << f.name << ": the portable build cannot tell a file system";
  }
  SKIP_WITHOUT_STRACE();
  if (kSanitized) GTEST_SKIP() << "skipped: " << f.name << ": strace under the sanitizers";
  Mounted m(f);
  if (!m.mounted()) GTEST_SKIP() << "skipped: " << f.name << ": cannot be mounted here";
  struct statfs on;
  ASSERT_EQ(statfs(m.dir().c_str(), &on), 0);
  if (static_cast<unsigned long>(on.f_type) != FUSE_SUPER_MAGIC) {
    GTEST_SKIP() << "skipped: " << f.name << ": a look-up there is no round trip";
  }
  TemporaryFoldersIn inside(m.dir());
  TempFolder t;
  TempFolder logs;
  for (int i = 1; i <= 3; ++i) t.File(ShotName(i), "picture " + std::to_string(i));
  t.Folder("pics/001");
  SessionOptions options = OptionsFor(t.path());
  std::string trace = logs / "trace";
  RunUnderStrace(options, {"trace=%file"}, trace);
  EmulatedTerminal s(options);
  ASSERT_TRUE(s.WaitForText(19, kSummaryPrompt)) << f.name << ": " << Trimmed(s.Row(1));
  EXPECT_EQ(Trimmed(s.Row(16)), "Moved 3 files.") << f.name;
  s.Send("x");
  EXPECT_EQ(s.WaitForExit(), 0) << f.name;
  // The second screenshot's move: the first one learns what the file system refuses. The
  // screenshot itself, found where it is, is opened with no look before.
  std::vector<std::string> asked;
  std::string taken, screenshot;
  std::istringstream lines(logs.Read("trace"));
  for (std::string line; std::getline(lines, line);) {
    if (screenshot.empty() && line.find(", \"shot002.bmp\"") != std::string::npos) {
      screenshot = line;
    }
    if (line.find("\"pics/001/shot002.bmp\"") == std::string::npos) continue;
    bool look =
        line.find("newfstatat(") != std::string::npos ||
        line.find("faccessat") != std::string::npos ||
        (line.find("openat(") != std::string::npos && line.find("O_CREAT") == std::string::npos);
    if (!look) {
      taken = line;
      break;
    }
    asked.push_back(line);
  }
  ASSERT_FALSE(taken.empty()) << f.name << ": the move of shot002.bmp is not in the trace";
  EXPECT_NE(screenshot.find("openat("), std::string::npos) << f.name << ": " << screenshot;
  // The probe's look; where no name can be reserved, the move's own look too, as its rename
  // would replace what it finds.
  const size_t looks = f.reserves ? 1 : 2;
  ASSERT_LE(asked.size(), looks) << f.name << ": " << asked[0] << "\n" << asked[1];
  for (const std::string& look : asked) {
    EXPECT_NE(look.find("AT_SYMLINK_NOFOLLOW) = -1 ENOENT"), std::string::npos) << look;
  }
  EXPECT_EQ(taken.find("O_CREAT"), std::string::npos) << f.name << ": " << taken;
  if (!f.reserves) {
    // The call, after the process number strace puts before it.
    EXPECT_EQ(taken.find("renameat("), taken.find_first_not_of("0123456789 "))
        << f.name << ": " << taken;
  }
  EXPECT_EQ(t.Read("pics/001/" + ShotName(2)), "picture 2") << f.name;
}

TEST(PortableBuild, MakesNoneOfTheLinuxOnlyCalls) {
  if (DROSPIKR_LINUX_CALLS) GTEST_SKIP() << "skipped: this build uses the Linux calls";
  SKIP_WITHOUT_STRACE();
  // Moves, a sub-folder made, names in another case, a walk: every path of the files.
  TempFolder t, logs;
  t.File("SHOT001.BMP");
  t.File(ShotName(2));
  t.File("PICS/001/shot002.bmp");
  SessionOptions options = OptionsFor(t.path());
  std::string trace = logs / "trace";
  RunUnderStrace(options, {}, trace);
  EmulatedTerminal s(options);
  ASSERT_TRUE(s.WaitForText(19, kSummaryPrompt)) << Trimmed(s.Row(1));
  EXPECT_EQ(Trimmed(s.Row(16)), "Moved 2 files.");
  s.Send("x");
  EXPECT_EQ(s.WaitForExit(), 0);
  std::string calls = logs.Read("trace");
  ASSERT_NE(calls.find("execve("), std::string::npos);
  for (const char* linux_only : {"renameat2(", "inotify_", "O_PATH", "close_range("}) {
    EXPECT_EQ(calls.find(linux_only), std::string::npos) << linux_only;
  }
  // getdents64 and pipe2 without flags are how the C library makes readdir and pipe here.
  std::istringstream lines(calls);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("pipe2(") != std::string::npos) {
      EXPECT_NE(line.find("], 0)"), std::string::npos) << line;
    }
  }
  EXPECT_TRUE(t.Exists("PICS/001/SHOT001.BMP"));
  EXPECT_TRUE(t.Exists("PICS/002/shot002.bmp"));
}

// Where every screenshot is in the folder `root`: each must be under one name alone, with its
// bytes, and nothing else of the program's may be left (no empty file, no record).
void ExpectEachScreenshotOnce(const std::string& root, int shots, const std::string& when) {
  std::map<std::string, std::vector<std::string>> where;  // contents, and the names holding them
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (!item.is_regular_file()) continue;
    std::string entry = item.path().lexically_relative(root).string();
    // FUSE's own: a file removed while it was open keeps a hidden name until it is closed,
    // which a connection lost in between leaves on the server (the screenshot held open as it
    // moved, whose other name holds it too).
    if (item.path().filename().string().rfind(".fuse_hidden", 0) == 0) continue;
    EXPECT_EQ(entry.find(".drospikr"), std::string::npos) << when << ": " << entry;
    std::ifstream in(item.path(), std::ios::binary);
    std::string content(std::istreambuf_iterator<char>(in), {});
    EXPECT_FALSE(content.empty()) << when << ": " << entry << " is empty";
    where[content].push_back(entry);
  }
  for (int i = 1; i <= shots; ++i) {
    const std::vector<std::string>& names = where["picture " + std::to_string(i)];
    ASSERT_EQ(names.size(), 1u) << when << ": " << ShotName(i);
    EXPECT_EQ(fs::path(names[0]).filename(), ShotName(i)) << when;
  }
}

class Shares : public ::testing::TestWithParam<FileSystem> {};

// The server stopped in the middle of a batch: the run ends with a code that says the device
// failed or went away, nothing is lost, and once the server is back the next run settles
// what the stopped move left.
TEST_P(Shares, AShareLostMidRunLosesNothingAndTheRunAfterItSettlesTheMove) {
  const FileSystem& f = GetParam();
  if (geteuid() != 0) GTEST_SKIP() << "skipped: " << f.name << ": mounting needs root";
  Mounted m(f);
  if (!m.mounted()) GTEST_SKIP() << "skipped: " << f.name << ": cannot be served and mounted here";
  TemporaryFoldersIn inside(m.dir());
  TempFolder t;
  const int kShots = 300;
  for (int i = 1; i <= kShots; ++i) t.File(ShotName(i), "picture " + std::to_string(i));
  t.Folder("pics/001");
  Detached run(t.path(), {"-b"});
  ASSERT_TRUE(run.ReadUntil("shot030.bmp -> pics/001/shot030.bmp\n", 60000)) << f.name;
  // Held still while the server goes, so that the batch cannot end first on a loaded machine.
  kill(run.pid(), SIGSTOP);
  bool halted = m.Do(SHARE_SERVER " halt TOP");
  kill(run.pid(), SIGCONT);
  ASSERT_TRUE(halted) << f.name;
  DetachedRun first = run.Finish();
  EXPECT_EQ(first.status, 1) << f.name;
  std::string said = first.out + first.err;
  // SFTP's mount ends with its connection (68 "Device unavailable"); smbnetfs answers every
  // call with EIO (57 "Device I/O error").
  EXPECT_TRUE(said.find("the run ended on error 68 (Device unavailable)") != std::string::npos ||
              said.find("the run ended on error 57 (Device I/O error)") != std::string::npos)
      << f.name << ": " << said;
  ASSERT_TRUE(m.Do(SHARE_SERVER " resume TOP DIR")) << f.name;
  EXPECT_EQ(RunDetached(t.path(), {"-b"}).status, 0) << f.name;
  ExpectEachScreenshotOnce(m.Served(t.path()), kShots,
                           f.name + std::string(": after the server came back"));
}

// Two runs at once on one folder from two mounts of the share, which share no lock: each move
// is still whole or undone, and nothing is lost or filed twice.
TEST_P(Shares, TwoRunsFromTwoMountsAtOnceLoseNothing) {
  const FileSystem& f = GetParam();
  if (geteuid() != 0) GTEST_SKIP() << "skipped: " << f.name << ": mounting needs root";
  Mounted m(f);
  if (!m.mounted()) GTEST_SKIP() << "skipped: " << f.name << ": cannot be served and mounted here";
  fs::create_directories(m.dir() + "2");
  ASSERT_TRUE(m.Do(SHARE_SERVER " again TOP DIR2")) << f.name;
  TemporaryFoldersIn inside(m.dir());
  for (int round = 1; round <= 3; ++round) {
    TempFolder t;
    const int kShots = 60;
    for (int i = 1; i <= kShots; ++i) t.File(ShotName(i), "picture " + std::to_string(i));
    t.Folder("pics/001");
    std::string other = m.dir() + "2" + t.path().substr(m.dir().size());
    Detached one(t.path(), {"-b"}), two(other, {"-b"});
    DetachedRun runs[3] = {one.Finish(), two.Finish()};
    EXPECT_TRUE(runs[0].status == 0 || runs[0].status == 1) << f.name << ": " << runs[0].status;
    EXPECT_TRUE(runs[1].status == 0 || runs[1].status == 1) << f.name << ": " << runs[1].status;
    // A run after both settles whatever one of them left half way.
    runs[2] = RunDetached(t.path(), {"-b"});
    std::string when = f.name + std::string(": round ") + std::to_string(round);
    ExpectEachScreenshotOnce(m.Served(t.path()), kShots, when);
    if (HasFailure()) {
      for (const DetachedRun& r : runs) {
        std::printf("%s: a run said:\n%s%s\n", when.c_str(), r.out.c_str(), r.err.c_str());
      }
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Served, Shares, ::testing::ValuesIn(kShares, kShares + 2),
                         [](const ::testing::TestParamInfo<FileSystem>& info) {
                           return std::string(info.param.name);
                         });

INSTANTIATE_TEST_SUITE_P(Mounted, FileSystems, ::testing::ValuesIn(kFileSystems),
                         [](const ::testing::TestParamInfo<FileSystem>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace drospikr::e2e
