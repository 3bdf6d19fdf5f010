// The program killed at random moments of a large batch: no screenshot is ever lost, doubled
// or changed, and a second run on what is left loses nothing either.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "e2e/emulated_terminal.h"
#include "temp_folder.h"

namespace drospikr::e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kShots = 999;

std::string Content(int n) { return "BM screenshot " + std::to_string(n) + std::string(64, 'x'); }

// Starts the program in `folder` with no terminal at all, so that nothing waits for a key.
pid_t Start(const std::string& folder) {
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (chdir(folder.c_str()) != 0) _exit(126);
    execl(ProgramPath(), "drospikr", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

long NowUs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000L + ts.tv_nsec / 1000;
}

// Every screenshot's content, by where it is; a file that is no screenshot fails the test. With
// `killed`, the record of the moves of a run killed half way is left out: the next run's.
std::multimap<std::string, std::string> Screenshots(const TempFolder& t, bool killed) {
  std::multimap<std::string, std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(t.path())) {
    if (!entry.is_regular_file()) continue;
    std::string relative = entry.path().lexically_relative(t.path()).string();
    if (killed && relative.find("/.drospikr-moves/") != std::string::npos) continue;
    found.emplace(t.Read(relative), relative);
  }
  return found;
}

void ExpectEveryScreenshotOnceAndUnchanged(const TempFolder& t, const std::string& when,
                                           bool killed) {
  auto found = Screenshots(t, killed);
  // A move by a hard link, then the old name removed, killed between the two, leaves one file
  // under two names: not a copy. Each file counts once.
  std::set<std::pair<dev_t, ino_t>> seen;
  for (auto it = found.begin(); it != found.end();) {
    struct stat st;
    if (stat((t / it->second).c_str(), &st) == 0 && !seen.insert({st.st_dev, st.st_ino}).second) {
      it = found.erase(it);
    } else {
      ++it;
    }
  }
  EXPECT_EQ(found.size(), static_cast<size_t>(kShots)) << when;
  for (int n = 1; n <= kShots; ++n) {
    auto [first, last] = found.equal_range(Content(n));
    ASSERT_EQ(std::distance(first, last), 1) << when << ": " << ShotName(n);
    EXPECT_EQ(fs::path(first->second).filename(), ShotName(n)) << when;
  }
}

TEST(Crash, KilledAtAnyMomentNoScreenshotIsLostDoubledOrChanged) {
  auto make = [](const TempFolder& t) {
    t.Folder("pics/001");
    for (int n = 1; n <= kShots; ++n) t.File(ShotName(n), Content(n));
  };
  // How long a whole batch takes here: the kills fall within it.
  long whole;
  {
    TempFolder t;
    make(t);
    long start = NowUs();
    pid_t pid = Start(t.path());
    int status;
    waitpid(pid, &status, 0);
    whole = NowUs() - start;
    ASSERT_TRUE(t.Exists("pics/002/shot001.bmp") || t.Exists("pics/001/shot999.bmp"));
  }
  std::mt19937 random(20261222);
  std::uniform_int_distribution<long> moment(0, whole);
  std::uniform_int_distribution<int> progress(1, kShots - 10);
  int midBatch = 0;  // kills that fell among the moves
  for (int trial = 0; trial < 24; ++trial) {
    TempFolder t;
    make(t);
    // Two thirds of the kills come once a random number of files has moved, whatever the
    // machine's speed; the rest at a random moment of a whole run's time, start-up included.
    bool byProgress = trial % 3 != 0;
    long delay = moment(random);
    int moved = progress(random);
    pid_t pid = Start(t.path());
    if (byProgress) {
      std::string mark = t / ("pics/001/" + ShotName(moved));
      for (long waited = 0; access(mark.c_str(), F_OK) != 0 && waited < 20000000; waited += 20) {
        usleep(20);
      }
    } else {
      usleep(static_cast<useconds_t>(delay));
    }
    kill(pid, SIGKILL);
    int status;
    waitpid(pid, &status, 0);
    std::string when = byProgress ? "killed after " + ShotName(moved) + " moved"
                                  : "killed after " + std::to_string(delay) + " us";
    ExpectEveryScreenshotOnceAndUnchanged(t, when, /*killed=*/true);
    int left = 0;
    for (int n = 1; n <= kShots; ++n) left += t.Exists(ShotName(n));
    midBatch += left > 0 && left < kShots;
    waitpid(Start(t.path()), &status, 0);
    ExpectEveryScreenshotOnceAndUnchanged(t, when + ", then run again", /*killed=*/false);
  }
  // The moments are spread over the whole run; most fall among the moves.
  EXPECT_GE(midBatch, 12);
}

}  // namespace
}  // namespace drospikr::e2e
