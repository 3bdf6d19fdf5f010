#include "services/files/folder_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "services/system_calls.h"
#include "temp_folder.h"

namespace drospikr {
namespace {

const std::vector<std::string> kPics001 = {"pics", "001"};

struct Mode {
  const char* what;
  bool watch;
};
const Mode kModes[] = {{"with the kernel's reports", true}, {"without them", false}};
// Whether a cache of the mode gets the kernel's reports: the portable build has none.
bool Watches(const Mode& m) { return m.watch && sys::UsesLinuxCalls(); }

// Asks for a spelling in pics/001 the way an operation does: resolve, then ask.
std::optional<std::string> Ask(FolderCache& cache, int base, const std::string& name) {
  FolderRef folder;
  EXPECT_TRUE(cache.resolver().Resolve(base, kPics001, folder).ok());
  int code = 0;
  std::optional<std::string> spelling = cache.resolver().Spelling(folder, name, code);
  EXPECT_EQ(code, 0);
  return spelling;
}

TEST(FolderCache, EveryChangeIsSeenAndOnlyAFolderAskedAgainAndAgainIsKept) {
  for (const Mode& m : kModes) {
    TempFolder t;
    t.File("PICS/001/shot001.bmp");
    UniqueFd start(open(t.path().c_str(), O_PATH | O_DIRECTORY));
    FolderCache cache(m.watch);
    int base = cache.watches().AddBase(start.get());
    for (int i = 0; i < 10; ++i) {
      ASSERT_EQ(Ask(cache, base, "SHOT001.BMP"), "shot001.bmp") << m.what;
      ASSERT_EQ(Ask(cache, base, "shot002.bmp"), std::nullopt) << m.what;
    }
    // Asked again and again, a folder costs no scan any more, with watches or without.
    int scans = cache.scans();
    for (int i = 0; i < 10; ++i) ASSERT_EQ(Ask(cache, base, "SHOT001.BMP"), "shot001.bmp");
    EXPECT_EQ(cache.scans(), scans) << m.what;

    t.File("PICS/001/Shot002.bmp");  // someone else adds a name
    if (!Watches(m)) {
      // Without the kernel's reports a kept folder trusts its names: others' changes are
      // seen by the probes of names as written alone.
      EXPECT_EQ(Ask(cache, base, "shot002.bmp"), std::nullopt) << m.what;
      continue;
    }
    EXPECT_EQ(Ask(cache, base, "shot002.bmp"), "Shot002.bmp") << m.what;
    t.File("pics/001/shot003.bmp");  // and an exact "pics", which now wins
    EXPECT_EQ(Ask(cache, base, "shot003.bmp"), "shot003.bmp") << m.what;
    EXPECT_EQ(Ask(cache, base, "shot002.bmp"), std::nullopt) << m.what;
  }
}

TEST(FolderCache, LettingGoKeepsNothingAndLaterQuestionsAreAnsweredAfresh) {
  for (const Mode& m : kModes) {
    TempFolder t;
    t.File("pics/001/shot001.bmp");
    UniqueFd start(open(t.path().c_str(), O_PATH | O_DIRECTORY));
    FolderCache cache(m.watch);
    int base = cache.watches().AddBase(start.get());
    for (int i = 0; i < 10; ++i) ASSERT_EQ(Ask(cache, base, "SHOT001.BMP"), "shot001.bmp");
    ASSERT_GT(cache.kept(), 0u) << m.what;
    cache.LetGo();
    EXPECT_EQ(cache.kept(), 0u) << m.what;
    // A change made now is seen, though no watch is left to report it.
    t.File("pics/001/Shot002.bmp");
    int scans = cache.scans();
    EXPECT_EQ(Ask(cache, base, "shot002.bmp"), "Shot002.bmp") << m.what;
    EXPECT_EQ(cache.scans(), scans + 1) << m.what;
  }
}

// The look after a move reads again the folder the probe scanned a moment before, unless that
// folder is no longer where the path leads.
TEST(FolderCache, TheLookAfterAMoveReadsTheFolderThePathLeadsTo) {
  for (bool replaced : {false, true}) {
    TempFolder t;
    t.Folder("pics/001");
    UniqueFd start(open(t.path().c_str(), O_PATH | O_DIRECTORY));
    FolderCache cache;
    int base = cache.watches().AddBase(start.get());
    ASSERT_EQ(Ask(cache, base, "shot001.bmp"), std::nullopt);
    if (replaced) {
      ASSERT_EQ(rename((t / "pics/001").c_str(), (t / "pics/old").c_str()), 0);
      t.Folder("pics/001");
    }
    t.File("pics/001/SHOT001.BMP");  // someone else's, while the move was under way
    t.File("pics/001/shot001.bmp");  // as the program's rename would
    FolderRef folder;
    ASSERT_TRUE(cache.resolver()
                    .Resolve(base, kPics001, folder, FolderResolver::Resolving::kAsWritten)
                    .ok());
    int code = 0;
    EXPECT_TRUE(cache.check().HeldInAnotherSpelling(folder, "shot001.bmp", code)) << replaced;
    EXPECT_EQ(code, 0);
  }
}

TEST(FolderCache, WithoutWatchesAKeptFolderFollowsTheProgramsOwnChanges) {
  TempFolder t;
  t.Folder("pics/001");
  for (int i = 0; i < 3000; ++i) t.File("pics/001/old" + std::to_string(i) + ".bmp");
  UniqueFd start(open(t.path().c_str(), O_PATH | O_DIRECTORY));
  FolderCache cache(/*watch=*/false);
  int base = cache.watches().AddBase(start.get());
  for (int i = 0; i < 999; ++i) {
    std::string name = "shot" + std::to_string(i) + ".bmp";
    ASSERT_EQ(Ask(cache, base, name), std::nullopt);
    t.File("pics/001/" + name);  // as the program's rename would
    FolderRef folder;
    ASSERT_TRUE(cache.resolver()
                    .Resolve(base, kPics001, folder, FolderResolver::Resolving::kAsLastRead)
                    .ok());
    cache.check().NameAdded(folder, name);
    int code = 0;
    ASSERT_FALSE(cache.check().HeldInAnotherSpelling(folder, name, code));
    ASSERT_EQ(Ask(cache, base, "SHOT" + std::to_string(i) + ".BMP"), name);
  }
  // A few listings for the first arrivals, then none: linear, not a listing for each.
  EXPECT_LE(cache.scans(), 10);
}

// The kernel's reports, as they may reach the program: as given, lost to an overflow of the
// kernel's queue (each read brings one overflow report instead), or not readable at all.
class ScriptedReports : public FolderSource {
 public:
  enum class Reports { kAsGiven, kLostToAnOverflow, kUnreadable };
  explicit ScriptedReports(Reports reports) : reports_(reports) {}

