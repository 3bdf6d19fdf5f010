#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>

#include "file_ops.h"
#include "filing_harness.h"
#include "services/error_codes.h"
#include "services/files/files_unix.h"
#include "services/system_calls.h"
#include "temp_folder.h"

namespace drospikr {
namespace {

// The Unix files themselves, for the tests that look at what they keep of folders.
std::unique_ptr<UnixFiles> UnixFilesIn(const std::string& folder) {
  std::string error;
  auto files = UnixFiles::Open(folder, error);
  EXPECT_TRUE(files) << error;
  return files;
}

namespace fs = std::filesystem;

TEST(Files, ProbesTellMissingFilesFromMissingFolders) {
  RunFileCases({
      {"screenshot there", {"shot001.bmp"}, Open("shot001.bmp"), 0, {}},
      {"screenshot missing", {"pics/"}, Open("shot001.bmp"), 53, {}},
      {"destination missing in its folder", {"pics/001/"}, Open("pics\\001\\shot001.bmp"), 53, {}},
      {"sub-folder missing", {"pics/"}, Open("pics\\001\\shot001.bmp"), 76, {}},
      {"pics missing", {"shot001.bmp"}, Open("pics\\001\\shot001.bmp"), 76, {}},
      {"pics is a file", {"pics"}, Open("pics\\001\\shot001.bmp"), 76, {}},
      {"sub-folder is a file", {"pics/001"}, Open("pics\\001\\shot001.bmp"), 76, {}},
      {"pics is a symbolic-link loop", {"pics -> pics"}, Open("pics\\001\\shot001.bmp"), 76, {}},
      {"a sub-folder loops", {"pics/001 -> 001"}, Open("pics\\001\\shot001.bmp"), 76, {}},
      {"pics is a link to a folder",
       {"real/001/shot001.bmp", "pics -> real"},
       Open("pics\\001\\shot001.bmp"),
       0,
       {}},
      {"destination a dangling link: the name is taken",
       {"pics/001/shot001.bmp -> /nonexistent"},
       Open("pics\\001\\shot001.bmp"),
       0,
       {}},
      {"destination a dangling link in another case",
       {"pics/001/SHOT001.BMP -> /nonexistent"},
       Open("pics\\001\\shot001.bmp"),
       0,
       {}},
      {"destination is a folder",
       {"pics/001/shot001.bmp/"},
       Open("pics\\001\\shot001.bmp"),
       75,
       {}},
      {"screenshot is a folder", {"shot001.bmp/"}, Open("shot001.bmp"), 75, {}},
      {"the start folder itself", {}, Open("."), 75, {}},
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

// A probe that could not open a name that is there has not found the name missing: a Unix
// socket, and a file under another program's lease, under the name of a screenshot.
TEST(Files, ANameThatIsThereButCannotBeOpenedIsNeverNotFound) {
  TempFolder t;
  t.File("shot001.bmp");
  ASSERT_TRUE(t.Socket("shot002.bmp"));
  auto files = FilesIn(t.path());
  EXPECT_EQ(files->OpenForInput("shot002.bmp", 1).code(), 75);
  EXPECT_EQ(files->OpenForInput("SHOT002.BMP", 1).code(), 75);  // found by its other spelling

  // Another process holds a write lease: an open for reading may not go ahead yet.
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  pid_t holder = fork();
  if (holder == 0) {
    int fd = open((t / "shot001.bmp").c_str(), O_WRONLY);
    char ready = fcntl(fd, F_SETLEASE, F_WRLCK) == 0 ? 'y' : 'n';
    if (write(pipe_fds[1], &ready, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  char ready = 0;
  ASSERT_EQ(read(pipe_fds[0], &ready, 1), 1);
  if (ready == 'y') {
    EXPECT_EQ(files->OpenForInput("shot001.bmp", 1).code(), 70);
  }
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  if (ready != 'y') GTEST_SKIP() << "skipped: no lease could be taken here";
}

// Names that differ only in their digits, one after another, as the walk and the batch ask
// for them: each is answered for itself, whatever was asked just before.
TEST(Files, NamesAskedOneAfterAnotherAreEachAnsweredForThemselves) {
  TempFolder t;
  t.File("shot001.bmp");
  t.File("SHOT003.BMP");
  t.File("pics/001/shot001.bmp");
  t.File("pics/002/SHOT001.BMP");
  t.Folder("pics/003");
  auto files = FilesIn(t.path());
  struct Step {
    const char* name;
    int code;
  } steps[] = {
      {"shot001.bmp", 0},
      {"pics\\001\\shot001.bmp", 0},
      {"shot002.bmp", 53},
      {"pics\\002\\shot001.bmp", 0},
      {"shot003.bmp", 0},
      {"pics\\003\\shot001.bmp", 53},
      {"pics\\004\\shot001.bmp", 76},
      {"pics\\001\\shot002.bmp", 53},
      {"pics\\001\\shot001.bmp", 0},
      {"shot001.bmp", 0},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(files->OpenForInput(step.name, 1).code(), step.code) << step.name;
    EXPECT_TRUE(files->CloseFile(1).ok());
  }
  // A rename names two of them at once: neither is formed over the other.
  EXPECT_TRUE(files->RenameFile("shot003.bmp", "pics\\003\\shot003.bmp").ok());
  EXPECT_TRUE(t.Exists("pics/003/SHOT003.BMP"));
  EXPECT_TRUE(files->RenameFile("shot001.bmp", "pics\\003\\shot001.bmp").ok());
  EXPECT_TRUE(t.Exists("pics/003/shot001.bmp"));
  // Alike but for their digits, and both new: the second is not formed over the first.
  auto fresh = FilesIn(t.path());
  EXPECT_TRUE(fresh->RenameFile("pics\\001\\shot001.bmp", "pics\\003\\shot009.bmp").ok());
  EXPECT_TRUE(t.Exists("pics/003/shot009.bmp"));
  EXPECT_FALSE(t.Exists("pics/001/shot001.bmp"));
}

TEST(Files, NamesMatchWithoutRegardToCase) {
  RunFileCases({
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
      {"an exact folder wins over a variant",
       {"pics", "PICS/001/shot001.bmp"},
       Open("pics\\001\\shot001.bmp"),
       76,
       {}},
  });
}

TEST(Files, RenamesMoveAndNeverReplace) {
  RunFileCases({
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
      {"target folder a symbolic-link loop",
       {"shot001.bmp", "pics -> pics"},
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
      {"target folder is a file",
       {"shot001.bmp", "pics/001"},
       Rename("shot001.bmp", "pics\\001\\shot001.bmp"),
       76,
       {}},
      {"both spelled otherwise",
       {"SHOT001.BMP", "PICS/001/"},
       Rename("shot001.bmp", "pics\\001\\shot001.bmp"),
       0,
       {"PICS/", "PICS/001/", "PICS/001/SHOT001.BMP"}},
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
         EXPECT_TRUE(f.OpenForInput("shot001.bmp", 1).ok());
         return f.RenameFile("shot001.bmp", "pics\\001\\shot001.bmp");
       },
       55,
       {}},
  });
}

TEST(Files, MakeDirectoryCreatesOneFolder) {
  RunFileCases({
      {"sub-folder created", {"pics/"}, MakeDir("pics\\001"), 0, {"pics/", "pics/001/"}},
      {"created inside PICS, whatever its case",
       {"PICS/"},
       MakeDir("pics\\001"),
       0,
       {"PICS/", "PICS/001/"}},
      {"exists already", {"pics/001/"}, MakeDir("pics\\001"), 75, {}},
      {"exists already in another case", {"pics/OLD/"}, MakeDir("pics\\old"), 75, {}},
      {"a file of that name exists", {"pics/001"}, MakeDir("pics\\001"), 75, {}},
      {"pics missing", {}, MakeDir("pics\\001"), 76, {}},
      {"pics is a file", {"pics"}, MakeDir("pics\\001"), 76, {}},
      {"pics is a symbolic-link loop", {"pics -> pics"}, MakeDir("pics\\001"), 76, {}},
  });
}

TEST(Files, ClosingWhatIsNotOpenDoesNothing) {
  RunFileCases({
      {"close 2, not open", {}, [](Files& f) { return f.CloseFile(2); }, 0, {}},
      {"close all with nothing open", {}, [](Files& f) { return f.CloseAll(); }, 0, {}},
      {"close twice",
       {"shot001.bmp"},
       [](Files& f) {
         EXPECT_TRUE(f.OpenForInput("shot001.bmp", 1).ok());
         EXPECT_TRUE(f.CloseFile(1).ok());
         return f.CloseFile(1);
       },
       0,
       {}},
  });
}

TEST(Files, AStartFolderThatCannotBeOpenedIsOneLineOfError) {
  TempFolder t;
  std::string error;
  EXPECT_EQ(Files::Open(t / "missing", error), nullptr);
  EXPECT_EQ(error, "cannot open the folder " + (t / "missing") + ": No such file or directory");
}

TEST(Files, AbsoluteNamesAndTheStartFolderLaterRenamed) {
  TempFolder t;
  t.File("game/shot001.bmp");
  auto files = FilesIn(t / "game");
  std::string absolute = t / "game";
  for (char& c : absolute) c = c == '/' ? '\\' : c;
  EXPECT_TRUE(files->OpenForInput(absolute + "\\SHOT001.BMP", 1).ok());
  EXPECT_TRUE(files->CloseAll().ok());
  // Relative names keep meaning the folder the program started in, even once it moved.
  ASSERT_EQ(rename((t / "game").c_str(), (t / "moved").c_str()), 0);
  EXPECT_TRUE(files->OpenForInput("shot001.bmp", 1).ok());
  EXPECT_TRUE(files->CloseAll().ok());
}

TEST(Files, ProbeLeavesContentsAndModificationTimeAlone) {
  TempFolder t;
  t.File("shot001.bmp", "BM picture");
  timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (t / "shot001.bmp").c_str(), old, 0), 0);
  auto files = FilesIn(t.path());
  EXPECT_TRUE(files->OpenForInput("shot001.bmp", 1).ok());
  EXPECT_EQ(files->openCount(), 1u);
  EXPECT_TRUE(files->CloseFile(1).ok());
  EXPECT_EQ(files->openCount(), 0u);
  struct stat st;
  ASSERT_EQ(stat((t / "shot001.bmp").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
  EXPECT_EQ(t.Read("shot001.bmp"), "BM picture");
}

TEST(Files, NumberInUseRaises55AndKeepsTheFirstFileOpen) {
  TempFolder t;
  Build(t, {"shot001.bmp", "shot002.bmp"});
  auto files = FilesIn(t.path());
  EXPECT_TRUE(files->OpenForInput("shot001.bmp", 1).ok());
  EXPECT_EQ(files->OpenForInput("shot002.bmp", 1).code(), 55);
  EXPECT_EQ(files->openCount(), 1u);
  // One file may be open under two numbers.
  EXPECT_TRUE(files->OpenForInput("shot001.bmp", 2).ok());
  EXPECT_TRUE(files->CloseAll().ok());
  EXPECT_EQ(files->openCount(), 0u);
}

TEST(Files, FailedRenameLeavesBothFilesAsTheyWere) {
  TempFolder t;
  t.File("shot001.bmp", "new picture");
  t.File("pics/001/shot001.bmp", "old picture");
  auto files = FilesIn(t.path());
  EXPECT_EQ(files->RenameFile("shot001.bmp", "pics\\001\\shot001.bmp").code(), 58);
  EXPECT_EQ(t.Read("shot001.bmp"), "new picture");
  EXPECT_EQ(t.Read("pics/001/shot001.bmp"), "old picture");
}

TEST(Files, RenameKeepsTheContents) {
  TempFolder t;
  t.File("shot001.bmp", std::string("BM\0\x01 picture", 12));
  t.Folder("pics/001");
  auto files = FilesIn(t.path());
  EXPECT_TRUE(files->RenameFile("shot001.bmp", "pics\\001\\shot001.bmp").ok());
  EXPECT_FALSE(t.Exists("shot001.bmp"));
  EXPECT_EQ(t.Read("pics/001/shot001.bmp"), std::string("BM\0\x01 picture", 12));
}

// What the system call itself guarantees when the target appears after every check.
TEST(Files, NoReplaceRenamesRefuseATargetThatAppearedJustBefore) {
  using Move = std::function<int(int, const char*, int, const char*)>;
  struct Way {
    const char* what;
    Move move;
  } ways[] = {
      {"renameat2 with RENAME_NOREPLACE",
       [](int a, const char* b, int c, const char* d) { return RenameNoReplace(a, b, c, d); }},
      {"link, then unlink",
       [](int a, const char* b, int c, const char* d) { return MoveByLink(a, b, c, d); }},
      {"a reservation, then a rename onto it",
       [](int a, const char* b, int c, const char* d) { return MoveByReservation(a, b, c, d); }}};
  for (const Way& w : ways) {
    TempFolder t;
    t.File("shot001.bmp", "new picture");
    t.Folder("pics/001");
    auto files = FilesIn(t.path());
    EXPECT_EQ(files->OpenForInput("pics\\001\\shot001.bmp", 2).code(), 53);
    t.File("pics/001/shot001.bmp", "someone else's picture");
    UniqueFd from(open(t.path().c_str(), O_RDONLY | O_DIRECTORY));
    UniqueFd to(open((t / "pics/001").c_str(), O_RDONLY | O_DIRECTORY));
    errno = 0;
    EXPECT_EQ(w.move(from.get(), "shot001.bmp", to.get(), "shot001.bmp"), -1) << w.what;
    EXPECT_EQ(errno, EEXIST) << w.what;
    EXPECT_EQ(CodeForErrno(FileOp::kRename, errno), 58) << w.what;
    EXPECT_EQ(t.Read("shot001.bmp"), "new picture") << w.what;
    EXPECT_EQ(t.Read("pics/001/shot001.bmp"), "someone else's picture") << w.what;
  }
}

TEST(Files, EachWholeStepIsToldWithItsNamesAsSpelledOnDiskAndAFailedOneIsNot) {
  TempFolder t;
  t.File("SHOT001.BMP", "picture");
  t.File("shot002.bmp");
  t.File("PICS/001/shot002.bmp", "taken");
  std::string error;
  std::unique_ptr<UnixFiles> files = UnixFiles::Open(t.path(), error);
  ASSERT_TRUE(files) << error;
  std::vector<FileAction> heard;
  files->TellStepsTo([&](const FileAction& a) { heard.push_back(a); });
  EXPECT_TRUE(files->MakeDirectory("pics\\002").ok());
  EXPECT_TRUE(files->OpenForInput("shot001.bmp", 1).ok());
  EXPECT_TRUE(files->CloseAll().ok());
  EXPECT_TRUE(files->RenameFile("shot001.bmp", "pics\\002\\shot001.bmp").ok());
  EXPECT_EQ(files->RenameFile("shot002.bmp", "pics\\001\\shot002.bmp").code(), kFileAlreadyExists);
  EXPECT_EQ(files->RenameFile("shot009.bmp", "pics\\002\\shot009.bmp").code(), kFileNotFound);
  EXPECT_TRUE(files->RemoveFolder("pics\\001").code() != 0);  // not empty: it stays
  const std::vector<FileAction> expected = {
      {FileAction::kMakeFolder, "", "PICS/002"},
      {FileAction::kMove, "SHOT001.BMP", "PICS/002/SHOT001.BMP"},
  };
  EXPECT_EQ(heard, expected);
  ASSERT_EQ(heard.size(), 2u);
  // The move's report says what the file was: its size, as the probe before found it.
  EXPECT_TRUE(heard[1].known);
  EXPECT_EQ(heard[1].size, 7u);
  EXPECT_TRUE(t.Exists("PICS/001/shot002.bmp"));
}

// A screenshot asked for again and again (at each step of a walk) is answered as an open of
// it would be answered now, whatever changed since it was asked before, and the report of its
// move gives the file as it is when moved.
TEST(Files, ANameAskedAgainIsAnsweredAsItsOpenWouldBeNowWhateverChangedSince) {
  struct Case {
    const char* name;
    std::function<void(const TempFolder&)> change;
    int code;       // of the probe after the change
    uint64_t size;  // of the file the move's report gives; 0: no move
  };
  auto path = [](const TempFolder& t) { return t / "shot001.bmp"; };
  const std::vector<Case> cases = {
      {"nothing", [](const TempFolder&) {}, 0, 7},
      {"removed", [&](const TempFolder& t) { unlink(path(t).c_str()); }, kFileNotFound, 0},
      {"a folder in its place",
       [&](const TempFolder& t) {
         unlink(path(t).c_str());
         mkdir(path(t).c_str(), 0755);
       },
       kPathFileAccessError, 0},
      {"a link to a folder in its place",
       [&](const TempFolder& t) {
         unlink(path(t).c_str());
         symlink("pics", path(t).c_str());
       },
       kPathFileAccessError, 0},
      {"another file moved over it",
       [&](const TempFolder& t) {
         t.File("new.bmp", "a longer picture");
         rename((t / "new.bmp").c_str(), path(t).c_str());
       },
       0, 16},
      {"written on",
       [&](const TempFolder& t) {
         int fd = open(path(t).c_str(), O_WRONLY | O_APPEND);
         EXPECT_EQ(write(fd, "more", 4), 4);
         close(fd);
       },
       0, 11},
  };
  for (const Case& c : cases) {
    TempFolder t;
    t.File("shot001.bmp", "picture");
    t.Folder("pics/001");
    auto files = UnixFilesIn(t.path());
    std::vector<FileAction> heard;
    files->TellStepsTo([&](const FileAction& a) { heard.push_back(a); });
    for (int time = 0; time < 2; ++time) {  // the second time, asked again unchanged
      ASSERT_TRUE(files->OpenForInput("shot001.bmp", 1).ok()) << c.name;
      ASSERT_TRUE(files->CloseFile(1).ok()) << c.name;
    }
    c.change(t);
    EXPECT_EQ(files->OpenForInput("shot001.bmp", 1).code(), c.code) << c.name;
    EXPECT_TRUE(files->CloseAll().ok()) << c.name;
    if (c.size == 0) continue;
    // And once more, as the walk's last step asks before its move.
    EXPECT_TRUE(files->OpenForInput("shot001.bmp", 1).ok()) << c.name;
    EXPECT_TRUE(files->CloseAll().ok()) << c.name;
    EXPECT_TRUE(files->RenameFile("shot001.bmp", "pics\\001\\shot001.bmp").ok()) << c.name;
    ASSERT_EQ(heard.size(), 1u) << c.name;
    EXPECT_TRUE(heard[0].known) << c.name;
    EXPECT_EQ(heard[0].size, c.size) << c.name;
  }
}

TEST(Files, AMoveOntoAReservationMovesTheFileAndLeavesNothingWhenItFails) {
  TempFolder t;
  t.File("shot001.bmp", "picture");
  t.Folder("pics/001");
  UniqueFd from(open(t.path().c_str(), O_RDONLY | O_DIRECTORY));
  UniqueFd to(open((t / "pics/001").c_str(), O_RDONLY | O_DIRECTORY));
  ASSERT_EQ(MoveByReservation(from.get(), "shot001.bmp", to.get(), "shot001.bmp"), 0);
  EXPECT_EQ(t.Read("pics/001/shot001.bmp"), "picture");
  EXPECT_FALSE(t.Exists("shot001.bmp"));
  // A source that is not there reserves nothing; a rename that fails takes its reservation back.
  errno = 0;
  EXPECT_EQ(MoveByReservation(from.get(), "shot002.bmp", to.get(), "shot002.bmp"), -1);
  EXPECT_EQ(errno, ENOENT);
  errno = 0;
  EXPECT_EQ(MoveByReservation(from.get(), "pics", to.get(), "new"), -1);  // a folder into itself
  EXPECT_EQ(errno, EINVAL);
  EXPECT_FALSE(t.Exists("pics/001/new"));
  EXPECT_TRUE(t.Exists("pics/001/shot001.bmp"));
}

// A process number no process has (beyond any pid_max): the record of a run that ended.
constexpr long kEndedProcess = 999999999;

// What a journal of moves hears, and a test's own step at the reservation.
struct HeardJournal final : MoveJournal {
  std::vector<std::string> heard;
  std::function<void()> atReservation;
  bool Begin(MoveIntent::Way way) override {
    heard.push_back(way == MoveIntent::Way::kLink ? "begin link" : "begin reservation");
    return true;
  }
  void Reserved() override {
    heard.push_back("reserved");
    if (atReservation) atReservation();
  }
  bool held = true;  // what HoldFolder answers: false, another run holds the folder
  bool HoldFolder() override {
    heard.push_back("hold");
    return held;
  }
  void End() override { heard.push_back("end"); }
  void WrittenBack(int error) override { heard.push_back("written back " + std::to_string(error)); }
};

// Every move that is not one rename is written down before its first step and cleared after
// its last, whether it ends whole or fails; the one rename writes nothing.
TEST(Files, AMoveThatIsNotOneRenameIsWrittenDownFirstAndClearedAtItsEnd) {
  struct Case {
    const char* what;
    std::function<int(int, const char*, int, const char*, MoveJournal*)> move;
    bool sourceThere;
    std::vector<std::string> heard;
  } cases[] = {
      {"link, whole", MoveByLink, true, {"begin link", "end"}},
      {"link, no source", MoveByLink, false, {"begin link", "end"}},
      {"reservation, whole", MoveByReservation, true, {"begin reservation", "reserved", "end"}},
      {"reservation, no source: taken back",
       MoveByReservation,
       false,
       {"begin reservation", "reserved", "end"}},
  };
  for (const Case& c : cases) {
    TempFolder t;
    if (c.sourceThere) t.File("shot001.bmp", "picture");
    t.Folder("pics/001");
    UniqueFd from(open(t.path().c_str(), O_RDONLY | O_DIRECTORY));
    UniqueFd to(open((t / "pics/001").c_str(), O_RDONLY | O_DIRECTORY));
    HeardJournal journal;
    EXPECT_EQ(c.move(from.get(), "shot001.bmp", to.get(), "shot001.bmp", &journal),
              c.sourceThere ? 0 : -1)
        << c.what;
    EXPECT_EQ(journal.heard, c.heard) << c.what;
    EXPECT_EQ(t.Exists("pics/001/shot001.bmp"), c.sourceThere) << c.what;
  }
}

// Another program's file put under the reserved name before the rename is never renamed over
// nor taken back: the move fails as for a name taken, both files stay, and the move is left
// written down, never ended, for the next run to look at afresh.
TEST(Files, AReservationReplacedByAnotherProgramIsNeitherRenamedOverNorRemoved) {
  TempFolder t;
  t.File("shot001.bmp", "picture");
  t.Folder("pics/001");
  UniqueFd from(open(t.path().c_str(), O_RDONLY | O_DIRECTORY));
  UniqueFd to(open((t / "pics/001").c_str(), O_RDONLY | O_DIRECTORY));
  HeardJournal journal;
  journal.atReservation = [&] {
    ASSERT_EQ(rename((t / "pics/001/shot001.bmp").c_str(), (t / "pics/001/gone").c_str()), 0);
    t.File("pics/001/shot001.bmp", "another program's");
  };
  errno = 0;
  EXPECT_EQ(MoveByReservation(from.get(), "shot001.bmp", to.get(), "shot001.bmp", &journal), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(t.Read("shot001.bmp"), "picture");
  EXPECT_EQ(t.Read("pics/001/shot001.bmp"), "another program's");
  EXPECT_EQ(journal.heard, (std::vector<std::string>{"begin reservation", "reserved"}));
}

// Where no name can be reserved, a move is one rename onto a name a look found free: never onto
// a name taken, never while another run holds the folder, and with nothing written down.
TEST(Files, ALookThenARenameNeverMovesOntoANameTakenNorIntoAFolderHeld) {
  struct Case {
    const char* what;
    bool taken, held;
    int error;  // 0: moved
  } cases[] = {
      {"free", false, true, 0},
      {"taken", true, true, EEXIST},
      {"held by another run", false, false, EBUSY},
  };
  for (const Case& c : cases) {
    TempFolder t;
    t.File("shot001.bmp", "picture");
    if (c.taken) t.File("pics/001/shot001.bmp", "the player's");
    t.Folder("pics/001");
    UniqueFd from(open(t.path().c_str(), O_RDONLY | O_DIRECTORY));
    UniqueFd to(open((t / "pics/001").c_str(), O_RDONLY | O_DIRECTORY));
    HeardJournal journal;
    journal.held = c.held;
    errno = 0;
    int result = MoveByLookThenRename(from.get(), "shot001.bmp", to.get(), "shot001.bmp", &journal);
    EXPECT_EQ(result, c.error ? -1 : 0) << c.what;
    if (c.error) {
      EXPECT_EQ(errno, c.error) << c.what;
    }
    EXPECT_EQ(journal.heard, std::vector<std::string>{"hold"}) << c.what;
    EXPECT_EQ(t.Exists("shot001.bmp"), c.error != 0) << c.what;
    EXPECT_EQ(t.Read("pics/001/shot001.bmp"), c.taken   ? "the player's"
                                              : c.error ? ""
                                                        : "picture")
        << c.what;
  }
}

// A file system that refuses a way refuses it every time: the run asks it once.
TEST(Files, AWayThatAFileSystemRefusedIsNotTriedAgain) {
  TempFolder t;
  t.File("shot001.bmp", "picture");
  t.File("shot002.bmp", "picture 2");
  t.Folder("pics/001");
  UniqueFd from(open(t.path().c_str(), O_RDONLY | O_DIRECTORY));
  UniqueFd to(open((t / "pics/001").c_str(), O_RDONLY | O_DIRECTORY));
  MoveWay way = MoveWay::kLink;  // as if the rename without replacing had been refused
  HeardJournal journal;
  EXPECT_EQ(RenameNoReplace(from.get(), "shot001.bmp", to.get(), "shot001.bmp", &journal, &way), 0);
  EXPECT_EQ(journal.heard, (std::vector<std::string>{"begin link", "end"}));
  EXPECT_EQ(way, MoveWay::kLink);
  way = MoveWay::kReservation;
  journal.heard.clear();
  EXPECT_EQ(RenameNoReplace(from.get(), "shot002.bmp", to.get(), "shot002.bmp", &journal, &way), 0);
  EXPECT_EQ(journal.heard, (std::vector<std::string>{"begin reservation", "reserved", "end"}));
  EXPECT_EQ(t.Read("pics/001/shot002.bmp"), "picture 2");
}

// Every state a stop at any call of a move leaves, with its record, and what the next run
// makes of it before anything else. The move is undone where the screenshot is still in the
// game folder (the run then makes it again and counts it). Nothing is filed twice and no empty
// file is left. A player's file is never taken for the program's own, and two files that
// differ are both kept, with a note that names them.
TEST(Files, EveryStateAStoppedMoveLeavesIsSettledByTheNextRun) {
  using Way = MoveIntent::Way;
  enum Record { kWhole, kCut, kDone };
  struct Case {
    const char* what;
    Way way;
    std::vector<std::string> files;  // "name=content", or "name~other" for a second name
    std::vector<std::string> tree;   // what is left: the files' names and contents
    int notes;
    Record record = kWhole;
    std::string from = "shot001.bmp", to = "pics/001/shot001.bmp";
    std::string named = "pics/001/shot001.bmp";  // the file in the sub-folder a note names
  } cases[] = {
      {"link: stopped before the link",
       Way::kLink,
       {"shot001.bmp=picture"},
       {"shot001.bmp=picture"},
       0},
      {"link: stopped before the old name went",
       Way::kLink,
       {"shot001.bmp=picture", "pics/001/shot001.bmp~shot001.bmp"},
       {"shot001.bmp=picture"},
       0},
      {"link: two copies of the same bytes (a share's two names)",
       Way::kLink,
       {"shot001.bmp=picture", "pics/001/shot001.bmp=picture"},
       {"shot001.bmp=picture"},
       0},
      {"link: stopped before the record was cleared",
       Way::kLink,
       {"pics/001/shot001.bmp=picture"},
       {"pics/001/shot001.bmp=picture"},
       0},
      {"link: the new name in another spelling",
       Way::kLink,
       {"shot001.bmp=picture", "pics/001/SHOT001.BMP~shot001.bmp"},
       {"shot001.bmp=picture"},
       0},
      {"link: stopped as an undo had put the new name aside",
       Way::kLink,
       {"shot001.bmp=picture", "pics/001/.drospikr-undo-1~shot001.bmp"},
       {"shot001.bmp=picture"},
       0},
      {"link: another program's file put aside",
       Way::kLink,
       {"shot001.bmp=picture", "pics/001/.drospikr-undo-1=another"},
       {"pics/001/shot001.bmp=another", "shot001.bmp=picture"},
       1},
      {"link: two files that differ",
       Way::kLink,
       {"shot001.bmp=picture", "pics/001/shot001.bmp=another"},
       {"pics/001/shot001.bmp=another", "shot001.bmp=picture"},
       1},
      {"link: another program's file put aside, its name taken again since",
       Way::kLink,
       {"shot001.bmp=picture", "pics/001/.drospikr-undo-1=another", "pics/001/shot001.bmp=third"},
       {"pics/001/.drospikr-undo-1=another", "pics/001/shot001.bmp=third", "shot001.bmp=picture"},
       1,
       kWhole,
       "shot001.bmp",
       "pics/001/shot001.bmp",
       "pics/001/.drospikr-undo-1"},
      {"link: neither name there", Way::kLink, {"other.bmp=x"}, {"other.bmp=x"}, 0},
      {"a rename onto its own name in another spelling",
       Way::kLink,
       {"shot001.bmp=picture"},
       {"shot001.bmp=picture"},
       0,
       kWhole,
       "shot001.bmp",
       "SHOT001.BMP"},
      {"two entries that differ only in case",
       Way::kLink,
       {"shot001.bmp=picture", "SHOT001.BMP~shot001.bmp"},
       {"shot001.bmp=picture"},
       0,
       kWhole,
       "shot001.bmp",
       "SHOT001.BMP"},
      {"a record cut short names nothing",
       Way::kLink,
       {"shot001.bmp=picture", "pics/001/shot001.bmp=picture"},
       {"pics/001/shot001.bmp=picture", "shot001.bmp=picture"},
       0,
       kCut},
      {"a move whole is nothing to settle",
       Way::kLink,
       {"shot001.bmp=picture", "pics/001/shot001.bmp~shot001.bmp"},
       {"pics/001/shot001.bmp=picture", "shot001.bmp=picture"},
       0,
       kDone},
      {"reservation: made, the rename not made",
       Way::kReservation,
       {"shot001.bmp=picture", "pics/001/shot001.bmp="},
       {"shot001.bmp=picture"},
       0},
      {"an empty file under the new name of a move by a link is no reservation",
       Way::kLink,
       {"shot001.bmp=picture", "pics/001/shot001.bmp="},
       {"pics/001/shot001.bmp=", "shot001.bmp=picture"},
       1},
      {"an empty file under the name of a whole move stays",
       Way::kReservation,
       {"shot001.bmp=picture", "pics/001/shot001.bmp="},
       {"pics/001/shot001.bmp=", "shot001.bmp=picture"},
       0,
       kDone},
      {"reservation: the screenshot gone elsewhere, its reservation left",
       Way::kReservation,
       {"pics/001/shot001.bmp="},
       {},
       0},
      {"reservation: renamed over, the record not cleared",
       Way::kReservation,
       {"pics/001/shot001.bmp=picture"},
       {"pics/001/shot001.bmp=picture"},
       0},
      {"reservation: another file under the name",
       Way::kReservation,
       {"shot001.bmp=picture", "pics/001/shot001.bmp=another"},
       {"pics/001/shot001.bmp=another", "shot001.bmp=picture"},
       1},
  };
  for (const Case& c : cases) {
    TempFolder t;
    t.Folder("pics/001");
    // The record first: what it names was made after it.
    std::string block = FormIntent({c.way, c.from, c.to});
    if (c.record == kCut) block.resize(block.size() - 2);
    std::string text = std::string(kIntentHeader) + block;
    if (c.record == kDone) text += kDoneLine;
    t.File(std::string("pics/") + kMoveRecordsFolder + "/" + MoveRecordName(kEndedProcess), text);
    for (const std::string& f : c.files) {
      size_t at = f.find_first_of("=~");
      std::string name = f.substr(0, at), rest = f.substr(at + 1);
      if (f[at] == '=') {
        t.File(name, rest);
      } else {
        ASSERT_EQ(link((t / rest).c_str(), (t / name).c_str()), 0) << c.what;
      }
    }
    auto files = UnixFilesIn(t.path());
    files->FinishStoppedMoves();
    std::vector<std::string> left;
    for (const std::string& entry : t.Tree()) {
      if (entry.back() != '/') left.push_back(entry + "=" + t.Read(entry));
    }
    EXPECT_EQ(left, c.tree) << c.what;
    std::vector<std::string> notes = files->TakeNotes();
    EXPECT_EQ(notes.size(), static_cast<size_t>(c.notes)) << c.what;
    // Each note names the two files to look at, where they are.
    for (const std::string& note : notes) {
      EXPECT_NE(note.find(" " + c.from + " and " + c.named + ";"), std::string::npos)
          << c.what << ": " << note;
    }
  }
}

// The record lies in `pics` in whatever spelling it has, else in the game folder, and a
// name from the root is found from the root.
TEST(Files, AStoppedMoveIsSettledWhereverItsRecordLiesAndWhereverItsNamesLead) {
  struct Case {
    const char* what;
    std::string recordFolder;  // "" for the game folder
    bool fromTheRoot;
  } cases[] = {
      {"pics in capitals", "PICS/", false},
      {"no pics: the game folder", "", false},
      {"names from the root", "pics/", true},
  };
  for (const Case& c : cases) {
    TempFolder t;
    std::string pics = c.recordFolder.empty() ? "elsewhere/" : c.recordFolder;
    t.File("shot001.bmp", "picture");
    t.Folder(pics + "001");
    ASSERT_EQ(link((t / "shot001.bmp").c_str(), (t / (pics + "001/shot001.bmp")).c_str()), 0);
    std::string root = c.fromTheRoot ? t.path() + "/" : "";
    std::string record = c.recordFolder + kMoveRecordsFolder + "/" + MoveRecordName(kEndedProcess);
    t.File(record,
           std::string(kIntentHeader) + FormIntent({MoveIntent::Way::kLink, root + "shot001.bmp",
                                                    root + pics + "001/shot001.bmp"}));
    auto files = UnixFilesIn(t.path());
    files->FinishStoppedMoves();
    EXPECT_EQ(t.Read("shot001.bmp"), "picture") << c.what;
    EXPECT_FALSE(t.Exists(pics + "001/shot001.bmp")) << c.what;
    EXPECT_FALSE(t.Exists(c.recordFolder + kMoveRecordsFolder)) << c.what;
  }
}

// A record of a run that may still be at work on another mount of the folder (where the lock
// does not reach) is left alone; one whose run has ended is settled.
TEST(Files, ARecordOfARunThatMayStillBeAtWorkIsLeftAlone) {
  pid_t alive = fork();
  if (alive == 0) {
    pause();
    _exit(0);
  }
  pid_t zombie = fork();
  if (zombie == 0) _exit(0);
  struct Reaped {
    pid_t alive, zombie;
    ~Reaped() {
      kill(alive, SIGKILL);
      waitpid(alive, nullptr, 0);
      waitpid(zombie, nullptr, 0);
    }
  } reaped{alive, zombie};
  // A zombie until it is waited for: wait until it is one.
  for (siginfo_t info{}; waitid(P_PID, zombie, &info, WEXITED | WNOWAIT) != 0;) {
  }
  struct Case {
    const char* what;
    std::string name;
    bool old;  // written three minutes ago
    bool settled;
  } cases[] = {
      {"a run of this machine that has ended", MoveRecordName(kEndedProcess), false, true},
      {"a run of this machine still at work", MoveRecordName(alive), false, false},
      // Where the system tells a zombie apart; else it waits to be reaped.
      {"a run killed and not yet reaped", MoveRecordName(zombie), false, sys::UsesLinuxCalls()},
      {"another machine's, written just now", RecordName("elsewhere", 42), false, false},
      {"another machine's, written minutes ago", RecordName("elsewhere", 42), true, true},
      {"a name that is no run's, written minutes ago", ".drospikr-move", true, true},
  };
  for (const Case& c : cases) {
    TempFolder t;
    t.File("shot001.bmp", "picture");
    t.Folder("pics/001");
    ASSERT_EQ(link((t / "shot001.bmp").c_str(), (t / "pics/001/shot001.bmp").c_str()), 0);
    std::string record = std::string("pics/") + kMoveRecordsFolder + "/" + c.name;
    t.File(record, std::string(kIntentHeader) +
                       FormIntent({MoveIntent::Way::kLink, "shot001.bmp", "pics/001/shot001.bmp"}));
    if (c.old) {
      timespec then[2] = {{time(nullptr) - 180, 0}, {time(nullptr) - 180, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, (t / record).c_str(), then, 0), 0);
    }
    auto files = UnixFilesIn(t.path());
    files->FinishStoppedMoves();
    EXPECT_EQ(t.Exists("pics/001/shot001.bmp"), !c.settled) << c.what;
    EXPECT_EQ(t.Exists(record), !c.settled) << c.what;
    EXPECT_EQ(t.Read("shot001.bmp"), "picture") << c.what;
  }
}

TEST(Files, ChangesByOthersAreSeenWhateverTheFolderTimesSay) {
  if (!sys::UsesLinuxCalls()) {
    GTEST_SKIP() << "skipped: the portable build has no reports of others' changes";
  }
  TempFolder t;
  t.Folder("pics/001");
  for (int i = 2; i <= 999; ++i) t.File("pics/001/" + ShotName(i));
  auto files = UnixFilesIn(t.path());
  EXPECT_EQ(files->OpenForInput("pics\\001\\shot001.bmp", 2).code(), 53);
  int scans = files->folders().scans();
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(files->OpenForInput("pics\\001\\shot001.bmp", 2).code(), 53);
  }
  EXPECT_EQ(files->folders().scans(), scans);  // nothing changed: no new scan

  // Someone else adds a case variant, and the folder's times read as before, as on a file
  // system whose timestamps are too coarse to show the change.
  struct stat before;
  ASSERT_EQ(stat((t / "pics/001").c_str(), &before), 0);
  t.File("pics/001/SHOT001.BMP");
  timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, (t / "pics/001").c_str(), times, 0), 0);
  EXPECT_TRUE(files->OpenForInput("pics\\001\\shot001.bmp", 2).ok());
  EXPECT_TRUE(files->CloseAll().ok());

  // This program's own moves keep the index right without scanning again.
  t.File("shot1000.bmp");
  t.File("shot1001.bmp");
  int before_moves = files->folders().scans();
  EXPECT_TRUE(files->RenameFile("shot1000.bmp", "pics\\001\\shot1000.bmp").ok());
  EXPECT_EQ(files->RenameFile("shot1001.bmp", "pics\\001\\SHOT1000.BMP").code(), 58);
  EXPECT_EQ(files->folders().scans(), before_moves);
}

// The Unix files on `t` after `moves` screenshots (of `shots` there) went into pics/001: a
// folder used that often is watched from then on.
std::unique_ptr<UnixFiles> WatchedAfterMoves(const TempFolder& t, int shots, int moves) {
  t.Folder("pics/001");
  for (int i = 1; i <= shots; ++i) t.File(ShotName(i));
  auto files = UnixFilesIn(t.path());
  for (int i = 1; i <= moves; ++i) {
    EXPECT_TRUE(files->RenameFile(ShotName(i), "pics\\001\\" + ShotName(i)).ok()) << i;
  }
  EXPECT_GE(files->folders().kept(), 1u);
  return files;
}

TEST(Files, AWatchedFolderTakesInANameSomeoneElseMadeAndRemovedAgain) {
  if (!sys::UsesLinuxCalls()) {
    GTEST_SKIP() << "skipped: the portable build has no reports of others' changes";
  }
  TempFolder t;
  auto files = WatchedAfterMoves(t, 11, 10);
  t.File("pics/001/SHOT011.BMP", "another program's");
  EXPECT_EQ(files->RenameFile("shot011.bmp", "pics\\001\\shot011.bmp").code(), 58);
  EXPECT_EQ(t.Read("shot011.bmp"), "BM");  // it went back
  std::filesystem::remove(t / "pics/001/SHOT011.BMP");
  EXPECT_EQ(files->OpenForInput("pics\\001\\shot011.bmp", 2).code(), 53);
  EXPECT_EQ(files->RenameFile("shot011.bmp", "pics\\001\\shot011.bmp").code(), 0);
  EXPECT_EQ(t.Read("pics/001/shot011.bmp"), "BM");
}

TEST(Files, ASpellingThatArrivesInAnotherWatchedFolderIsNoConflict) {
  if (!sys::UsesLinuxCalls()) {
    GTEST_SKIP() << "skipped: the portable build has no reports of others' changes";
  }
  // pics/001 and pics/002 both watched; another program's SHOT023.BMP arrives in pics/001 just
  // before shot023.bmp is moved into pics/002, and its report is read with the move's own.
  TempFolder t;
  auto files = WatchedAfterMoves(t, 23, 11);
  t.Folder("pics/002");
  for (int i = 12; i <= 22; ++i) {
    ASSERT_TRUE(files->RenameFile(ShotName(i), "pics\\002\\" + ShotName(i)).ok()) << i;
  }
  ASSERT_GE(files->folders().kept(), 2u);
  t.File("pics/001/SHOT023.BMP", "another program's");
  EXPECT_EQ(files->RenameFile("shot023.bmp", "pics\\002\\shot023.bmp").code(), 0);
  EXPECT_TRUE(t.Exists("pics/002/shot023.bmp"));
  // In the folder the move went to, the same report is one.
  t.File("pics/002/SHOT024.BMP", "another program's");
  t.File("shot024.bmp");
  EXPECT_EQ(files->RenameFile("shot024.bmp", "pics\\002\\shot024.bmp").code(), 58);
  EXPECT_TRUE(t.Exists("shot024.bmp"));
}

TEST(Files, ANameFormedTheLongWayIsTheSameOpenFileInAnyCase) {
  TempFolder t;
  t.File("sub/shot001.bmp");
  t.Folder("pics");
  auto files = FilesIn(t.path());
  ASSERT_TRUE(files->OpenForInput("sub\\..\\sub\\shot001.bmp", 1).ok());
  EXPECT_EQ(files->RenameFile("SUB\\..\\SUB\\SHOT001.BMP", "pics\\shot001.bmp").code(), 55);
  EXPECT_EQ(files->OpenForInput("Sub\\..\\sub\\Shot001.bmp", 1).code(), 55);
  EXPECT_TRUE(t.Exists("sub/shot001.bmp"));
}

TEST(Files, OnlyTheTwoProbesAfterAMoveGoByTheNamesItsLookRead) {
  // After the look at a move, the next file's probe and its destination's probe may be
  // answered by what that look read: a watched folder's names, or the listing of a folder used
  // once; an answer given, or a third operation, reads what others did since. Another
  // program's SHOT012.BMP, made right after the move, shows which: from the names it is
  // missing.
  struct Case {
    int moves;    // 11: the folder is watched by then; 1: it is not kept
    int between;  // probes of present files between the move and the destination's probe
    int code;
  } cases[] = {{11, 0, 53}, {11, 1, 53}, {11, 2, 0}, {11, 3, 0},
               {1, 0, 53},  {1, 1, 53},  {1, 2, 0},  {1, 3, 0}};
  for (const Case& c : cases) {
    if (c.moves == 11 && !sys::UsesLinuxCalls()) continue;  // no reports of others' changes
    TempFolder t;
    std::unique_ptr<UnixFiles> files;
    if (c.moves == 11) {
      files = WatchedAfterMoves(t, 12, 11);
    } else {
      t.Folder("pics/001");
      t.File("shot011.bmp");
      t.File("shot012.bmp");
      files = UnixFilesIn(t.path());
      ASSERT_TRUE(files->RenameFile("shot011.bmp", "pics\\001\\shot011.bmp").ok());
      ASSERT_EQ(files->folders().kept(), 0u);
    }
    t.File("pics/001/SHOT012.BMP", "another program's");
    for (int i = 0; i < c.between; ++i) {
      ASSERT_TRUE(files->OpenForInput("shot012.bmp", 1).ok());
      ASSERT_TRUE(files->CloseAll().ok());
    }
    EXPECT_EQ(files->OpenForInput("pics\\001\\shot012.bmp", 2).code(), c.code)
        << c.moves << " " << c.between;
    EXPECT_TRUE(files->CloseAll().ok());
    // One answer from the names at most: the probe after it reads the folder.
    EXPECT_TRUE(files->OpenForInput("pics\\001\\shot012.bmp", 2).ok())
        << c.moves << " " << c.between;
    EXPECT_TRUE(files->CloseAll().ok());
    // And the move of the screenshot refuses the name that another spelling holds.
    EXPECT_EQ(files->RenameFile("shot012.bmp", "pics\\001\\shot012.bmp").code(), 58);
    EXPECT_TRUE(t.Exists("shot012.bmp"));
  }
}

TEST(Files, APlanTakesAFolderItAskedAgainAndAgainAsItReadItAndARunFollowsOthers) {
  // Ten misses in pics/001 keep its names; another program's SHOT050.BMP made after that is
  // seen by files that follow others' changes, and not by a plan's, which watch nothing.
  struct Case {
    Files::OthersChanges others;
    int code;
  } cases[] = {{Files::OthersChanges::kNotFollowed, 53},
               {Files::OthersChanges::kFollowed, sys::UsesLinuxCalls() ? 0 : 53}};
  for (const Case& c : cases) {
    TempFolder t;
    t.Folder("pics/001");
    std::string error;
    auto files = UnixFiles::Open(t.path(), error, c.others);
    ASSERT_TRUE(files) << error;
    for (int i = 1; i <= 10; ++i) {
      ASSERT_EQ(files->OpenForInput("pics\\001\\" + ShotName(i), 2).code(), 53);
    }
    EXPECT_GE(files->folders().kept(), 1u);
    t.File("pics/001/SHOT050.BMP");
    EXPECT_EQ(files->OpenForInput("pics\\001\\shot050.bmp", 2).code(), c.code);
  }
}

TEST(Files, WithoutWatchesAFolderKeptForItsMovesFollowsTheProgramsOwnChanges) {
  // A plan's files watch nothing (nor do any where the kernel has no reports): the folder moved
  // into is kept from its first miss. Its first arrivals are still checked by a listing (another
  // program's SHOT003.BMP refuses the third move), and then the kept names follow every move
  // in, move out and folder made by the program itself.
  TempFolder t;
  t.Folder("pics/001");
  for (int i = 1; i <= 20; ++i) t.File(ShotName(i));
  std::string error;
  auto files = UnixFiles::Open(t.path(), error, Files::OthersChanges::kNotFollowed);
  ASSERT_TRUE(files) << error;
  for (int i = 1; i <= 20; ++i) {
    std::string target = "pics\\001\\" + ShotName(i);
    ASSERT_TRUE(files->OpenForInput(ShotName(i), 1).ok()) << i;
    ASSERT_TRUE(files->CloseAll().ok());
    ASSERT_EQ(files->OpenForInput(target, 2).code(), 53) << i;
    if (i == 3) t.File("pics/001/SHOT003.BMP", "another program's");
    ASSERT_EQ(files->RenameFile(ShotName(i), target).code(), i == 3 ? 58 : 0) << i;
  }
  EXPECT_TRUE(t.Exists("shot003.bmp"));
  ASSERT_GE(files->folders().kept(), 1u);

  std::string spelled;
  EXPECT_TRUE(files->Locate("pics\\001\\SHOT015.BMP", spelled).ok());
  EXPECT_EQ(spelled, "pics/001/shot015.bmp");
  // Moved out and back in under another spelling: the kept names no longer hold the old one.
  ASSERT_TRUE(files->RenameFile("pics\\001\\shot015.bmp", "moved.bmp").ok());
  EXPECT_TRUE(files->RenameFile("moved.bmp", "pics\\001\\Shot015.bmp").ok());
  EXPECT_TRUE(t.Exists("pics/001/Shot015.bmp"));
  // A folder made there holds its name in every spelling.
  ASSERT_TRUE(files->MakeDirectory("pics\\001\\sub").ok());
  EXPECT_EQ(files->MakeDirectory("pics\\001\\SUB").code(), 75);
  EXPECT_FALSE(t.Exists("pics/001/SUB"));
}

TEST(Files, EachAnswerFromMemoryIsGivenWhereTheFilingLoopAsksForIt) {
  // The whole filing program on real files. The answers from memory were each built for the
  // order of its operations (probe the screenshot, probe its destination, move it): a change of
  // that order that leaves one unasked, or asks one out of its reach, shows here.
  const bool reports = sys::UsesLinuxCalls();
  const struct {
    int shots;
    int scansReadAgain;    // the first look after a move reads the folder its probe scanned
    int missingByListing;  // each destination's probe after the first, while not kept
    int missingByReports;  // and once watched (from the tenth move on: kept at the ninth)
  } cases[] = {{5, 1, 4, 0}, {30, 1, 8, reports ? 20 : 0}};
  for (const auto& c : cases) {
    TempFolder t;
    t.Folder("pics/001");
    for (int i = 1; i <= c.shots; ++i) t.File(ShotName(i));
    auto files = UnixFilesIn(t.path());
    FilingHarness h(*files);
    ASSERT_EQ(h.Run(Point::StartUp), 0);
    ASSERT_TRUE(t.Exists("pics/001/" + ShotName(c.shots)));
    FolderCache::Recalls r = files->folders().recalls();
    EXPECT_EQ(r.scansReadAgain, c.scansReadAgain) << c.shots;
    EXPECT_EQ(r.missingByListing, c.missingByListing) << c.shots;
    EXPECT_EQ(r.missingByReports, c.missingByReports) << c.shots;
    EXPECT_EQ(r.listingsReadAgain, 0) << c.shots;  // only a batch's look at what stayed asks
  }
}

TEST(Files, TheNamesOfAFolderAreThoseAMissJustReadThereOrAFreshListing) {
  // A probe's miss reads the folder whole for another spelling; the names asked of that folder
  // by the next operation are that listing's, so another program's shot012.bmp made in between
  // is not among them (where folders are read in one go). Asked later, or of another folder,
  // the names are read afresh.
  struct Case {
    const char* what;
    int between;  // probes of present files between the miss and the names asked
    const char* folder;
    bool seen;
  } cases[] = {
      {"the operation after the miss", 0, "", !sys::UsesLinuxCalls()},
      {"two operations after it", 1, "", true},
      {"another folder", 0, "sub", true},
  };
  for (const Case& c : cases) {
    TempFolder t;
    t.File("shot001.bmp");
    t.Folder("sub");
    auto files = UnixFilesIn(t.path());
    EXPECT_EQ(files->OpenForInput("shot011.bmp", 1).code(), 53) << c.what;
    for (int i = 0; i < c.between; ++i) {
      ASSERT_TRUE(files->OpenForInput("shot001.bmp", 1).ok());
      ASSERT_TRUE(files->CloseAll().ok());
    }
    t.File("shot012.bmp");
    t.File("sub/shot012.bmp");
    std::vector<std::string> names;
    ASSERT_TRUE(files->ListNames(c.folder, names).ok()) << c.what;
    EXPECT_EQ(std::find(names.begin(), names.end(), "shot012.bmp") != names.end(), c.seen)
        << c.what;
  }
}

TEST(Files, AWaitForTheUserBetweenAMoveAndTheNextProbeLeavesNothingAnsweredFromMemory) {
  if (!sys::UsesLinuxCalls()) {
    GTEST_SKIP() << "skipped: the portable build has no reports of others' changes";
  }
  TempFolder t;
  auto files = WatchedAfterMoves(t, 12, 11);
  files->ForgetFolders();  // what a wait for the user does
  t.File("pics/001/SHOT012.BMP", "another program's");
  EXPECT_TRUE(files->OpenForInput("pics\\001\\shot012.bmp", 2).ok());
  EXPECT_TRUE(files->CloseAll().ok());
}

TEST(Files, AFolderReplacedByOthersIsResolvedAgain) {
  TempFolder t;
  t.Folder("PICS/001");
  t.File("shot001.bmp", "first");
  t.File("shot002.bmp", "second");
  auto files = FilesIn(t.path());
  EXPECT_TRUE(files->RenameFile("shot001.bmp", "pics\\001\\shot001.bmp").ok());
  // The folder the program found is moved away and an exact "pics" appears.
  ASSERT_EQ(rename((t / "PICS").c_str(), (t / "old").c_str()), 0);
  t.Folder("pics/001");
  EXPECT_TRUE(files->RenameFile("shot002.bmp", "pics\\001\\shot002.bmp").ok());
  EXPECT_EQ(t.Read("old/001/shot001.bmp"), "first");
  EXPECT_EQ(t.Read("pics/001/shot002.bmp"), "second");
}

TEST(CodeForErrno, OneTableForEveryOperation) {
  struct Case {
    FileOp op;
    int error;
    int code;
  } cases[] = {
      {FileOp::kOpen, ENOENT, 53},
      {FileOp::kOpen, ENOTDIR, 76},
      {FileOp::kOpen, ELOOP, 76},
      {FileOp::kOpen, EISDIR, 75},
      {FileOp::kOpen, EACCES, 75},
      {FileOp::kOpen, EPERM, 75},
      {FileOp::kOpen, EBUSY, 70},
      {FileOp::kOpen, ETXTBSY, 70},
      {FileOp::kOpen, EROFS, 70},
      {FileOp::kOpen, EIO, 57},
      {FileOp::kOpen, EMFILE, 67},
      {FileOp::kOpen, ENFILE, 67},
      {FileOp::kOpen, ENOMEM, 7},
      // A refusal that shows the name is there is never "not found".
      {FileOp::kOpen, EAGAIN, 70},
      {FileOp::kOpen, EWOULDBLOCK, 70},
      {FileOp::kOpen, ENXIO, 75},
      {FileOp::kOpen, ENODEV, 75},
      {FileOp::kOpen, EOPNOTSUPP, 75},
      {FileOp::kOpen, ENOSPC, 57},
      {FileOp::kOpen, EINVAL, 57},
      {FileOp::kOpen, EOVERFLOW, 57},
      {FileOp::kFolder, EMFILE, 67},
      {FileOp::kFolder, ENOMEM, 7},
      {FileOp::kRename, ENFILE, 67},
      {FileOp::kMakeDirectory, ENOMEM, 7},
      {FileOp::kRename, EEXIST, 58},
      {FileOp::kRename, ENOTEMPTY, 58},
      {FileOp::kRename, EACCES, 75},
      {FileOp::kRename, EPERM, 75},
      {FileOp::kRename, EXDEV, 74},
      {FileOp::kRename, ENOTDIR, 76},
      {FileOp::kRename, ELOOP, 76},
      {FileOp::kRename, ENOENT, 53},
      {FileOp::kRename, EROFS, 70},
      {FileOp::kRename, EIO, 57},
      {FileOp::kRename, EINVAL, 5},
      // A full disk refuses a rename too (a new entry in a full folder).
      {FileOp::kRename, ENOSPC, 61},
      {FileOp::kRename, EDQUOT, 61},
      // A share whose server or connection went away says so, whatever the call.
      {FileOp::kOpen, ENOTCONN, 68},
      {FileOp::kRename, ENOTCONN, 68},
      {FileOp::kFolder, ECONNABORTED, 68},
      {FileOp::kMakeDirectory, ESTALE, 68},
      {FileOp::kClose, ETIMEDOUT, 68},
      {FileOp::kMakeDirectory, EEXIST, 75},
      {FileOp::kMakeDirectory, ENOENT, 76},
      {FileOp::kMakeDirectory, ENOSPC, 61},
      {FileOp::kMakeDirectory, EDQUOT, 61},
      {FileOp::kMakeDirectory, EACCES, 75},
      {FileOp::kMakeDirectory, EROFS, 70},
      {FileOp::kMakeDirectory, ELOOP, 76},
      {FileOp::kMakeDirectory, EINVAL, 76},
      {FileOp::kFolder, ENOENT, 76},
      {FileOp::kFolder, EACCES, 75},
      {FileOp::kFolder, EIO, 57},
      {FileOp::kClose, EIO, 57},
      {FileOp::kClose, EBADF, 75},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodeForErrno(c.op, c.error), c.code)
        << static_cast<int>(c.op) << " errno " << c.error;
  }
}

// Runs `body` in a child as an unprivileged user, the owner of the folder's tree: as root the
// tree is given to "nobody" first, since root passes every permission. `prepare` then sets
// the modes (and owners) the case needs. The child's exit status, or 100 when privileges
// cannot be dropped here.
int AsUnprivileged(const TempFolder& t, const std::function<void(bool root)>& prepare,
                   const std::function<int()>& body) {
  bool root = geteuid() == 0;
  if (root) {
    for (const auto& entry : fs::recursive_directory_iterator(t.path())) {
      if (lchown(entry.path().c_str(), 65534, 65534) != 0) return 100;
    }
    if (chown(t.path().c_str(), 65534, 65534) != 0) return 100;
  }
  prepare(root);
  pid_t pid = fork();
  if (pid == 0) {
    if (root && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

// Each check of a child: bit i set when check i failed.
int Failed(std::initializer_list<bool> checks) {
  int bits = 0, i = 0;
  for (bool ok : checks) bits |= ok ? 0 : 1 << i++;
  return bits;
}

TEST(FilesAsAnUnprivilegedUser, AFolderThatMayBeWrittenButNotListedWorksForNamesAsWritten) {
#ifndef O_SEARCH
  if (!sys::UsesLinuxCalls()) {
    GTEST_SKIP() << "skipped: without O_PATH or O_SEARCH no folder opens for searching alone";
  }
#endif
  TempFolder t;
  Build(t, {"game/shot001.bmp", "game/SHOT002.BMP", "game/pics/001/"});
  std::string game = t / "game";
  int result = AsUnprivileged(
      t, [&](bool) { ASSERT_EQ(chmod(game.c_str(), 0300), 0); },
      [&] {
        auto files = FilesIn(game);
        Status probe = files->OpenForInput("shot001.bmp", 1);
        Status close = files->CloseAll();
        Status destination = files->OpenForInput("pics\\001\\shot001.bmp", 2);
        Status move = files->RenameFile("shot001.bmp", "pics\\001\\shot001.bmp");
        Status made = files->MakeDirectory("pics\\002");
        // Not listable: no other spelling can be found, so the upper-case name is missing.
        Status variant = files->OpenForInput("shot002.bmp", 1);
        return Failed({probe.ok(), close.ok(), destination.code() == 53, move.ok(), made.ok(),
                       variant.code() == 53});
      });
  chmod(game.c_str(), 0755);
  if (result == 100) GTEST_SKIP() << "cannot drop root privileges here";
  EXPECT_EQ(result, 0) << "bit i: check i failed";
  EXPECT_TRUE(t.Exists("game/pics/001/shot001.bmp"));
  EXPECT_TRUE(t.Exists("game/pics/002"));
}

TEST(FilesAsAnUnprivilegedUser, ASubFolderThatMayBeWrittenButNotListedTakesTheFile) {
  TempFolder t;
  Build(t, {"shot001.bmp", "pics/001/"});
  int result = AsUnprivileged(
      t, [&](bool) { ASSERT_EQ(chmod((t / "pics/001").c_str(), 0300), 0); },
      [&] {
        auto files = FilesIn(t.path());
        Status free = files->OpenForInput("pics\\001\\shot001.bmp", 2);
        Status move = files->RenameFile("shot001.bmp", "pics\\001\\shot001.bmp");
        Status there = files->OpenForInput("pics\\001\\shot001.bmp", 2);
        return Failed({free.code() == 53, move.ok(), there.ok()});
      });
  chmod((t / "pics/001").c_str(), 0755);
  if (result == 100) GTEST_SKIP() << "cannot drop root privileges here";
  EXPECT_EQ(result, 0) << "bit i: check i failed";
  EXPECT_TRUE(t.Exists("pics/001/shot001.bmp"));
}

TEST(FilesAsAnUnprivilegedUser, RefusalsForLackOfPermissionAre75) {
  TempFolder t;
  Build(t, {"shot001.bmp", "pics/001/", "locked/001/shot001.bmp"});
  int result = AsUnprivileged(
      t,
      [&](bool root) {
        // pics/001 belongs to someone else and may not be written.
        if (root) {
          ASSERT_EQ(chown((t / "pics/001").c_str(), 0, 0), 0);
        }
        ASSERT_EQ(chmod((t / "pics/001").c_str(), 0555), 0);
        ASSERT_EQ(chmod((t / "locked").c_str(), 0), 0);
      },
      [&] {
        auto files = FilesIn(t.path());
        Status move = files->RenameFile("shot001.bmp", "pics\\001\\shot001.bmp");
        Status probe = files->OpenForInput("locked\\001\\shot001.bmp", 1);
        Status made = files->MakeDirectory("locked\\002");
        return Failed({move.code() == 75, probe.code() == 75, made.code() == 75});
      });
  chmod((t / "pics/001").c_str(), 0755);
  chmod((t / "locked").c_str(), 0755);
  if (result == 100) GTEST_SKIP() << "cannot drop root privileges here";
  EXPECT_EQ(result, 0) << "bit i: check i failed";
  EXPECT_TRUE(t.Exists("shot001.bmp"));
  EXPECT_FALSE(t.Exists("pics/001/shot001.bmp"));
}

// Asked again, a file this user may no longer read is refused as the open would refuse it.
TEST(FilesAsAnUnprivilegedUser, ANameAskedAgainThatMayNoLongerBeReadIsRefused) {
  TempFolder t;
  Build(t, {"shot001.bmp"});
  std::string shot = t / "shot001.bmp";
  int result = AsUnprivileged(
      t, [&](bool) {},
      [&] {
        auto files = FilesIn(t.path());
        Status first = files->OpenForInput("shot001.bmp", 1);
        Status closed = files->CloseAll();
        Status again = files->OpenForInput("shot001.bmp", 1);
        Status closedAgain = files->CloseAll();
        chmod(shot.c_str(), 0200);
        Status refused = files->OpenForInput("shot001.bmp", 1);
        return Failed(
            {first.ok(), closed.ok(), again.ok(), closedAgain.ok(), refused.code() == 75});
      });
  chmod(shot.c_str(), 0644);
  if (result == 100) GTEST_SKIP() << "cannot drop root privileges here";
  EXPECT_EQ(result, 0) << "bit i: check i failed";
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
  auto files = FilesIn(t.path());
  EXPECT_EQ(files->RenameFile("shot001.bmp", "pics\\shot001.bmp").code(), 74);
  EXPECT_EQ(t.Read("shot001.bmp"), "picture");
  rmdir(other);
}

}  // namespace
}  // namespace drospikr
