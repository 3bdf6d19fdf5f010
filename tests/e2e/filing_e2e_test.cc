// Whole runs of the utility on real folders, seen on a real terminal emulator: what the screen
// shows, which files moved where, and the exit status.
#include <gtest/gtest.h>

#include <functional>

#include "e2e/emulated_terminal.h"
#include "e2e/texts.h"
#include "e2e/wine.h"
#include "temp_folder.h"

namespace drospikr::e2e {
namespace {

// How a run ends once its screen is complete.
enum class End {
  kSummary,      // waits at "Press Any Key(tm) to continue." for a key
  kFatalPrompt,  // waits at "Hit any key to return to system" for a key
  kByItself,     // ends with no key
};

// What one row must show after the run. A text ending in ':' or '*' is compared as a prefix, the
// colon included and the star dropped; other texts must equal the whole row, so an empty text asks
// for a blank row. Colour 0 is black and is checked like the rest, which is why "not checked" is
// -1.
struct RowCheck {
  int row;
  std::string text;  // the row's whole text (trailing blanks aside)
  int colour;        // foreground of its first character; -1: not checked
};

// One run from start to end: the folder it begins with, the key typed ahead, how it ends, and what
// the screen and folder hold afterwards. Entries are filled by position, so a new field belongs at
// the end with a default, as `more` has.
struct Scenario {
  const char* name;
  std::function<void(const TempFolder&)> fixture;
  std::string typedAhead;
  End end;
  int status;
  std::vector<RowCheck> rows;
  std::vector<std::string> present;  // files and folders there afterwards
  std::vector<std::string> absent;   // and not there
  std::function<void(const EmulatedTerminal&, const TempFolder&)> more = nullptr;
};

// Names the scenario in test output.
void PrintTo(const Scenario& scenario, std::ostream* os) { *os << scenario.name; }

// Both ends are included. Each file's content carries its number, so a check can tell a moved
// screenshot from the "older picture" that Occupied puts under the same name.
void Shots(const TempFolder& t, int from, int to) {
  for (int i = from; i <= to; ++i) t.File(ShotName(i), "picture " + std::to_string(i));
}

// Sub-folders from..to of pics, each already holding `name`.
void Occupied(const TempFolder& t, int from, int to, const std::string& name) {
  for (int i = from; i <= to; ++i) t.File(PicsFolder(i) + "/" + name, "older picture");
}

// 69 characters long, so the progress dots and ".. Done" begin at column 70, where the colour
// checks look.
const char kWait[] = "Please wait, while Drossentar Pikra processes images to a new folder.";
const char kBatchEnd[] = "The program couldn't find anymore bitmaps to copy.";
const char kNoFirst[] = "The program couldn't find 'shot001.bmp'.";
const char kError1[] = "An error has occured. Please write down the programming helpers at the top";
const char kError2[] = "of the screen and consult with The Fernwik via support@fernwik.example";
const char kMilestone1[] = "Congratulations! Another '100 times files moved' milestone completed.";
const char kMilestone2[] = "Keep it up! ;-)";

// The start of the fatal report's line, as far as it fits on one row: a longer one wraps.
std::string Report(const std::string& message) {
  // The fixed part has 59 characters. "Path not found" (14) makes 73 and keeps its colon;
  // "Path/File access error" (22) makes 81, so the cut at 80 drops the colon. Entries in the table
  // add '*' to compare either one as a prefix.
  return (message + " in line No line number in module DROSPIKR at address 1F2A:").substr(0, 80);
}

// Builds the folder, starts the program, waits for its prompt, presses a key and waits for the
// exit; the rows and files are compared only after that, when neither can change any more. A
// failed wait for the prompt returns at once, while the later checks all run and report
// separately.
void RunScenario(const Scenario& sc) {
  SCOPED_TRACE(sc.name);
  TempFolder t;
  sc.fixture(t);
  SessionOptions options = OptionsFor(t.path());
  options.typedAhead = sc.typedAhead;
  // Standard error goes to a folder of its own, so that its file does not turn up among the game
  // folder's entries.
  TempFolder said;
  options.stderrFile = said / "stderr";
  // The options must be complete by this point. Declared after both folders, the terminal is also
  // destroyed before them.
  EmulatedTerminal s(options);

  // A run that ends before its prompt shows how it ended: its status, its screen, what it said
  // on standard error and what it left in the folder, so that an end of the program's own is
  // told from one of the system it runs on.
  auto how = [&] {
    // Called only when a wait below has failed, since gtest evaluates the streamed message on
    // failure alone; a passing run does not spend time waiting for an exit here.
    std::string shown = "ended with status " + std::to_string(s.WaitForExit(5000)) + ":\n";
    for (int r = 1; r <= 25; ++r) shown += Trimmed(s.Row(r)) + "\n";
    shown += "standard error: \"" + said.Read("stderr") + "\"\nthe folder:";
    for (const std::string& name : t.Tree()) shown += " " + name;
    return shown + "\n";
  };
  if (sc.end == End::kSummary) {
    ASSERT_TRUE(s.WaitForText(19, kSummaryPrompt, 60000)) << how();
  } else if (sc.end == End::kFatalPrompt) {
    // The summary prompt has its fixed row 19, but the fatal one is accepted on any row, because
    // the report above it may wrap.
    ASSERT_TRUE(s.WaitUntil([&] { return AnyRowHas(s, kFinalPrompt); }, 60000)) << how();
  }
  if (sc.end != End::kByItself) {
    // The run waits for a key: it has not ended by itself.
    EXPECT_FALSE(s.WaitUntil([&] { return s.exited(); }, 300));
    s.Send("k");
  }
  // An end by itself comes straight here with no key sent.
  EXPECT_EQ(s.WaitForExit(60000), sc.status);

  for (const RowCheck& r : sc.rows) {
    // The test for an empty text comes first because back() on an empty string is undefined.
    if (!r.text.empty() && (r.text.back() == ':' || r.text.back() == '*')) {
      std::string prefix = r.text.back() == '*' ? r.text.substr(0, r.text.size() - 1) : r.text;
      EXPECT_EQ(s.Row(r.row).substr(0, prefix.size()), prefix) << "row " << r.row;
    } else {
      EXPECT_EQ(Trimmed(s.Row(r.row)), r.text) << "row " << r.row;
    }
    if (r.colour >= 0) {
      EXPECT_EQ(s.Foreground(r.row, 1), r.colour) << "row " << r.row;
    }
  }
  for (const std::string& p : sc.present) EXPECT_TRUE(t.Exists(p)) << p;
  for (const std::string& p : sc.absent) EXPECT_FALSE(t.Exists(p)) << p;
  if (sc.more) sc.more(s, t);
  // Checked after every kind of end, the fatal report and the halt included: the run must give the
  // terminal back as it found it.
  EXPECT_TRUE(SameSettings(s.SettingsNow(), s.settingsBefore()));
  EXPECT_TRUE(s.cursorVisible());
}

// The expected paths for files from..to, both included, in one sub-folder: Moved(1, 3, 1) names
// the first three screenshots in sub-folder 1.
std::vector<std::string> Moved(int from, int to, int folder) {
  std::vector<std::string> paths;
  for (int i = from; i <= to; ++i) paths.push_back(PicsFolder(folder) + "/" + ShotName(i));
  return paths;
}

class Filing : public ::testing::TestWithParam<Scenario> {};

TEST_P(Filing, Run) { RunScenario(GetParam()); }

const Scenario kScenarios[] = {
    {"an ordinary batch of two",
     [](const TempFolder& t) {
       // With two screenshots the search fails on the third, so row 1 names shot003.bmp while row
       // 16 counts 2.
       Shots(t, 1, 2);
       t.Folder("pics/001");
     },
     "",
     End::kSummary,
     0,
     {{1, "[Programming helpers: 53 , 0 , 14 ,pics\\001\\shot003.bmp]", 15},
      {12, std::string(kWait) + ".. Done", 15},
      {13, kBatchEnd, 11},
      {14, "", -1},
      {16, "Moved 2 files.", 15},
      {19, kSummaryPrompt, 10}},
     {"pics/001/shot001.bmp", "pics/001/shot002.bmp"},
     {"shot001.bmp", "shot002.bmp"},
     [](const EmulatedTerminal& s, const TempFolder& t) {
       EXPECT_EQ(s.Foreground(12, 70), 9);  // ".. Done" in light blue
       EXPECT_EQ(t.Read("pics/001/shot002.bmp"), "picture 2");
     }},
    {"a missing sub-folder is created",
     [](const TempFolder& t) {
       // Only pics exists here. The run makes 001 itself, but it does not make pics, as the case
       // without that folder shows.
       Shots(t, 1, 2);
       t.Folder("pics");
     },
     "",
     End::kSummary,
     0,
     {{1, "[Programming helpers: 53 , 0 , 14 ,pics\\001\\shot003.bmp]", 15},
      {13, kBatchEnd, 11},
      {16, "Moved 2 files.", 15}},
     {"pics/001/shot001.bmp", "pics/001/shot002.bmp"},
     {}},
    {"no shot001.bmp",
     [](const TempFolder& t) { t.Folder("pics/001"); },
     "",
     End::kSummary,
     0,
     {{1, "[Programming helpers: 53 , 0 , 14 ,pics\\001\\shot001.bmp]", 15},
      {13, kBatchEnd, 11},
      {14, kNoFirst, 11},
      {16, "Moved 0 files.", 15}},
     {},
     {}},
    {"a gap ends the batch",
     [](const TempFolder& t) {
       // shot002.bmp is missing, so the batch ends there and shot003.bmp stays although its
       // destination is free.
       t.File("shot001.bmp");
       t.File("shot003.bmp");
       t.Folder("pics/001");
     },
     "",
     End::kSummary,
     0,
     {{16, "Moved 1 files.", 15}},
     {"pics/001/shot001.bmp", "shot003.bmp"},
     {"pics/001/shot003.bmp"}},
    {"no pics folder: the fatal report",
     [](const TempFolder& t) { Shots(t, 1, 1); },
     "",
     End::kFatalPrompt,
     1,
     {{1, "[Programming helpers: 76 , 0 , 2 ,pics\\001\\shot001.bmp]", 15},
      {3, Report("Path not found") + "*", -1},
      {5, "Hit any key to return to system*", -1}},
     {"shot001.bmp"},
     {"pics"}},
    {"the destination name is a folder: busy trap, then the fatal report",
     [](const TempFolder& t) {
       Shots(t, 1, 1);
       t.Folder("pics/001/shot001.bmp");
     },
     "",
     End::kFatalPrompt,
     1,
     {{1, "[Programming helpers: 75 , 0 , 2 ,pics\\001\\shot001.bmp]", 15},
      {3, Report("Path/File access error") + "*", -1}},
     {"shot001.bmp", "pics/001/shot001.bmp/"},
     {}},
    {"five moves show one dot",
     [](const TempFolder& t) {
       // The sixth move is blocked, which leaves exactly five done: one dot for each five moves.
       Shots(t, 1, 6);
       t.Folder("pics/001/shot006.bmp");  // stops the run before ".. Done" covers the dot
     },
     "",
     End::kFatalPrompt,
     1,
     {{12, std::string(kWait) + ".", 15}},
     Moved(1, 5, 1),
     {}},
    {"ten moves show two dots",
     [](const TempFolder& t) {
       // Colour 15 at columns 70 and 71 tells these dots from those of ".. Done", which are in
       // colour 9.
       Shots(t, 1, 11);
       t.Folder("pics/001/shot011.bmp");
     },
     "",
     End::kFatalPrompt,
     1,
     {{12, std::string(kWait) + "..", 15}},
     Moved(1, 10, 1),
     {},
     [](const EmulatedTerminal& s, const TempFolder&) {
       EXPECT_EQ(s.Foreground(12, 70), 15);
       EXPECT_EQ(s.Foreground(12, 71), 15);
     }},
    {"four moves show no dot",
     [](const TempFolder& t) {
       // The other side of the limit: the fifth move is blocked, so four are done and row 12 ends
       // with the waiting text.
       Shots(t, 1, 5);
       t.Folder("pics/001/shot005.bmp");
     },
     "",
     End::kFatalPrompt,
     1,
     {{12, kWait, 15}},
     Moved(1, 4, 1),
     {}},
    {"the walk past occupied sub-folders",
     [](const TempFolder& t) {
       // Sub-folders 1 to 5 each hold the name already and 6 does not exist, so the walk ends by
       // creating it. The older file must keep its content.
       Shots(t, 1, 1);
       Occupied(t, 1, 5, "shot001.bmp");
     },
     "",
     End::kSummary,
     0,
     {{1, "[Programming helpers: 53 , 0 , 14 ,pics\\006\\shot002.bmp]", 15},
      {16, "Moved 1 files.", 15},
      {17, kMilestone1, 0},  // written in black over nothing: invisible
      {18, kMilestone2, 0}},
     {"pics/006/shot001.bmp"},
     {"shot001.bmp"},
     [](const EmulatedTerminal&, const TempFolder& t) {
       EXPECT_EQ(t.Read("pics/001/shot001.bmp"), "older picture");
       EXPECT_EQ(t.Read("pics/006/shot001.bmp"), "picture 1");
     }},
    {"a key halts the walk",
     [](const TempFolder& t) {
       // The key is noticed during the walk, before sub-folder 6 is made: both screenshots stay,
       // and no summary or prompt is written.
       Shots(t, 1, 2);
       Occupied(t, 1, 5, "shot001.bmp");
     },
     "q",
     End::kByItself,
     0,
     {{12, std::string(kWait) + ".. Done", 15},
      {13, "Program halted by User's request. (key pressed)", 12},
      {16, "", -1},
      {19, "", -1}},
     {"shot001.bmp", "shot002.bmp"},
     {"pics/006"},
     [](const EmulatedTerminal& s, const TempFolder&) { EXPECT_EQ(s.Foreground(12, 70), 9); }},
    {"a key pressed during moves does not end the summary's wait",
     [](const TempFolder& t) {
       // pics/001 is empty, so there is no walk for the key to halt. RunScenario then sees the run
       // still waiting at the prompt, which shows that the early key did not answer it.
       Shots(t, 1, 3);
       t.Folder("pics/001");
     },
     "q",
     End::kSummary,
     0,
     {{16, "Moved 3 files.", 15}},
     Moved(1, 3, 1),
     {}},
    {"the file number wraps into the next sub-folder",
     [](const TempFolder& t) {
       // After 999 the number goes back to 1 and the sub-folder goes up by one, so row 1 names
       // shot001.bmp in 002. That file is not there, so the batch ends with 002 not created.
       Shots(t, 1, 999);
       t.Folder("pics/001");
     },
     "",
     End::kSummary,
     0,
     {{1, "[Programming helpers: 53 , 0 , 14 ,pics\\002\\shot001.bmp]", 15},
      {12, std::string(kWait) + ".. Done", 15},
      {13, kBatchEnd, 11},
      {16, "Moved 999 files.", 15}},
     Moved(1, 999, 1),
     {"pics/002", "shot999.bmp"}},
    {"the step onto sub-folder 100 shows the milestone",
     [](const TempFolder& t) {
       // The walk passes 1 to 99 and stops on the empty 100, so the milestone is still in its
       // visible colour 2 at the end.
       Shots(t, 1, 1);
       Occupied(t, 1, 99, "shot001.bmp");
       t.Folder("pics/100");
     },
     "",
     End::kSummary,
     0,
     {{17, kMilestone1, 2}, {18, kMilestone2, 2}, {16, "Moved 1 files.", 15}},
     {"pics/100/shot001.bmp"},
     {}},
    {"the step onto 101 writes the milestone over in black",
     [](const TempFolder& t) {
       // One sub-folder further than the case before: the text is still in the rows, and only its
       // colour has gone to 0.
       Shots(t, 1, 1);
       Occupied(t, 1, 100, "shot001.bmp");
       t.Folder("pics/101");
     },
     "",
     End::kSummary,
     0,
     {{17, kMilestone1, 0}, {18, kMilestone2, 0}},
     {"pics/101/shot001.bmp"},
     {}},
    {"capacity reached from the filing loop",
     [](const TempFolder& t) {
       // Every sub-folder up to 999 holds the name, so the walk runs out with nothing moved. The
       // run still shows its summary and waits for a key, but ends with status 1.
       Shots(t, 1, 1);
       Occupied(t, 1, 999, "shot001.bmp");
     },
     "",
     End::kSummary,
     1,
     {{1, "[Programming helpers: 20 , 0 , 9 ,pics\\999\\shot001.bmp]", 15},
      {13, kError1, 4},
      {14, kError2, 4},
      {16, "Moved 0 files.", 15},
      {17, kMilestone1, 2}},
     {"shot001.bmp"},
     {}},
    {"capacity after a wrap: the batch end over the capacity lines",
     [](const TempFolder& t) {
       // The first screenshot walks to 999 and the whole batch follows it there. The wrap after
       // shot999.bmp would need a sub-folder beyond the last, which brings up the capacity lines.
       Shots(t, 1, 999);
       Occupied(t, 1, 998, "shot001.bmp");
       t.Folder("pics/999");
     },
     "",
     End::kSummary,
     1,
     {{13, std::string(kBatchEnd) + "at capacity. Please", 11},
      {14, "move files in the pics-folder somewhere else and restart the program.", 4},
      {16, "Moved 999 files.", 15},
      {17, "I'm amazed that you have used this program as long as you have. :-Dd.", 4}},
     Moved(1, 999, 999),
     {},
     [](const EmulatedTerminal& s, const TempFolder&) {
       // The batch end has 50 characters and is written over the capacity line, whose rest shows
       // from column 51 in its own colour 4.
       EXPECT_EQ(s.Foreground(13, 50), 11);
       EXPECT_EQ(s.Foreground(13, 51), 4);
       // The capacity text is 67 characters, up to ":-D". The milestone under it had 69, so its
       // final "d." remains at columns 68 and 69 in colour 2, which is why row 17 reads ":-Dd.".
       EXPECT_EQ(s.Foreground(17, 67), 4);
       EXPECT_EQ(s.Foreground(17, 68), 2);
       EXPECT_EQ(s.Foreground(17, 69), 2);
       // The capacity jump ran the trap once more, with the code still being handled.
       EXPECT_EQ(Trimmed(s.Row(1)), "[Programming helpers: 53 , 0 , 9 ,pics\\999\\shot001.bmp]");
     }},
    {"capacity after a wrap into a just-created sub-folder: the fatal report",
     [](const TempFolder& t) {
       // Screenshots 1 to 998 go into the empty 001. The name shot999.bmp is taken in 1 to 998, so
       // that file walks on to 999, which the run has to create; the wrap after it then ends in
       // the fatal report, not the summary of the case before.
       Shots(t, 1, 999);
       t.Folder("pics/001");
       Occupied(t, 1, 998, "shot999.bmp");
     },
     "",
     End::kFatalPrompt,
     1,
     {{1, "[Programming helpers: 76 , 0 , 9 ,pics\\999\\shot001.bmp]", 15}},
     {"pics/999/shot999.bmp", "pics/001/shot998.bmp"},
     {"shot999.bmp"},
     [](const EmulatedTerminal& s, const TempFolder&) {
       EXPECT_TRUE(AnyRowStartsWith(s, Report("Path/File access error")));
     }},
};

INSTANTIATE_TEST_SUITE_P(Scenarios, Filing, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p) {
                             // gtest allows no spaces or punctuation in these names, so "four
                             // moves show no dot" becomes "fourmovesshownodot". Scenario names
                             // must still differ once reduced this way. The cast is needed because
                             // isalnum is undefined for negative values.
                             if (isalnum(static_cast<unsigned char>(*p))) name += *p;
                           }
                           return name;
                         });

