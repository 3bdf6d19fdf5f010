#include "services/files/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <functional>
#include <memory>

#include "e2e/fixture.h"
#include "services/raised.h"
#include "test_support.h"

namespace drospikr {
namespace {

using e2e::TempFolder;

// Files takes the current folder at construction; afterwards the process's folder is put back
// at once, so every test also shows that nothing depends on it later.
std::unique_ptr<Files> FilesIn(const TempFolder& folder) {
  char before[PATH_MAX];
  EXPECT_NE(getcwd(before, sizeof before), nullptr);
  EXPECT_EQ(chdir(folder.path().c_str()), 0);
  auto files = std::make_unique<Files>();
  EXPECT_EQ(chdir(before), 0);
  return files;
}

// Fixture entries ending in "/" are folders, the others files.
void Build(const TempFolder& t, const std::vector<std::string>& entries) {
  for (const std::string& e : entries) {
    if (e.back() == '/') {
      t.Folder(e);
    } else {
      t.File(e, "data of " + e);
    }
  }
}

struct Case {
  const char* what;
  std::vector<std::string> fixture;
  std::function<void(Files&)> op;
  int code;
  std::vector<std::string> tree;  // empty: the same as the fixture's
};

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    TempFolder t;
    Build(t, c.fixture);
    std::vector<std::string> before = t.Tree();
    auto files = FilesIn(t);
    EXPECT_EQ(RaisedCode([&] { c.op(*files); }), c.code) << c.what;
    EXPECT_EQ(t.Tree(), c.tree.empty() ? before : c.tree) << c.what;
  }
}

auto Open(const char* name, int number = 1) {
  return [=](Files& f) {
    f.OpenForInput(name, number);
    f.CloseAll();
  };
}
auto Rename(const char* from, const char* to) {
  return [=](Files& f) { f.RenameFile(from, to); };
}
auto MakeDir(const char* name) {
  return [=](Files& f) { f.MakeDirectory(name); };
}

TEST(Files, ProbesTellMissingFilesFromMissingFolders) {
  RunCases({
      {"screenshot there", {"shot001.bmp"}, Open("shot001.bmp"), 0, {}},
      {"screenshot missing", {"pics/"}, Open("shot001.bmp"), 53, {}},
      {"destination missing in its folder", {"pics/001/"}, Open("pics\\001\\shot001.bmp"), 53, {}},
      {"sub-folder missing", {"pics/"}, Open("pics\\001\\shot001.bmp"), 76, {}},
      {"pics missing", {"shot001.bmp"}, Open("pics\\001\\shot001.bmp"), 76, {}},
      {"pics is a file", {"pics"}, Open("pics\\001\\shot001.bmp"), 76, {}},
      {"sub-folder is a file", {"pics/001"}, Open("pics\\001\\shot001.bmp"), 76, {}},
      {"destination is a folder",
       {"pics/001/shot001.bmp/"},
       Open("pics\\001\\shot001.bmp"),
       75,
       {}},
      {"screenshot is a folder", {"shot001.bmp/"}, Open("shot001.bmp"), 75, {}},
      {"wildcard, without asking the host", {"shot?.bmp"}, Open("shot?.bmp"), 64, {}},
      {"star wildcard", {"shot001.bmp"}, Open("shot*.bmp"), 64, {}},
      {"empty name", {}, Open(""), 52, {}},
      {"file number 0", {"shot001.bmp"}, Open("shot001.bmp", 0), 52, {}},
      {"file number 256", {"shot001.bmp"}, Open("shot001.bmp", 256), 52, {}},
      {"file number 255", {"shot001.bmp"}, Open("shot001.bmp", 255), 0, {}},
      {"bad name", {}, Open("a+b.bmp"), 64, {}},
      {"another drive", {}, Open("D:shot001.bmp"), 68, {}},
  });
}

TEST(Files, NamesMatchWithoutRegardToCase) {
  RunCases({
      {"SHOT001.BMP is shot001.bmp", {"SHOT001.BMP"}, Open("shot001.bmp"), 0, {}},
      {"PICS is pics", {"PICS/001/"}, Open("pics\\001\\shot001.bmp"), 53, {}},
      {"a case variant takes the destination name",
       {"pics/001/Shot001.bmp"},
       Open("pics\\001\\shot001.bmp"),
       0,
       {}},
      {"a file named in upper case from the program",
       {"pics/001/shot001.bmp"},
       Open("PICS\\001\\SHOT001.BMP"),
       0,
       {}},
  });
}

