#include "services/files/folder_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>

#include "temp_folder.h"

namespace drospikr {
namespace {

const std::vector<std::string> kPics001 = {"pics", "001"};

struct Mode {
  const char* what;
  bool watch;
};
const Mode kModes[] = {{"with the kernel's reports", true}, {"without them", false}};

// Asks for a spelling in pics/001 the way an operation does: resolve, then ask.
std::optional<std::string> Ask(FolderCache& cache, int base, const std::string& name) {
  FolderRef folder;
  EXPECT_TRUE(cache.Resolve(base, kPics001, folder).ok());
  return cache.Spelling(folder, name);
}

TEST(FolderCache, EveryChangeIsSeenAndOnlyAFolderAskedAgainAndAgainIsKept) {
  for (const Mode& m : kModes) {
    TempFolder t;
    t.File("PICS/001/shot001.bmp");
    UniqueFd start(open(t.path().c_str(), O_PATH | O_DIRECTORY));
    FolderCache cache(m.watch);
    int base = cache.AddBase(start.get());
    for (int i = 0; i < 10; ++i) {
      ASSERT_EQ(Ask(cache, base, "SHOT001.BMP"), "shot001.bmp") << m.what;
      ASSERT_EQ(Ask(cache, base, "shot002.bmp"), std::nullopt) << m.what;
    }
    // Asked again and again, a folder that can be watched costs no scan any more; one that
    // cannot is scanned at every ask.
    int scans = cache.scans();
    for (int i = 0; i < 10; ++i) ASSERT_EQ(Ask(cache, base, "SHOT001.BMP"), "shot001.bmp");
    if (m.watch) {
      EXPECT_EQ(cache.scans(), scans) << m.what;
    } else {
      EXPECT_GE(cache.scans(), scans + 10) << m.what;
    }

    t.File("PICS/001/Shot002.bmp");  // someone else adds a name
    EXPECT_EQ(Ask(cache, base, "shot002.bmp"), "Shot002.bmp") << m.what;
    t.File("pics/001/shot003.bmp");  // and an exact "pics", which now wins
    EXPECT_EQ(Ask(cache, base, "shot003.bmp"), "shot003.bmp") << m.what;
    EXPECT_EQ(Ask(cache, base, "shot002.bmp"), std::nullopt) << m.what;
  }
}

TEST(FolderCache, ABigFolderIsKeptFromItsFirstScanOrListedWhole) {
  TempFolder t;
  const int kNames = 3000;
  for (int i = 0; i < kNames; ++i) t.File("pics/001/other" + std::to_string(i) + ".bmp");
  UniqueFd start(open(t.path().c_str(), O_PATH | O_DIRECTORY));
  for (const Mode& m : kModes) {
    FolderCache cache(m.watch);
    int base = cache.AddBase(start.get());
    for (int ask = 0; ask < 3; ++ask) {
      FolderRef folder;
      ASSERT_TRUE(cache.Resolve(base, kPics001, folder).ok());
      int found = 0;
      for (int i = 0; i < kNames; ++i) {
        std::string asked = "OTHER" + std::to_string(i) + ".BMP";
        found += cache.Spelling(folder, asked) == LowerName(asked);
      }
      EXPECT_EQ(found, kNames) << m.what;
    }
    EXPECT_EQ(cache.scans(), m.watch ? 1 : 3) << m.what;
    EXPECT_EQ(cache.kept(), m.watch ? 2u : 0u) << m.what;
  }
}

TEST(FolderCache, ItsEndLeavesNoChildToReap) {
  // The kernel's watches are retired by a detached process, which must not stay our child.
  TempFolder t;
  t.File("pics/001/shot001.bmp");
  {
    UniqueFd start(open(t.path().c_str(), O_PATH | O_DIRECTORY));
    FolderCache cache;
    int base = cache.AddBase(start.get());
    for (int i = 0; i < 10; ++i) ASSERT_EQ(Ask(cache, base, "SHOT001.BMP"), "shot001.bmp");
    ASSERT_EQ(cache.kept(), 2u);
  }
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(FolderCache, ComponentsResolveAsWrittenFirstThenByTheFirstVariant) {
  struct Case {
    const char* what;
    std::vector<std::string> folders;
    int code;
    std::string found;  // the folder reached, told by the file in it
  } cases[] = {
      {"as written", {"pics/001"}, 0, "pics/001"},
      {"a variant", {"Pics/001"}, 0, "Pics/001"},
      {"an exact match wins", {"pics/001", "PICS/001"}, 0, "pics/001"},
      {"the first variant in byte order", {"Pics/001", "PICS/001"}, 0, "PICS/001"},
      {"missing in every spelling", {"pictures/001"}, 76, ""},
      {"the exact name is no folder", {"PICS/001"}, 76, ""},
  };
  for (const Case& c : cases) {
    TempFolder t;
    for (const std::string& f : c.folders) t.File(f + "/here", f);
    if (std::string(c.what) == "the exact name is no folder") t.File("pics");
    UniqueFd start(open(t.path().c_str(), O_PATH | O_DIRECTORY));
    FolderCache cache;
    int base = cache.AddBase(start.get());
    FolderRef folder;
    Status s = cache.Resolve(base, kPics001, folder);
    EXPECT_EQ(s.code(), c.code) << c.what;
    if (!s.ok()) continue;
    char content[32] = {};
    int fd = openat(folder.fd(), "here", O_RDONLY);
    ASSERT_GE(fd, 0) << c.what;
    ASSERT_GT(read(fd, content, sizeof content - 1), 0);
    close(fd);
    EXPECT_EQ(std::string(content), c.found) << c.what;
  }
}

}  // namespace
}  // namespace drospikr