  int WatchRead(int instance, char* buffer, size_t bufferBytes,
                void (*each)(int watch, uint32_t events, std::string_view name, void* context),
                void* context) override {
    switch (reports_) {
      case Reports::kAsGiven:
        return FolderSource::WatchRead(instance, buffer, bufferBytes, each, context);
      case Reports::kUnreadable:
        errno = EIO;
        return -1;
      case Reports::kLostToAnOverflow:
        break;
    }
    bool any = false;
    int more = FolderSource::WatchRead(
        instance, buffer, bufferBytes,
        [](int, uint32_t, std::string_view, void* seen) { *static_cast<bool*>(seen) = true; },
        &any);
    if (any) each(-1, sys::kOverflow, {}, context);
    return more;
  }

 private:
  Reports reports_;
};

TEST(FolderCache, AKeptFolderWhoseReportsAreLostOrUnreadableIsReadAfresh) {
  if (!sys::UsesLinuxCalls()) GTEST_SKIP() << "skipped: this build has no kernel reports";
  using Reports = ScriptedReports::Reports;
  for (Reports reports : {Reports::kAsGiven, Reports::kLostToAnOverflow, Reports::kUnreadable}) {
    TempFolder t;
    t.File("pics/001/shot001.bmp");
    UniqueFd start(open(t.path().c_str(), O_PATH | O_DIRECTORY));
    ScriptedReports source(reports);
    FolderCache cache(/*watch=*/true, source);
    int base = cache.watches().AddBase(start.get());
    for (int i = 0; i < 10; ++i) ASSERT_EQ(Ask(cache, base, "SHOT001.BMP"), "shot001.bmp");
    ASSERT_GT(cache.kept(), 0u);
    t.File("pics/001/SHOT012.BMP");  // someone else's, its report as the source gives it
    EXPECT_EQ(Ask(cache, base, "shot012.bmp"), "SHOT012.BMP") << static_cast<int>(reports);
  }
}

// A listing read from the system, its first read cut short after `after` names by `error`,
// as a folder removed meanwhile or a failing disk may cut it.
class CutShortListing : public FolderSource {
 public:
  CutShortListing(int after, int error) : after_(after), error_(error) {}