TEST(Files, RenamesMoveAndNeverReplace) {
  RunCases({
      {"move into its sub-folder",
       {"shot001.bmp", "pics/001/"},
       Rename("shot001.bmp", "pics\\001\\shot001.bmp"),
       0,
       {"pics/", "pics/001/", "pics/001/shot001.bmp"}},
      {"target exists",
       {"shot001.bmp", "pics/001/shot001.bmp"},
       Rename("shot001.bmp", "pics\\001\\shot001.bmp"),
       58,
       {}},
      {"target exists as a case variant",
       {"shot001.bmp", "pics/001/SHOT001.BMP"},
       Rename("shot001.bmp", "pics\\001\\shot001.bmp"),
       58,
       {}},
      {"target is a folder",
       {"shot001.bmp", "pics/001/shot001.bmp/"},
       Rename("shot001.bmp", "pics\\001\\shot001.bmp"),
       58,
       {}},
      {"no such file", {"pics/001/"}, Rename("shot001.bmp", "pics\\001\\shot001.bmp"), 53, {}},
      {"target folder missing",
       {"shot001.bmp", "pics/"},
       Rename("shot001.bmp", "pics\\001\\shot001.bmp"),
       76,
       {}},
      {"the moved file keeps its own spelling",
       {"SHOT001.BMP", "pics/001/"},
       Rename("shot001.bmp", "pics\\001\\shot001.bmp"),
       0,
       {"pics/", "pics/001/", "pics/001/SHOT001.BMP"}},
      {"into a folder spelled otherwise",
       {"shot001.bmp", "Pics/001/"},
       Rename("shot001.bmp", "pics\\001\\shot001.bmp"),
       0,
       {"Pics/", "Pics/001/", "Pics/001/shot001.bmp"}},
      {"wildcard in the new name",
       {"shot001.bmp", "pics/001/"},
       Rename("shot001.bmp", "pics\\001\\shot*.bmp"),
       64,
       {}},
      {"wildcard in the old name",
       {"shot001.bmp", "pics/001/"},
       Rename("shot?01.bmp", "pics\\001\\shot001.bmp"),
       64,
       {}},
      {"the old name is open",
       {"shot001.bmp", "pics/001/"},
       [](Files& f) {
         f.OpenForInput("shot001.bmp", 1);
         f.RenameFile("shot001.bmp", "pics\\001\\shot001.bmp");
       },
       55,
       {}},
  });
}

TEST(Files, MakeDirectoryCreatesOneFolder) {
  RunCases({
      {"sub-folder created", {"pics/"}, MakeDir("pics\\001"), 0, {"pics/", "pics/001/"}},
      {"created inside PICS, whatever its case",
       {"PICS/"},
       MakeDir("pics\\001"),
       0,
       {"PICS/", "PICS/001/"}},
      {"exists already", {"pics/001/"}, MakeDir("pics\\001"), 75, {}},
      {"a file of that name exists", {"pics/001"}, MakeDir("pics\\001"), 75, {}},
      {"pics missing", {}, MakeDir("pics\\001"), 76, {}},
      {"pics is a file", {"pics"}, MakeDir("pics\\001"), 76, {}},
  });
}

TEST(Files, ClosingWhatIsNotOpenDoesNothing) {
  RunCases({
      {"close 2, not open", {}, [](Files& f) { f.CloseFile(2); }, 0, {}},
      {"close all with nothing open", {}, [](Files& f) { f.CloseAll(); }, 0, {}},
      {"close twice",
       {"shot001.bmp"},
       [](Files& f) {
         f.OpenForInput("shot001.bmp", 1);
         f.CloseFile(1);
         f.CloseFile(1);
       },
       0,
       {}},
  });
}

TEST(Files, AbsoluteNamesAndTheStartFolderLaterRenamed) {
  TempFolder t;
  t.File("game/shot001.bmp");
  std::string game = t / "game";
  char before[PATH_MAX];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  ASSERT_EQ(chdir(game.c_str()), 0);
  Files files;
  ASSERT_EQ(chdir(before), 0);
  std::string absolute = game;
  for (char& c : absolute) c = c == '/' ? '\\' : c;
  EXPECT_EQ(RaisedCode([&] { files.OpenForInput(absolute + "\\SHOT001.BMP", 1); }), 0);
  files.CloseAll();
  // Relative names keep meaning the folder the program started in, even once it moved.
  ASSERT_EQ(rename(game.c_str(), (t / "moved").c_str()), 0);
  EXPECT_EQ(RaisedCode([&] { files.OpenForInput("shot001.bmp", 1); }), 0);
  files.CloseAll();
}

