/*
 * Compares ShellQuoted with a table of names and their quoted forms, then checks how a backslash
 * is treated as the separator and as an ordinary character.
 */
#include "services/quoting.h"

#include <gtest/gtest.h>

namespace drospikr {
namespace {

// In the row with "esc" the opening quote holds the letters, '$' closes it and starts an escape
// for the byte 0x1b, and '' ends that and reopens plain quotes for "[2J". A name that begins with
// such a byte therefore starts with an empty pair.
TEST(ShellQuoted, ShowsEveryNameAsGnuLsShellEscapeDoes) {
  // Each row as `ls --quoting-style=shell-escape` printed it in a UTF-8 locale.
  struct {
    const char* name;
    const char* shown;
  } cases[] = {
      {"shot001.bmp", "shot001.bmp"},
      {"PICS/001/SHOT001.BMP", "PICS/001/SHOT001.BMP"},
      {"a%b+c,d-e.f:g@h]i_j", "a%b+c,d-e.f:g@h]i_j"},
      {"x#y", "x#y"},
      {"x~", "x~"},
      {"{x}", "{x}"},
      {"ünï", "ünï"},
      {"", "''"},
      {"a b", "'a b'"},
      {"#x", "'#x'"},
      {"~home", "'~home'"},
      {"{", "'{'"},
      {"a=b", "'a=b'"},
      {"dollar$", "'dollar$'"},
      {"star*", "'star*'"},
      {"a\\b", "'a\\b'"},
      {"q\"", "'q\"'"},
      {"it's", "\"it's\""},
      {"it's a", "\"it's a\""},
      {"esc\x1b[2J", "'esc'$'\\033''[2J'"},
      {"\x1b]0;title\a", "''$'\\033'']0;title'$'\\a'"},
      {"nl\nx", "'nl'$'\\n''x'"},
      {"tab\tx", "'tab'$'\\t''x'"},
      {"it's\nx", "'it'\\''s'$'\\n''x'"},
      {"\x7f", "''$'\\177'"},
      {"\xff\xfe", "''$'\\377\\376'"},
      {"\xc2\x85y", "''$'\\302\\205''y'"},  // a C1 control
      {"\xc3", "''$'\\303'"},               // a sequence cut short
      {"\xc0\xaf", "''$'\\300\\257'"},      // an overlong "/"
  };
  for (const auto& c : cases) EXPECT_EQ(ShellQuoted(c.name), c.shown) << c.name;
}

TEST(ShellQuoted, TakesWindowsSeparatorsAsPartOfAPath) {
  EXPECT_EQ(ShellQuoted("PICS\\001\\SHOT001.BMP", '\\'), "PICS\\001\\SHOT001.BMP");
  // The space alone calls for the quotes; the backslash goes through unchanged inside them.
  EXPECT_EQ(ShellQuoted("a b\\c", '\\'), "'a b\\c'");
  EXPECT_EQ(ShellQuoted("a\\b"), "'a\\b'");  // on Unix a backslash is no separator
}

}  // namespace
}  // namespace drospikr