// Redirected keyboard input: bytes of standard input are the keys, and their end ends the run
// with one line on standard error, so that a script sees that the run did not finish its work.
TEST(FilingWithRedirectedInput, ABytePressedDuringTheWalkHaltsAndTheEndOfInputEndsWithALine) {
  struct Case {
    const char* what;
    std::string input;
    int shots;  // shot001.bmp to this; pics/001 holds the last one already
    std::string row13, error;
  } cases[] = {
      {"a byte of input is a key", "q", 1, "Program halted by User's request. (key pressed)", ""},
      {"the end of input ends the run at once", "", 1, "",
       "drospikr: standard input ended at a key check; 0 files moved\n"},
      {"the line counts the files moved before", "", 3, "",
       "drospikr: standard input ended at a key check; 2 files moved\n"},
  };
  for (const Case& c : cases) {
    TempFolder t, logs;
    Shots(t, 1, c.shots);
    // The last screenshot's name is taken, so the ones before it move and the last starts a walk,
    // where the keyboard is checked. With shots = 3, two files are moved before the input is read,
    // hence "2 files moved".
    t.File("pics/001/" + ShotName(c.shots));
    t.File("input", c.input);
    SessionOptions options = OptionsFor(t.path());
    options.stdinFile = t / "input";
    options.stderrFile = logs / "err";
    EmulatedTerminal s(options);
    // The status is 0 whether a key or the end of input stopped the run; the line on standard
    // error tells them apart.
    EXPECT_EQ(s.WaitForExit(), 0) << c.what;
    EXPECT_EQ(Trimmed(s.Row(13)), c.row13) << c.what;
    EXPECT_EQ(Trimmed(s.Row(16)), "") << c.what;  // no summary
    EXPECT_TRUE(t.Exists(ShotName(c.shots))) << c.what;
    EXPECT_EQ(logs.Read("err"), NativeLines(c.error)) << c.what;
    EXPECT_TRUE(SameSettings(s.SettingsNow(), s.settingsBefore())) << c.what;
  }
}

}  // namespace
}  // namespace drospikr::e2e