TEST(Files, ProbeLeavesContentsAndModificationTimeAlone) {
  TempFolder t;
  t.File("shot001.bmp", "BM picture");
  timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (t / "shot001.bmp").c_str(), old, 0), 0);
  auto files = FilesIn(t);
  files->OpenForInput("shot001.bmp", 1);
  EXPECT_EQ(files->openCount(), 1u);
  files->CloseFile(1);
  EXPECT_EQ(files->openCount(), 0u);
  struct stat st;
  ASSERT_EQ(stat((t / "shot001.bmp").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
  EXPECT_EQ(t.Read("shot001.bmp"), "BM picture");
}

TEST(Files, NumberInUseRaises55AndKeepsTheFirstFileOpen) {
  TempFolder t;
  Build(t, {"shot001.bmp", "shot002.bmp"});
  auto files = FilesIn(t);
  files->OpenForInput("shot001.bmp", 1);
  EXPECT_EQ(RaisedCode([&] { files->OpenForInput("shot002.bmp", 1); }), 55);
  EXPECT_EQ(files->openCount(), 1u);
  // One file may be open under two numbers.
  EXPECT_EQ(RaisedCode([&] { files->OpenForInput("shot001.bmp", 2); }), 0);
  files->CloseAll();
  EXPECT_EQ(files->openCount(), 0u);
}

TEST(Files, FailedRenameLeavesBothFilesAsTheyWere) {
  TempFolder t;
  t.File("shot001.bmp", "new picture");
  t.File("pics/001/shot001.bmp", "old picture");
  auto files = FilesIn(t);
  EXPECT_EQ(RaisedCode([&] { files->RenameFile("shot001.bmp", "pics\\001\\shot001.bmp"); }), 58);
  EXPECT_EQ(t.Read("shot001.bmp"), "new picture");
  EXPECT_EQ(t.Read("pics/001/shot001.bmp"), "old picture");
}

TEST(Files, RenameKeepsTheContents) {
  TempFolder t;
  t.File("shot001.bmp", std::string("BM\0\x01 picture", 12));
  t.Folder("pics/001");
  auto files = FilesIn(t);
  files->RenameFile("shot001.bmp", "pics\\001\\shot001.bmp");
  EXPECT_FALSE(t.Exists("shot001.bmp"));
  EXPECT_EQ(t.Read("pics/001/shot001.bmp"), std::string("BM\0\x01 picture", 12));
}

// What the system call itself guarantees when the target appears after every check.
TEST(Files, NoReplaceRenamesRefuseATargetThatAppearedJustBefore) {
  using Move = int (*)(int, const char*, int, const char*);
  struct Way {
    const char* what;
    Move move;
  } ways[] = {{"renameat2 with RENAME_NOREPLACE", RenameNoReplace},
              {"link, then unlink", MoveByLink}};
  for (const Way& w : ways) {
    TempFolder t;
    t.File("shot001.bmp", "new picture");
    t.Folder("pics/001");
    auto files = FilesIn(t);
    EXPECT_EQ(RaisedCode([&] { files->OpenForInput("pics\\001\\shot001.bmp", 2); }), 53);
    t.File("pics/001/shot001.bmp", "someone else's picture");
    int from = open(t.path().c_str(), O_RDONLY | O_DIRECTORY);
    int to = open((t / "pics/001").c_str(), O_RDONLY | O_DIRECTORY);
    errno = 0;
    EXPECT_EQ(w.move(from, "shot001.bmp", to, "shot001.bmp"), -1) << w.what;
    EXPECT_EQ(errno, EEXIST) << w.what;
    EXPECT_EQ(CodeForErrno(FileOp::kRename, errno), 58) << w.what;
    close(from);
    close(to);
    EXPECT_EQ(t.Read("shot001.bmp"), "new picture") << w.what;
    EXPECT_EQ(t.Read("pics/001/shot001.bmp"), "someone else's picture") << w.what;
  }
}

TEST(Files, TheCaseBlindIndexSeesChangesByOthersAndIsNotRescannedOtherwise) {
  TempFolder t;
  t.Folder("pics/001");
  for (int i = 2; i <= 999; ++i) t.File("pics/001/" + e2e::ShotName(i));
  auto files = FilesIn(t);
  EXPECT_EQ(RaisedCode([&] { files->OpenForInput("pics\\001\\shot001.bmp", 2); }), 53);
  int scans = files->index().scans();
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(RaisedCode([&] { files->OpenForInput("pics\\001\\shot001.bmp", 2); }), 53);
  }
  EXPECT_EQ(files->index().scans(), scans);  // the folder did not change: no new scan

  t.File("pics/001/SHOT001.BMP");  // someone else adds a case variant
  EXPECT_EQ(RaisedCode([&] {
              files->OpenForInput("pics\\001\\shot001.bmp", 2);
              files->CloseAll();
            }),
            0);

  // This program's own moves keep the index right without scanning again.
  t.File("shot1000.bmp");
  t.File("shot1001.bmp");
  int before = files->index().scans();
  files->RenameFile("shot1000.bmp", "pics\\001\\shot1000.bmp");
  EXPECT_EQ(RaisedCode([&] { files->RenameFile("shot1001.bmp", "pics\\001\\SHOT1000.BMP"); }), 58);
  EXPECT_EQ(files->index().scans(), before);
}

