// The runs beyond the interactive one: a dry run that must plan exactly what the real run then
// does and touch nothing, and a batch run for scripts, with no terminal, no keys and no prompt.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "e2e/detached.h"
#include "e2e/emulated_terminal.h"
#include "e2e/texts.h"
#include "e2e/wine.h"
#include "temp_folder.h"

namespace drospikr::e2e {
namespace {

namespace fs = std::filesystem;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Every entry with its modification and change times: a dry run must leave them all alone.
std::vector<std::string> Stamped(const TempFolder& t) {
  std::vector<std::string> out;
  for (const std::string& entry : t.Tree()) {
    std::string path = t / entry.substr(0, entry.find(" -> "));
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    out.push_back(entry + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                  std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string(st.st_ctim.tv_sec) +
                  "." + std::to_string(st.st_ctim.tv_nsec));
  }
  return out;
}

// The tree that the plan's step lines say a real run leaves, from the tree before it. Names
// match without regard to case, and a moved file keeps its own spelling, as the run does.
std::vector<std::string> Applied(const std::vector<std::string>& before,
                                 const std::vector<std::string>& steps) {
  std::map<std::string, std::string> tree;  // path as spelled (no "/", no link) -> entry
  auto pathOf = [](const std::string& entry) {
    std::string path = entry.substr(0, entry.find(" -> "));
    if (!path.empty() && path.back() == '/') path.pop_back();
    return path;
  };
  for (const std::string& e : before) tree[pathOf(e)] = e;
  // A name as the tree holds it: as written, else its first case variant in byte order.
  auto find = [&](const std::string& path) {
    auto exact = tree.find(path);
    if (exact != tree.end()) return exact;
    for (auto it = tree.begin(); it != tree.end(); ++it) {
      if (Lower(it->first) == Lower(path)) return it;
    }
    return tree.end();
  };
  auto spelled = [&](const std::string& folder) {
    auto found = find(folder);
    return found == tree.end() ? folder : found->first;
  };
  for (const std::string& step : steps) {
    if (step.rfind("mkdir ", 0) == 0) {
      std::string folder = step.substr(6);
      size_t slash = folder.rfind('/');
      std::string made = slash == std::string::npos
                             ? folder
                             : spelled(folder.substr(0, slash)) + folder.substr(slash);
      tree[made] = made + "/";
      continue;
    }
    size_t arrow = step.find(" -> ");
    std::string from = step.substr(0, arrow), to = step.substr(arrow + 4);
    auto found = find(from);
    if (found == tree.end()) return {"no " + from + " to move"};
    std::string entry = found->second;
    std::string own = pathOf(entry), link = entry.substr(own.size());
    tree.erase(found);
    size_t slash = to.rfind('/');
    std::string last = to.substr(slash + 1);
    std::string ownLast = own.substr(own.rfind('/') == std::string::npos ? 0 : own.rfind('/') + 1);
    if (Lower(last) == Lower(ownLast)) last = ownLast;
    std::string moved = spelled(to.substr(0, slash)) + "/" + last;
    tree[moved] = moved + link;
  }
  std::vector<std::string> out;
  for (const auto& [key, entry] : tree) out.push_back(entry);
  std::sort(out.begin(), out.end());
  return out;
}

// Runs the program in the terminal to its end, a key given at whatever prompt it waits at.
int RealRun(const TempFolder& t) {
  EmulatedTerminal s(OptionsFor(t.path()));
  s.WaitUntil(
      [&] { return s.exited() || AnyRowHas(s, kSummaryPrompt) || AnyRowHas(s, kFinalPrompt); },
      120000);
  if (!s.exited()) s.Send("x");
  return s.WaitForExit(60000);
}

// A plan's end line as the batch run says it of what it did.
std::string PastTense(std::string line) {
  for (auto [planned, done] : {std::pair<std::string, std::string>{" would be moved", " moved"},
                               {" would not be moved", " were not moved"},
                               {"the run would end", "the run ended"}}) {
    if (size_t at = line.find(planned); at != std::string::npos)
      line.replace(at, planned.size(), done);
  }
  if (size_t at = line.find(" were not moved");
      at != std::string::npos && line.substr(0, at).find(" and ") == std::string::npos) {
    line.replace(at, 15, " was not moved");
  }
  // Fewer words may fit on one line again.
  if (size_t at = line.find("\n  "); at != std::string::npos && line.size() - 2 <= 79) {
    line.replace(at, 3, " ");
  }
  return line;
}

// The lines with "/" for the Windows program's "\\", so that one table serves both.
DetachedRun Slashed(DetachedRun run) {
  if (!TestingWindowsProgram()) return run;
  for (std::string* text : {&run.out, &run.err})
    std::replace(text->begin(), text->end(), '\\', '/');
  for (std::string& line : run.lines) std::replace(line.begin(), line.end(), '\\', '/');
  return run;
}

struct Fixture {
  const char* name;
  std::function<void(const TempFolder&)> make;
  int status;
  const char* endLine;  // the plan's
  bool danglingLink = false;
  bool twoSpellings = false;  // two spellings of one name in one folder
};

void PrintTo(const Fixture& f, std::ostream* os) { *os << f.name; }

void Shots(const TempFolder& t, int from, int to) {
  for (int i = from; i <= to; ++i) t.File(ShotName(i), "picture " + std::to_string(i));
}

const Fixture kFixtures[] = {
    {"a gap",
     [](const TempFolder& t) {
       Shots(t, 1, 3);
       Shots(t, 5, 6);
       t.Folder("pics");
     },
     0,
     "3 files would be moved; shot005.bmp and 1 more would not be moved:\n"
     "  shot004.bmp is missing"},
    {"case variants",
     [](const TempFolder& t) {
       t.File("SHOT001.BMP");
       t.File("Shot002.bmp");
       t.File("shot003.BMP");
       t.Folder("PICS/001");
     },
     0, "3 files would be moved; shot004.bmp is missing"},
    {"a case variant left behind",
     [](const TempFolder& t) {
       t.File("shot001.bmp");
       t.File("shot002.bmp");
       t.File("SHOT002.BMP", "the other one");
       t.Folder("pics/001");
     },
     0, "2 files would be moved; SHOT002.BMP would not be moved: shot003.bmp is missing", false,
     true},
    {"sub-folders that hold the name: the walk, and a folder made",
     [](const TempFolder& t) {
       Shots(t, 1, 2);
       for (int i = 1; i <= 3; ++i) t.File(PicsFolder(i) + "/shot001.bmp", "older");
     },
     0, "2 files would be moved; shot003.bmp is missing"},
    {"no shot001.bmp",
     [](const TempFolder& t) {
       Shots(t, 2, 4);
       t.Folder("pics/001");
     },
     0,
     "0 files would be moved; shot002.bmp and 2 more would not be moved:\n"
     "  shot001.bmp is missing"},
    {"a missing pics", [](const TempFolder& t) { Shots(t, 1, 2); }, 1,
     "0 files would be moved; shot001.bmp and 1 more would not be moved:\n"
     "  the run would end on error 76 (Path not found) while filing shot001.bmp"},
    {"a file where a sub-folder belongs",
     [](const TempFolder& t) {
       Shots(t, 1, 2);
       t.File("pics/001", "not a folder");
     },
     1,
     "0 files would be moved; shot001.bmp and 1 more would not be moved:\n"
     "  the run would end on error 75 (Path/File access error) while filing shot001.bmp"},
    {"a folder under a screenshot's name",
     [](const TempFolder& t) {
       Shots(t, 1, 1);
       t.Folder("shot002.bmp");
       t.Folder("pics/001");
     },
     1,
     "1 file would be moved; shot002.bmp would not be moved:\n"
     "  the run would end on error 75 (Path/File access error) while filing shot002.bmp"},
    {"a dangling link under a screenshot's name",
     [](const TempFolder& t) {
       Shots(t, 1, 1);
       fs::create_symlink("nowhere", t / "shot002.bmp");
       t.Folder("pics/001");
     },
     0, "2 files would be moved; shot003.bmp is missing", true},
    {"a wrap past shot999.bmp",
     [](const TempFolder& t) {
       Shots(t, 1, 999);
       t.Folder("pics/001");
     },
     0, "999 files would be moved; shot001.bmp is missing"},
    {"the capacity",
     [](const TempFolder& t) {
       Shots(t, 1, 1);
       for (int i = 1; i <= 999; ++i) t.File(PicsFolder(i) + "/shot001.bmp", "older");
     },
     1,
     "0 files would be moved; shot001.bmp would not be moved:\n"
     "  pics is at capacity: no sub-folder up to pics/999 is free for shot001.bmp"},
    {"a hundred and more, with a milestone",
     [](const TempFolder& t) {
       Shots(t, 1, 101);
       t.Folder("pics/099");
     },
     0, "101 files would be moved; shot102.bmp is missing"},
};

// The end line, with the line that continues it when it was broken, and the step lines before.
std::string EndOf(const std::vector<std::string>& lines,
                  std::vector<std::string>* steps = nullptr) {
  size_t end = lines.size() - 1;
  if (end > 0 && lines[end].rfind("  ", 0) == 0) --end;
  if (steps) steps->assign(lines.begin(), lines.begin() + static_cast<long>(end));
  std::string line = lines[end];
  for (size_t i = end + 1; i < lines.size(); ++i) line += "\n" + lines[i];
  return line;
}

class DryRunAndRealRun : public testing::TestWithParam<Fixture> {};

TEST_P(DryRunAndRealRun, ThePlanIsWhatTheRealRunDoesAndTouchesNothing) {
  const Fixture& f = GetParam();
  if (f.danglingLink) SKIP_UNDER_WINE(WineDifference::kDanglingLinks);
  if (f.twoSpellings && TestingWindowsProgram()) {
    GTEST_SKIP() << "skipped: a Windows folder holds no two spellings of one name";
  }
  TempFolder t;
  f.make(t);
  std::vector<std::string> before = t.Tree(), stamps = Stamped(t);

  DetachedRun plan = Slashed(RunDetached(t.path(), {"--dry-run"}));
  EXPECT_EQ(plan.status, f.status) << plan.err;
  EXPECT_EQ(plan.err, "");
  ASSERT_FALSE(plan.lines.empty());
  std::vector<std::string> steps;
  EXPECT_EQ(EndOf(plan.lines, &steps), f.endLine);
  EXPECT_EQ(Stamped(t), stamps);  // nothing renamed, made or touched

  EXPECT_EQ(RealRun(t), f.status);
  EXPECT_EQ(t.Tree(), Applied(before, steps));

  // The batch run on the same fixture does and says the same, in the past tense.
  TempFolder b;
  f.make(b);
  DetachedRun batch = Slashed(RunDetached(b.path(), {"--batch"}));
  EXPECT_EQ(batch.status, f.status);
  std::vector<std::string> batchSteps;
  EXPECT_EQ(EndOf(batch.lines, &batchSteps), PastTense(f.endLine));
  EXPECT_EQ(batchSteps, steps);
  EXPECT_EQ(batch.err,
            f.status == 1 ? NativeLines("drospikr: " + PastTense(f.endLine) + "\n") : "");
  EXPECT_EQ(b.Tree(), t.Tree());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DryRunAndRealRun, testing::ValuesIn(kFixtures));

TEST(FolderOperand, TheRunIsTheOneStartedInThatFolder) {
  // A fixture whose run ends on an error, so that the helpers line names a path.
  auto make = [](const TempFolder& t, const std::string& in) {
    t.File(in + "shot001.bmp");
    t.File(in + "shot002.bmp");
    t.File(in + "pics/001/shot002.bmp", "older");
    t.File(in + "pics/002", "not a folder");
  };
  struct Seen {
    std::vector<std::string> rows;
    int status;
  };
  auto run = [](const TempFolder& t, std::vector<std::string> arguments) {
    SessionOptions options = OptionsFor(t.path());
    options.arguments = std::move(arguments);
    EmulatedTerminal s(options);
    // The prompt, and the program waiting for its key: the rest of the screen is drawn then.
    EXPECT_TRUE(
        s.WaitUntil([&] { return AnyRowHas(s, kFinalPrompt) && s.WaitingForInput(); }, 30000));
    EXPECT_TRUE(s.WaitUntil([&] { return s.WaitingForInput(); }));
    Seen seen;
    for (int r = 1; r <= 25; ++r) seen.rows.push_back(Trimmed(s.Row(r)));
    s.Send("x");
    seen.status = s.WaitForExit();
    return seen;
  };
  TempFolder there, here;
  make(there, "");
  make(here, "game/");
  Seen started = run(there, {}), given = run(here, {"game"});
  EXPECT_EQ(given.rows, started.rows);
  EXPECT_EQ(given.rows[0], "[Programming helpers: 76 , 0 , 2 ,pics\\002\\shot002.bmp]");
  EXPECT_EQ(given.status, started.status);
  std::vector<std::string> inGame;
  for (const std::string& e : here.Tree()) {
    if (e.rfind("game/", 0) == 0 && e != "game/") inGame.push_back(e.substr(5));
  }
  EXPECT_EQ(inGame, there.Tree());
}

TEST(FolderOperand, AFolderOfAnyNameIsFiledGivenOrAsTheCurrentOneAndNamedAsItIs) {
  // German, Japanese and emoji names, one deeper than Windows' old 260-character limit, a
  // relative way round, and on Windows the extended-length form of a full path.
  std::string deep;
  for (int i = 0; deep.size() < 280; ++i)
    deep += (i ? "/" : "") + std::string("folder") + std::to_string(i);
  struct Case {
    std::string what, folder, operand;  // the folder below the test's, as given
  };
  std::vector<Case> cases = {
      {"German", "J\xc3\xb6rg/Spiele", "J\xc3\xb6rg/Spiele"},
      {"Japanese", "\xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0", "\xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0"},
      {"emoji", "shots \xf0\x9f\x8e\xae", "shots \xf0\x9f\x8e\xae"},
      {"deeper than 260", deep, deep},
      {"relative", "game", "game/../game"},
  };
  for (const Case& c : cases) {
    TempFolder t;
    t.File(c.folder + "/shot001.bmp");
    t.Folder(c.folder + "/pics");
    std::vector<std::string> operands = {c.operand};
    if (TestingWindowsProgram()) {
      // The full path as Windows writes it, through the drive Wine gives the Unix root.
      std::string full = "\\\\?\\Z:" + (t / c.folder);
      std::replace(full.begin(), full.end(), '/', '\\');
      operands.push_back(full);
    }
    for (const std::string& operand : operands) {
      DetachedRun plan = RunDetached(t.path(), {"-n", operand});
      EXPECT_EQ(plan.status, 0) << c.what << ": " << plan.err;
      EXPECT_EQ(plan.out,
                NativeLines(TestingWindowsProgram()
                                ? "mkdir pics\\001\nshot001.bmp -> pics\\001\\shot001.bmp\n"
                                  "1 file would be moved; shot002.bmp is missing\n"
                                : "mkdir pics/001\nshot001.bmp -> pics/001/shot001.bmp\n"
                                  "1 file would be moved; shot002.bmp is missing\n"))
          << c.what << " " << operand;
    }
    DetachedRun batch = RunDetached(t.path(), {"-b", operands.back()});
    EXPECT_EQ(batch.status, 0) << c.what << ": " << batch.err;
    EXPECT_TRUE(t.Exists(c.folder + "/pics/001/shot001.bmp")) << c.what;
    // The screen run started in the folder itself; Windows keeps no current folder past its
    // old 260-character limit, so there that one is given as the operand.
    t.File(c.folder + "/shot001.bmp");
    SessionOptions options = OptionsFor(t / c.folder);
    if (TestingWindowsProgram() && (t / c.folder).size() >= 260) {
      std::printf("not as the current folder on Windows: %s\n", c.what.c_str());
      options = OptionsFor(t.path());
      options.arguments = {c.operand};
    }
    {
      EmulatedTerminal s(options);
      EXPECT_TRUE(s.WaitUntil([&] { return AnyRowHas(s, kSummaryPrompt); }, 30000)) << c.what;
      s.Send("x");
      EXPECT_EQ(s.WaitForExit(), 0) << c.what;
      EXPECT_TRUE(t.Exists(c.folder + "/pics/002/shot001.bmp")) << c.what;
    }
    if (!TestingWindowsProgram()) continue;
    // And the screen run given the extended-length form.
    t.File(c.folder + "/shot001.bmp");
    options = OptionsFor(t.path());
    options.arguments = {operands.back()};
    EmulatedTerminal s(options);
    EXPECT_TRUE(s.WaitUntil([&] { return AnyRowHas(s, kSummaryPrompt); }, 30000)) << c.what;
    s.Send("x");
    EXPECT_EQ(s.WaitForExit(), 0) << c.what;
    EXPECT_TRUE(t.Exists(c.folder + "/pics/003/shot001.bmp")) << c.what;
  }
}

TEST(BatchRun, ASigtermMidBatchEndsItAtTheNextStatementWithEveryFileWhole) {
  if (TestingWindowsProgram()) GTEST_SKIP() << "skipped: Windows has no SIGTERM";
  TempFolder t;
  Shots(t, 1, 999);
  t.Folder("pics/001");
  // An output pipe of one page that nobody reads: the batch is held in the write of a step
  // line, after its move, until the signal comes.
  Detached d(t.path(), {"-b"}, 4096);
  ASSERT_TRUE(d.WaitUntilOutputBlocks(30000));
  kill(d.pid(), SIGTERM);
  DetachedRun run = d.Finish();
  EXPECT_EQ(run.status, 128 + SIGTERM);
  ASSERT_GE(run.lines.size(), 2u);
  int moved = 0;
  for (int i = 1; i <= 999; ++i) {
    bool there = t.Exists(ShotName(i)), filed = t.Exists("pics/001/" + ShotName(i));
    EXPECT_NE(there, filed) << ShotName(i);  // in exactly one place
    moved += filed;
  }
  EXPECT_GT(moved, 0);
  EXPECT_LT(moved, 999);
  // Every move that was made has its line (the one held in the write, too), and the end line
  // names what stayed.
  EXPECT_EQ(static_cast<int>(run.lines.size()) - 1, moved);
  EXPECT_EQ(run.lines.back(), std::to_string(moved) + " files moved; " + ShotName(moved + 1) +
                                  " and " + std::to_string(998 - moved) +
                                  " more were not moved: stopped by signal 15");
}

TEST(BatchRun, NeedsNoTerminalReadsNoKeyAndWaitsAtNoPrompt) {
  if (TestingWindowsProgram()) GTEST_SKIP() << "skipped: run detached only on Unix";
  // Keys waiting in its input would halt an interactive walk; a batch never reads them.
  TempFolder t;
  Shots(t, 1, 2);
  for (int i = 1; i <= 5; ++i) t.File(PicsFolder(i) + "/shot001.bmp", "older");
  DetachedRun run = RunDetached(t.path(), {"--batch"}, "q");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.lines,
            (std::vector<std::string>{"mkdir pics/006", "shot001.bmp -> pics/006/shot001.bmp",
                                      "shot002.bmp -> pics/006/shot002.bmp",
                                      "2 files moved; shot003.bmp is missing"}));
  EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace drospikr::e2e
