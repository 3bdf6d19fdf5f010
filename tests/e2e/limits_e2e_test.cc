// The program under the limits of its host: few open files, little memory, a start folder
// deeper than PATH_MAX. Each run ends as it would without the limit, or, where the limit leaves
// no way on, with one line and the terminal given back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "e2e/emulated_terminal.h"
#include "e2e/texts.h"
#include "temp_folder.h"

namespace drospikr::e2e {
namespace {

TEST(Limits, FewOpenFilesEndTheRunAsWithoutTheLimit) {
  // Thirty big sub-folders, each holding the name in another case: every probe needs the
  // folder's names, and every one is big enough to be worth keeping.
  TempFolder t;
  t.File(ShotName(1));
  for (int i = 1; i <= 30; ++i) {
    for (int n = 0; n < 600; ++n) t.File(PicsFolder(i) + "/x" + std::to_string(n) + ".bmp");
    t.File(PicsFolder(i) + "/SHOT001.BMP");
  }
  t.Folder(PicsFolder(31));
  SessionOptions options = OptionsFor(t.path());
  options.openFilesLimit = 24;
  EmulatedTerminal s(options);
  ASSERT_TRUE(s.WaitForText(19, kSummaryPrompt, 20000)) << Trimmed(s.Row(1));
  EXPECT_EQ(Trimmed(s.Row(13)), "The program couldn't find anymore bitmaps to copy.");
  EXPECT_EQ(Trimmed(s.Row(16)), "Moved 1 files.");
  s.Send("x");
  EXPECT_EQ(s.WaitForExit(), 0);
  EXPECT_TRUE(t.Exists(PicsFolder(31) + "/" + ShotName(1)));
}

// The watches go as the wait for the last key begins, so that the kernel retires them while
// the user is away and the end does not wait for it.
TEST(Limits, EveryWatchIsTakenAwayBeforeTheLastKeyAndNoProcessIsStarted) {
  if (!DROSPIKR_LINUX_CALLS) GTEST_SKIP() << "skipped: this build watches no folder";
  SKIP_WITHOUT_STRACE();
  // Twelve files into one sub-folder: used that often, it is watched.
  TempFolder t, logs;
  for (int i = 1; i <= 12; ++i) t.File(ShotName(i));
  t.Folder("pics");
  SessionOptions options = OptionsFor(t.path());
  std::string trace = logs / "trace";
  RunUnderStrace(options, {}, trace);
  EmulatedTerminal s(options);
  ASSERT_TRUE(s.WaitForText(19, kSummaryPrompt)) << Trimmed(s.Row(1));
  EXPECT_EQ(Trimmed(s.Row(16)), "Moved 12 files.");
  s.Send("x");
  EXPECT_EQ(s.WaitForExit(), 0);
  std::istringstream lines(logs.Read("trace"));
  std::set<std::string> added, removed;
  const std::regex add(R"(inotify_add_watch\(\d+, .*\)\s+= (\d+))");
  const std::regex rm(R"(inotify_rm_watch\(\d+, (\d+)\)\s+= 0)");
  bool keyRead = false;
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, add)) added.insert(m[1]);
    if (std::regex_search(line, m, rm)) {
      removed.insert(m[1]);
      EXPECT_FALSE(keyRead) << "a watch taken away after the last key: " << line;
    }
    keyRead = keyRead || line.find("read(0, \"x\"") != std::string::npos;
    for (const char* start : {"clone(", "clone3(", "fork(", "vfork("}) {
      EXPECT_EQ(line.find(start), std::string::npos) << line;
    }
  }
  EXPECT_FALSE(added.empty());
  EXPECT_EQ(removed, added);
}

// True when the program starts at all within `kb` of address space: it answers --version.
// Below that, the loader or the C library's own start finds no room, before the program runs.
bool StartsWithin(const std::string& folder, long kb) {
  SessionOptions options = OptionsFor(folder);
  options.arguments = {"--version"};
  options.addressSpaceKb = kb;
  EmulatedTerminal s(options);
  return s.WaitForExit() == 0;
}

