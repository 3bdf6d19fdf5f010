/*
 * Checks the forming of names by tables of cases and by random names. FormFullName is held to
 * written-out results; SplitPlainName is then held to what FormFullName and JoinPath give, and
 * RespellPlainName to a fresh SplitPlainName. The faster ways are so measured against the slower
 * ones, and a change to FormFullName's rules shows up in the comparisons too. The random tests use
 * a fixed seed, so a failure comes back on the next run.
 */
#include "services/files/full_name.h"

#include <gtest/gtest.h>

#include <random>

namespace drospikr {
namespace {

// Three folders deep, which the cases with ".." count on: three of them reach the root, a fourth
// goes above it. The capital in "Player" shows whether spelling is kept.
const std::vector<std::string> kGame = {"home", "Player", "game"};

TEST(FormFullName, MakesNamesAbsoluteInUpperCase) {
  struct Case {
    const char* name;
    const char* full;
  } cases[] = {
      {"shot001.bmp", "C:\\HOME\\PLAYER\\GAME\\SHOT001.BMP"},
      {"pics\\001\\shot001.bmp", "C:\\HOME\\PLAYER\\GAME\\PICS\\001\\SHOT001.BMP"},
      {"pics/001/shot001.bmp", "C:\\HOME\\PLAYER\\GAME\\PICS\\001\\SHOT001.BMP"},
      {"c:pics", "C:\\HOME\\PLAYER\\GAME\\PICS"},
      {"\\tmp\\x", "C:\\TMP\\X"},
      {"C:\\tmp", "C:\\TMP"},
      {".\\pics\\.\\001", "C:\\HOME\\PLAYER\\GAME\\PICS\\001"},
      {"pics\\..\\shot001.bmp", "C:\\HOME\\PLAYER\\GAME\\SHOT001.BMP"},
      {"..\\..\\..", "C:\\"},
      {"my shot.bmp", "C:\\HOME\\PLAYER\\GAME\\MY SHOT.BMP"},
      {"shot*.bmp", "C:\\HOME\\PLAYER\\GAME\\SHOT*.BMP"},
  };
  FullName reused;  // formed into again and again, as the files layer does
  for (const Case& c : cases) {
    FullName full;
    ASSERT_EQ(FormFullName(c.name, kGame, true, full), 0) << c.name;
    EXPECT_EQ(full.text, c.full) << c.name;
    // The cases go from longer names to shorter ones and back, so components left over from the
    // name before would show as a difference from the fresh `full`.
    ASSERT_EQ(FormFullName(c.name, kGame, true, reused), 0) << c.name;
    EXPECT_EQ(reused.text, full.text) << c.name;
    EXPECT_EQ(reused.components, full.components) << c.name;
    EXPECT_EQ(HasWildcardInLastComponent(reused), HasWildcardInLastComponent(full)) << c.name;
  }
}

// The text is in upper case but the components are not: a host that tells case apart must be asked
// for the names as spelled.
TEST(FormFullName, KeepsTheSpellingOfComponentsForTheHost) {
  FullName full;
  ASSERT_EQ(FormFullName("Pics\\001\\Shot001.BMP", kGame, true, full), 0);
  EXPECT_EQ(full.components,
            (std::vector<std::string>{"home", "Player", "game", "Pics", "001", "Shot001.BMP"}));
}

// Each case breaks one rule, so a wrong code points to that rule. "\.." fails at its first
// component because an absolute name starts with none of the current folder's.
TEST(FormFullName, RefusesBadNames) {
  struct Case {
    const char* name;
    int code;
    const char* why;
  } cases[] = {
      {"a+b.bmp", 64, "plus"},
      {"a,b", 64, "comma"},
      {"a;b", 64, "semicolon"},
      {"a=b", 64, "equals"},
      {"a<b", 64, "less than"},
      {"a>b", 64, "greater than"},
      {"a[b]", 64, "brackets"},
      {"a|b", 64, "bar"},
      {"a\"b", 64, "double quote"},
      {"pics\\a:b", 64, "colon after the drive"},
      {"a\tb", 64, "character below 32"},
      {".hidden", 64, "component starting with a dot"},
      {"a.b.c", 64, "second dot"},
      {"..\\..\\..\\..", 64, "above the root"},
      {"\\..", 64, "above the root from the root"},
      {"D:shot001.bmp", 68, "another drive"},
      {"D:\\x", 68, "another drive, absolute"},
  };
  for (const Case& c : cases) {
    FullName full;
    EXPECT_EQ(FormFullName(c.name, kGame, true, full), c.code) << c.why;
  }
}

// An absolute name never looks at the current folder, so it is formed even when that is not known.
TEST(FormFullName, RelativeNameNeedsAKnownCurrentFolder) {
  FullName full;
  EXPECT_EQ(FormFullName("shot001.bmp", {}, false, full), 68);
  EXPECT_EQ(FormFullName("\\tmp\\x", {}, false, full), 0);
}

// In "pi*s\shot.bmp" the star stands in a folder's name: the name is still formed, but does not
// count as a wildcard.
TEST(HasWildcardInLastComponent, OnlyTheLastComponentCounts) {
  struct Case {
    const char* name;
    bool wildcard;
  } cases[] = {
      {"shot*.bmp", true}, {"shot?.bmp", true}, {"pi*s\\shot.bmp", false}, {"shot001.bmp", false}};
  for (const Case& c : cases) {
    FullName full;
    ASSERT_EQ(FormFullName(c.name, kGame, true, full), 0);
    EXPECT_EQ(HasWildcardInLastComponent(full), c.wildcard) << c.name;
  }
}

// SplitPlainName against FormFullName with no current folder, then JoinPath: the same parts,
// path, key and wildcard whenever it takes a name at all.
void ExpectSplitAsFormed(const std::string& name) {
  std::vector<std::string> parts;
  std::string path, key;
  bool wildcard = false;
  // A refused name passes without a check, so a caller that expects the name to be taken must
  // assert that itself.
  if (!SplitPlainName(name, '7', parts, path, key, wildcard)) return;
  FullName full;
  // An empty current folder that counts as known puts the relative name at the root, so the
  // components are the name's own and can be compared with `parts`.
  ASSERT_EQ(FormFullName(name, {}, true, full), 0) << name;
  EXPECT_EQ(parts, full.components) << name;
  std::string joined;
  JoinPath(full.components, joined);
  EXPECT_EQ(path, joined) << name;
  std::string upper = "7";
  // The upper-casing is written out again because the one in full_name.cc is local to it, and so
  // the key is checked against a second reckoning.
  for (char c : joined) upper += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  EXPECT_EQ(key, upper) << name;
  EXPECT_EQ(wildcard, HasWildcardInLastComponent(full)) << name;
}

TEST(SplitPlainName, TakesTheCommonNamesAndFormsThemAsFormFullNameDoes) {
  // "pics\\001\" holds a doubled and a trailing separator, both of which the split drops, so its
  // path is shorter than the name.
  for (const char* name : {"shot001.bmp", "pics\\001\\shot001.bmp", "pics/001/SHOT001.BMP",
                           "pics\\\\001\\", "shot*.bmp", "a\\b?"}) {
    std::vector<std::string> parts;
    std::string path, key;
    bool wildcard = false;
    EXPECT_TRUE(SplitPlainName(name, '0', parts, path, key, wildcard)) << name;
    ExpectSplitAsFormed(name);
  }
  // Everything else is left to FormFullName, which tells its codes apart.
  for (const char* name :
       {"", "\\pics", "c:pics", "..\\x", ".\\x", "a\\.b", "a.b.c", "a+b", "a\\..", "\\"}) {
    std::vector<std::string> parts;
    std::string path, key;
    bool wildcard = false;
    EXPECT_FALSE(SplitPlainName(name, '0', parts, path, key, wildcard)) << name;
  }
}

TEST(SplitPlainName, AgreesWithFormFullNameOnRandomNames) {
  std::mt19937 random(20261224);
  // Holds at least one character of each class the split tells apart, so that short names often
  // hit dots, separators, wildcards and refused characters side by side.
  const std::string alphabet = "aZ09._\\/*?+: ";
  for (int n = 0; n < 20000; ++n) {
    std::string name;
    // Lengths run from 0 to 13, the empty name included.
    for (int i = static_cast<int>(random() % 14); i > 0; --i) {
      name += alphabet[random() % alphabet.size()];
    }
    ExpectSplitAsFormed(name);
  }
}

// RespellPlainName against a fresh SplitPlainName of the new name.
void ExpectRespelledAsSplit(const std::string& before, const std::string& name, bool taken) {
  std::vector<std::string> parts, freshParts;
  std::string path, key, freshPath, freshKey;
  bool wildcard = false;
  ASSERT_TRUE(SplitPlainName(before, '7', parts, path, key, wildcard)) << before;
  // Copies from before the call, to show that a refusal changed nothing: the caller may go on
  // using the old split.
  const std::vector<std::string> oldParts = parts;
  const std::string oldPath = path, oldKey = key;
  bool respelled = RespellPlainName(before, name, parts, path, key);
  EXPECT_EQ(respelled, taken) << before << " to " << name;
  if (!respelled) {
    EXPECT_TRUE(parts == oldParts && path == oldPath && key == oldKey) << "changed: " << name;
    return;
  }
  bool freshWildcard = false;
  ASSERT_TRUE(SplitPlainName(name, '7', freshParts, freshPath, freshKey, freshWildcard)) << name;
  EXPECT_EQ(parts, freshParts) << name;
  EXPECT_EQ(path, freshPath) << name;
  EXPECT_EQ(key, freshKey) << name;
  // RespellPlainName has no wildcard output. The flag from the split of `before` must still hold
  // for `name`, as it does because no wildcard may come or go.
  EXPECT_EQ(wildcard, freshWildcard) << name;
}

// The second and third cases stand on either side of the limit of 16: changing "pics", "001" and
// "001" makes 4 + 3 + 3 = 10 differences, and "shot" and "bmp" in capitals add 7, which makes 17.
TEST(RespellPlainName, ChangesOnlyWhatSplitPlainNameTakesAsItIs) {
  struct Case {
    const char* before;
    const char* name;
    bool taken;
  } cases[] = {
      {"pics\\001\\shot001.bmp", "pics\\002\\shot001.bmp", true},
      {"pics\\001\\shot001.bmp", "PICS\\999\\shot123.bmp", true},
      {"pics\\001\\shot001.bmp", "PICS\\999\\SHOT123.BMP", false},  // more than 16
      {"shot001.bmp", "shot002.bmp", true},
      {"shot001.bmp", "shot0011bmp", false},                       // a dot is no plain character
      {"pics\\001\\shot001.bmp", "pics\\001xshot001.bmp", false},  // nor a separator
      {"shot001.bmp", "shot00*.bmp", false},                       // nor a wildcard
      {"shot001.bmp", "shot00+.bmp", false},                       // nor a refused one
      {"ab", "a:", false},                                         // a drive's colon
      {"pics\\\\001", "pics\\\\002", false},                       // a separator lost to the split
      {"shot001.bmp", "shot01.bmp", false},                        // another length
  };
  for (const Case& c : cases) ExpectRespelledAsSplit(c.before, c.name, c.taken);
}

TEST(RespellPlainName, AgreesWithSplitPlainNameOnRandomPairs) {
  std::mt19937 random(20261224);
  const std::string alphabet = "aZ09._\\/*?+: ";
  for (int n = 0; n < 20000; ++n) {
    std::string before;
    // At least one character, since the changes below take a remainder by the name's length.
    for (int i = 1 + static_cast<int>(random() % 14); i > 0; --i) {
      before += alphabet[random() % alphabet.size()];
    }
    std::vector<std::string> parts;
    std::string path, key;
    bool wildcard = false;
    if (!SplitPlainName(before, '7', parts, path, key, wildcard)) continue;
    std::string name = before;
    // One to three draws, which may hit the same place twice or put back the same character.
    // `name` can then equal `before`, which must be taken with nothing to change.
    for (int i = 1 + static_cast<int>(random() % 3); i > 0; --i) {
      name[random() % name.size()] = alphabet[random() % alphabet.size()];
    }
    // Copies, so that this first call only finds out whether the pair is taken; the helper makes
    // its own split and does the comparing.
    std::vector<std::string> scratchParts = parts;
    std::string scratchPath = path, scratchKey = key;
    bool respelled = RespellPlainName(before, name, scratchParts, scratchPath, scratchKey);
    // Only pairs that were taken are compared here; the table of cases above covers what must be
    // refused.
    if (respelled) ExpectRespelledAsSplit(before, name, true);
  }
}

}  // namespace
}  // namespace drospikr