  int ReadFolder(int dirFd, char* buffer, size_t bufferBytes, size_t stopAfterBytes,
                 void (*each)(std::string_view name, void* context), void* context,
                 size_t* whole) override {
    if (cut_)
      return FolderSource::ReadFolder(dirFd, buffer, bufferBytes, stopAfterBytes, each, context,
                                      whole);
    cut_ = true;
    struct Cut {
      int left;
      void (*each)(std::string_view name, void* context);
      void* context;
    } cut{after_, each, context};
    int result = FolderSource::ReadFolder(
        dirFd, buffer, bufferBytes, stopAfterBytes,
        [](std::string_view name, void* context) {
          auto& c = *static_cast<Cut*>(context);
          if (c.left-- > 0) c.each(name, c.context);
        },
        &cut, whole);
    if (result != 0) return result;
    if (whole) *whole = 0;
    errno = error_;
    return -1;
  }

 private:
  int after_, error_;
  bool cut_ = false;
};

TEST(FolderCache, AListingCutShortAnswersNothingFromItsPartAndIsReadAgainNextTime) {
  const struct {
    int error;
    int code;  // raised: the folder could not be looked at; 0: it went away, no spelling there
  } cases[] = {{ENOENT, 0}, {EIO, 57}, {EMFILE, 67}, {ENOMEM, 7}};
  for (const auto& c : cases) {
    TempFolder t;
    for (int i = 0; i < 5; ++i) t.File("pics/001/other" + std::to_string(i) + ".bmp");
    t.File("pics/001/SHOT001.BMP");
    UniqueFd start(open(t.path().c_str(), O_PATH | O_DIRECTORY));
    // Cut after every name but the other spelling, wherever the file system lists it.
    CutShortListing source(/*after=*/5, c.error);
    FolderCache cache(/*watch=*/false, source);
    int base = cache.watches().AddBase(start.get());
    FolderRef folder;
    ASSERT_TRUE(cache.resolver().Resolve(base, kPics001, folder).ok());
    int code = 0;
    EXPECT_EQ(cache.resolver().Spelling(folder, "shot001.bmp", code), std::nullopt) << c.error;
    EXPECT_EQ(code, c.code) << c.error;
    // Nothing of a failed read is kept as the folder's names: the next question reads it whole.
    // (A folder gone meanwhile holds nothing; without watches that is trusted for the run.)
    if (c.code != 0) {
      EXPECT_EQ(Ask(cache, base, "shot001.bmp"), "SHOT001.BMP") << c.error;
    }
  }
}

TEST(FolderCache, AfterAnArrivalAnotherSpellingBesideItIsSeen) {
  for (const Mode& m : kModes) {
    for (int arrivals : {1, 20}) {  // checked by a fresh listing, and by the kernel's reports
      TempFolder t;
      t.Folder("pics/001");
      UniqueFd start(open(t.path().c_str(), O_PATH | O_DIRECTORY));
      FolderCache cache(m.watch);
      int base = cache.watches().AddBase(start.get());
      bool taken = false;
      for (int i = 1; i <= arrivals; ++i) {
        std::string name = "shot" + std::to_string(i) + ".bmp";
        ASSERT_EQ(Ask(cache, base, name), std::nullopt);
        bool last = i == arrivals;
        if (last) t.File("pics/001/SHOT" + std::to_string(i) + ".BMP");  // someone was first
        t.File("pics/001/" + name);
        FolderRef folder;
        ASSERT_TRUE(cache.resolver()
                        .Resolve(base, kPics001, folder, FolderResolver::Resolving::kAsLastRead)
                        .ok());
        cache.check().NameAdded(folder, name);
        int code = 0;
        taken = cache.check().HeldInAnotherSpelling(folder, name, code);
        ASSERT_EQ(code, 0);
        if (!last) {
          ASSERT_FALSE(taken) << m.what << " " << i;
        }
      }
      // Without watches a kept folder knows only its own changes.
      bool seen = Watches(m) || arrivals == 1;
      EXPECT_EQ(taken, seen) << m.what << ", " << arrivals << " arrivals";
    }
  }
}

TEST(FolderCache, ABigFolderIsKeptFromItsFirstScanOrListedWhole) {
  TempFolder t;
  const int kNames = 3000;
  for (int i = 0; i < kNames; ++i) t.File("pics/001/other" + std::to_string(i) + ".bmp");
  UniqueFd start(open(t.path().c_str(), O_PATH | O_DIRECTORY));
  for (const Mode& m : kModes) {
    FolderCache cache(m.watch);
    int base = cache.watches().AddBase(start.get());
    for (int ask = 0; ask < 3; ++ask) {
      FolderRef folder;
      ASSERT_TRUE(cache.resolver().Resolve(base, kPics001, folder).ok());
      int found = 0;
      for (int i = 0; i < kNames; ++i) {
        std::string asked = "OTHER" + std::to_string(i) + ".BMP";
        int code = 0;
        found += cache.resolver().Spelling(folder, asked, code) == LowerName(asked);
      }
      EXPECT_EQ(found, kNames) << m.what;
    }
    EXPECT_EQ(cache.scans(), 1) << m.what;
    EXPECT_EQ(cache.kept(), Watches(m) ? 2u : 1u) << m.what;  // with its way, to be watched
  }
}

TEST(FolderCache, WhereTheFileSystemMatchesCaseItselfNoFolderIsScanned) {
  // A case-sensitive folder holding both spellings is no such place.
  {
    TempFolder t;
    t.File("pics/001/shot001.bmp");
    t.Folder("PICS/001");
    UniqueFd start(open(t.path().c_str(), O_PATH | O_DIRECTORY));
    FolderCache cache;
    int base = cache.watches().AddBase(start.get());
    FolderRef folder;
    ASSERT_TRUE(cache.resolver().Resolve(base, kPics001, folder).ok());
    EXPECT_FALSE(cache.resolver().MatchesCaseItself(folder));
    // Resolved again, it is opened for the scan of spellings that may follow.
    FolderRef again;
    ASSERT_TRUE(cache.resolver().Resolve(base, kPics001, again).ok());
    EXPECT_TRUE(again.TakeOpened().valid());
  }
  if (geteuid() != 0 || std::system("command -v fusefat mkfs.vfat >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "skipped: FAT through fusefat needs root, fusefat and mkfs.vfat";
  }
  TempFolder t;
  t.Folder("mnt");
  std::string image = t / "image", dir = t / "mnt";
  if (std::system(("truncate -s 16M " + image + " && mkfs.vfat " + image + " >/dev/null && " +
                   "fusefat -o rw+ " + image + " " + dir + " >/dev/null 2>&1")
                      .c_str()) != 0) {
    GTEST_SKIP() << "skipped: FAT through fusefat cannot be mounted here";
  }
  {
    std::system(
        ("mkdir -p " + dir + "/pics/001 && touch " + dir + "/pics/001/SHOT001.BMP").c_str());
    UniqueFd start(open(dir.c_str(), O_PATH | O_DIRECTORY));
    FolderCache cache;
    int base = cache.watches().AddBase(start.get());
    FolderRef folder;
    ASSERT_TRUE(cache.resolver().Resolve(base, kPics001, folder).ok());
    EXPECT_TRUE(cache.resolver().MatchesCaseItself(folder));
    // Known to match case itself, it is looked at, not opened: no scan follows there.
    FolderRef again;
    ASSERT_TRUE(cache.resolver().Resolve(base, kPics001, again).ok());
    EXPECT_FALSE(again.TakeOpened().valid());
    EXPECT_EQ(again.prefix(), "pics/001/");
    EXPECT_EQ(Ask(cache, base, "shot001.bmp"), "shot001.bmp");  // the file system finds it
    EXPECT_EQ(Ask(cache, base, "shot002.bmp"), std::nullopt);
    int code = 0;
    EXPECT_FALSE(cache.check().HeldInAnotherSpelling(folder, "shot001.bmp", code));
    EXPECT_LE(cache.scans(), 1);  // at most the one look that found the file system out
  }
  EXPECT_EQ(std::system(("fusermount -u " + dir).c_str()), 0);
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
    int base = cache.watches().AddBase(start.get());
    FolderRef folder;
    Status s = cache.resolver().Resolve(base, kPics001, folder);
    EXPECT_EQ(s.code(), c.code) << c.what;
    if (!s.ok()) continue;
    char content[32] = {};
    int fd = openat(folder.baseFd(), folder.PathOf("here"), O_RDONLY);
    ASSERT_GE(fd, 0) << c.what;
    ASSERT_GT(read(fd, content, sizeof content - 1), 0);
    close(fd);
    EXPECT_EQ(std::string(content), c.found) << c.what;
  }
}

}  // namespace
}  // namespace drospikr