TEST(Limits, AnAllocationThatFailsEndsWithOneLineAndTheTerminalGivenBack) {
  if (kSanitized) GTEST_SKIP() << "skipped: the sanitizers need more address space";
  // Somewhere between too little to start and enough to run, an allocation fails.
  int failed = 0;
  for (long kb = 1000; kb <= 4400; kb += 100) {
    TempFolder t, logs;
    if (!StartsWithin(t.path(), kb)) continue;
    Batch(t);
    SessionOptions options = OptionsFor(t.path());
    options.addressSpaceKb = kb;
    options.stderrFile = logs / "err";
    EmulatedTerminal s(options);
    s.WaitUntil([&] { return s.exited() || Trimmed(s.Row(19)) == kSummaryPrompt; });
    if (!s.exited()) s.Send("x");
    int status = s.WaitForExit();
    std::string error = logs.Read("err");
    EXPECT_TRUE(status == 0 || status == 1) << kb << " KB: " << status << " " << error;
    if (status == 1) {
      ++failed;
      EXPECT_EQ(error, "drospikr: out of memory\n") << kb;
    }
    EXPECT_TRUE(SameSettings(s.SettingsNow(), s.settingsBefore())) << kb;
  }
  if (failed == 0) GTEST_SKIP() << "skipped: no limit here made an allocation fail";
}

// Makes `depth` folders of 100 characters each below `top`; their path.
std::string DeepFolder(const std::string& top, int depth) {
  std::string name(100, 'd'), path = top;
  int fd = open(top.c_str(), O_DIRECTORY | O_RDONLY);
  for (int i = 0; i < depth; ++i) {
    mkdirat(fd, name.c_str(), 0755);
    int next = openat(fd, name.c_str(), O_DIRECTORY | O_RDONLY);
    close(fd);
    fd = next;
    path += "/" + name;
  }
  close(fd);
  return path;
}

// Removes what DeepFolder made, which paths are too long to name.
void RemoveBelow(int fd) {
  for (const char* entry : {"shot001.bmp", "pics/001/shot001.bmp", "pics/001", "pics"}) {
    unlinkat(fd, entry, std::string(entry).find('.') == std::string::npos ? AT_REMOVEDIR : 0);
  }
  std::string name(100, 'd');
  int child = openat(fd, name.c_str(), O_DIRECTORY | O_RDONLY);
  if (child < 0) return;
  RemoveBelow(child);
  close(child);
  unlinkat(fd, name.c_str(), AT_REMOVEDIR);
}

TEST(Limits, AStartFolderDeeperThanPathMaxFilesAsAnyOther) {
  TempFolder t;
  std::string deep = DeepFolder(t.path(), 45);
  ASSERT_GT(deep.size(), static_cast<size_t>(PATH_MAX));
  int top = open(t.path().c_str(), O_DIRECTORY | O_RDONLY);
  {
    int fd = open(t.path().c_str(), O_DIRECTORY | O_RDONLY);
    std::string name(100, 'd');
    for (int i = 0; i < 45; ++i) {
      int next = openat(fd, name.c_str(), O_DIRECTORY | O_RDONLY);
      close(fd);
      fd = next;
    }
    mkdirat(fd, "pics", 0755);
    mkdirat(fd, "pics/001", 0755);
    close(openat(fd, "shot001.bmp", O_CREAT | O_WRONLY, 0644));
    EmulatedTerminal s(OptionsFor(deep));
    ASSERT_TRUE(s.WaitForText(19, kSummaryPrompt)) << Trimmed(s.Row(1));
    EXPECT_EQ(Trimmed(s.Row(16)), "Moved 1 files.");
    s.Send("x");
    EXPECT_EQ(s.WaitForExit(), 0);
    struct stat st;
    EXPECT_EQ(fstatat(fd, "pics/001/shot001.bmp", &st, 0), 0);
    close(fd);
  }
  RemoveBelow(top);
  close(top);
}

}  // namespace
}  // namespace drospikr::e2e