TEST(CodeForErrno, OneTableForEveryOperation) {
  struct Case {
    FileOp op;
    int error;
    int code;
  } cases[] = {
      {FileOp::kOpen, ENOENT, 53},
      {FileOp::kOpen, ENOTDIR, 76},
      {FileOp::kOpen, EISDIR, 75},
      {FileOp::kOpen, EACCES, 75},
      {FileOp::kOpen, EPERM, 75},
      {FileOp::kOpen, EBUSY, 70},
      {FileOp::kOpen, ETXTBSY, 70},
      {FileOp::kOpen, EROFS, 70},
      {FileOp::kOpen, EIO, 57},
      {FileOp::kOpen, ELOOP, 53},
      {FileOp::kRename, EEXIST, 58},
      {FileOp::kRename, ENOTEMPTY, 58},
      {FileOp::kRename, EACCES, 58},
      {FileOp::kRename, EXDEV, 74},
      {FileOp::kRename, ENOTDIR, 76},
      {FileOp::kRename, EINVAL, 5},
      {FileOp::kRename, ENOSPC, 5},
      {FileOp::kMakeDirectory, EEXIST, 75},
      {FileOp::kMakeDirectory, ENOENT, 76},
      {FileOp::kMakeDirectory, ENOSPC, 61},
      {FileOp::kMakeDirectory, EDQUOT, 61},
      {FileOp::kMakeDirectory, EACCES, 75},
      {FileOp::kMakeDirectory, EROFS, 70},
      {FileOp::kMakeDirectory, ELOOP, 76},
      {FileOp::kClose, EIO, 57},
      {FileOp::kClose, EBADF, 75},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodeForErrno(c.op, c.error), c.code)
        << static_cast<int>(c.op) << " errno " << c.error;
  }
}

// A folder its owner may not enter refuses access: 75 for a probe and for a folder creation.
// Root passes every permission, so as root the operations run in a child as "nobody".
TEST(Files, AccessDeniedByPermissionsRaises75) {
  TempFolder t;
  t.File("pics/001/shot001.bmp");
  ASSERT_EQ(chmod(t.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod((t / "pics").c_str(), 0), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
    auto files = FilesIn(t);
    int open = RaisedCode([&] { files->OpenForInput("pics\\001\\shot001.bmp", 1); });
    int make = RaisedCode([&] { files->MakeDirectory("pics\\002"); });
    _exit(open == 75 && make == 75 ? 0 : 10 + (open == 75 ? 1 : 0) + (make == 75 ? 2 : 0));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  chmod((t / "pics").c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 100) GTEST_SKIP() << "cannot drop root privileges here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 + 1 when the probe gave 75, + 2 when mkdir did";
}

TEST(Files, RenameOntoAnotherFileSystemRaises74) {
  struct stat tmp, shm;
  TempFolder t;
  if (stat(t.path().c_str(), &tmp) != 0 || stat("/dev/shm", &shm) != 0 ||
      tmp.st_dev == shm.st_dev) {
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  char other[] = "/dev/shm/drospikr-test-XXXXXX";
  ASSERT_NE(mkdtemp(other), nullptr);
  t.File("shot001.bmp", "picture");
  ASSERT_EQ(symlink(other, (t / "pics").c_str()), 0);
  auto files = FilesIn(t);
  EXPECT_EQ(RaisedCode([&] { files->RenameFile("shot001.bmp", "pics\\shot001.bmp"); }), 74);
  EXPECT_EQ(t.Read("shot001.bmp"), "picture");
  rmdir(other);
}

}  // namespace
}  // namespace drospikr
