/*
 * Feeds terminal bytes to KeyDecoder and compares the keys that come out, their order and the
 * state left behind. The table tests give each row a decoder of its own, so rows can be added or
 * moved freely unless code below the table picks one by index. The later tests keep one decoder
 * through several Feed and Timeout calls, and each step relies on what the step before left held.
 * No clock runs here: a test calls Timeout itself where a reader would have waited long enough.
 */
#include "services/console/key_decoder.h"

#include <gtest/gtest.h>

namespace drospikr {
namespace {

Key Text(std::string s) { return Key{Key::kText, std::move(s), {}}; }
// The key is two chars, a zero and the scan code. Codes above 127, such as 133 for F11, may turn
// negative in a char, but the decoder casts the same way, so the strings still compare equal.
Key Ext(int scan) { return Key{Key::kText, std::string{'\0', static_cast<char>(scan)}, {}}; }
Key Report(int row, int column) { return Key{Key::kCursorReport, "", {row, column}}; }
const Key kBreak{Key::kBreakRequest, "", {}};
const Key kPause{Key::kPauseRequest, "", {}};

TEST(KeyDecoder, TerminalBytesBecomePcKeys) {
  struct Case {
    const char* what;
    std::string bytes;
    // Where a row ends in "x", that letter shows where dropping stopped. After ESC [ 9 9 ~ it must
    // come out as a key, so neither too little nor too much was taken.
    std::vector<Key> keys;
  } cases[] = {
      {"letter", "a", {Text("a")}},
      {"Enter", "\r", {Text("\r")}},
      {"Tab", "\t", {Text("\t")}},
      {"Backspace", "\x7f", {Text("\x08")}},
      {"Ctrl+C is an ordinary key", "\x03", {Text("\x03")}},
      {"Ctrl+Z is an ordinary key", "\x1a", {Text("\x1a")}},
      {"Ctrl+backslash is the break request", "\x1c", {kBreak}},
      {"Ctrl+S is the pause request", "\x13", {kPause}},
      {"Up", "\x1b[A", {Ext(72)}},
      {"Down", "\x1b[B", {Ext(80)}},
      {"Right", "\x1b[C", {Ext(77)}},
      {"Left", "\x1b[D", {Ext(75)}},
      {"Up, application mode", "\x1bOA", {Ext(72)}},
      {"Home", "\x1b[H", {Ext(71)}},
      {"End", "\x1b[F", {Ext(79)}},
      {"Home, VT", "\x1b[1~", {Ext(71)}},
      {"End, VT", "\x1b[4~", {Ext(79)}},
      {"Ins", "\x1b[2~", {Ext(82)}},
      {"Del", "\x1b[3~", {Ext(83)}},
      {"PgUp", "\x1b[5~", {Ext(73)}},
      {"PgDn", "\x1b[6~", {Ext(81)}},
      {"F1", "\x1bOP", {Ext(59)}},
      {"F4", "\x1bOS", {Ext(62)}},
      {"F5", "\x1b[15~", {Ext(63)}},
      {"F6", "\x1b[17~", {Ext(64)}},
      {"F10", "\x1b[21~", {Ext(68)}},
      {"F11", "\x1b[23~", {Ext(133)}},
      {"F12", "\x1b[24~", {Ext(134)}},
      {"F1, Linux console", "\x1b[[A", {Ext(59)}},
      {"a cut-off Linux console key keeps the next sequence", "\x1b[[\x1b[B", {Ext(80)}},
      {"Ctrl+Up names Up", "\x1b[1;5A", {Ext(72)}},
      {"Shift+Del names Del", "\x1b[3;2~", {Ext(83)}},
      {"Alt+A",
       "\x1b"
       "a",
       {Ext(30)}},
      {"Alt+Q", "\x1bQ", {Ext(16)}},
      {"Alt+M", "\x1bm", {Ext(50)}},
      {"unknown sequence dropped whole", "\x1b[99~x", {Text("x")}},
      {"bracketed paste marker dropped", "\x1b[200~", {}},
      {"ESC then a digit",
       "\x1b"
       "1",
       {Text("\x1b"), Text("1")}},
      {"two-byte UTF-8 is one key", "\xc3\xa9", {Text("\xc3")}},
      {"a broken UTF-8 character does not swallow the next key",
       "\xc3"
       "a",
       {Text("\xc3"), Text("a")}},
      {"a huge number in a sequence is dropped", "\x1b[99999999999~x", {Text("x")}},
      {"a cursor report nobody asked for is no key", "\x1b[12;40R", {}},
      {"Ctrl+F3 names F3 when no report is due", "\x1b[1;5R", {Ext(61)}},
      {"a sequence broken by a control byte", "\x1b[1\x03", {Text("\x03")}},
      {"mouse report dropped", "\x1b[<0;12;5M", {}},
      {"keys in a row", "ab\x1b[Ac", {Text("a"), Text("b"), Ext(72), Text("c")}},
      {"an OSC colour reply ended by ST", "\x1b]11;rgb:0000/0000/0000\x1b\\x", {Text("x")}},
      {"an OSC title ended by BEL", "\x1b]0;title\x07x", {Text("x")}},
      {"a DCS string", "\x1bP1$r0m\x1b\\x", {Text("x")}},
      {"an APC string", "\x1b_Gi=1;OK\x1b\\x", {Text("x")}},
      {"a PM string", "\x1b^private\x1b\\x", {Text("x")}},
      {"a string cancelled by CAN", "\x1b]0;ti\x18x", {Text("x")}},
      {"an X10 mouse report and its three bytes", "\x1b[M !!x", {Text("x")}},
      {"an X10 report of any bytes", "\x1b[M\x1b\x1b[x", {Text("x")}},
      {"an unknown Linux console sequence", "\x1b[[Zx", {Text("x")}},
      {"an 8-bit CSI key",
       "\x9b"
       "Ax",
       {Ext(72), Text("x")}},
      {"an unknown 8-bit CSI sequence dropped whole",
       "\x9b"
       "200~x",
       {Text("x")}},
  };
  for (const Case& c : cases) {
    KeyDecoder d;
    EXPECT_EQ(d.Feed(c.bytes), c.keys) << c.what;
    // No keys can mean dropped or still waiting for more bytes; this check tells the two apart.
    EXPECT_FALSE(d.pending()) << c.what;
  }
}

TEST(KeyDecoder, WhileAReplyIsDueTheFirstCursorReportIsTakenOutOfTheKeys) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<Key> keys;
    // The request is used up only by a report that parses. With "0;1" the parser refuses row 0,
    // the sequence then names no key either, and the decoder goes on waiting for the real reply.
    bool stillDue;
  } cases[] = {
      {"the reply, keys around it in order",
       "a\x1b[5;1Rb",
       {Text("a"), Report(5, 1), Text("b")},
       false},
      {"row 1 column 5 is the reply, not Ctrl+F3", "\x1b[1;5R", {Report(1, 5)}, false},
      {"only the first: a second one is Ctrl+F3 again",
       "\x1b[3;7R\x1b[1;5R",
       {Report(3, 7), Ext(61)},
       false},
      {"a fake reply with a huge row is no reply", "\x1b[99999999999;1R", {}, true},
      {"a reply with row 0 is no reply", "\x1b[0;1R", {}, true},
      {"nor is one without a column", "\x1b[5R", {}, true},
  };
  for (const Case& c : cases) {
    KeyDecoder d;
    // Must come before Feed, which decides between reply and key as soon as it meets the final R.
    d.ExpectCursorReport(true);
    EXPECT_EQ(d.Feed(c.bytes), c.keys) << c.what;
    EXPECT_EQ(d.cursorReportDue(), c.stillDue) << c.what;
  }
}

TEST(KeyDecoder, ASequenceLongerThanAnyKeyIsDroppedWholeHoweverItComes) {
  // The decoder rescans its held bytes for each new parameter byte, so without its 32-byte limit
  // the work would grow with the square of this length. With it, ESC [ and 31 digits make 33
  // bytes, which are cleared, and the remaining digits are skipped one by one.
  std::string parameters(1600 * 1000, '9');
  struct Case {
    const char* what;
    std::vector<std::string> reads;
    std::vector<Key> keys;
  } cases[] = {
      {"in one read", {"\x1b[" + parameters + "~x"}, {Text("x")}},
      {"in many small reads", {}, {Text("x")}},
      {"cut off by ESC: the rest decodes",
       {"\x1b[" + parameters.substr(0, 100) + "\x1b[A"},
       {Ext(72)}},
      {"cut off by a control byte", {"\x1b[" + parameters.substr(0, 100) + "\r"}, {Text("\r")}},
  };
  // Fills the row left empty above, found by its index, so it must stay second in the table. The
  // steps of 7 give 572 reads, and the limit is passed inside the fifth, so the dropping state has
  // to outlive a Feed call.
  for (size_t at = 0; at < 4000; at += 7) cases[1].reads.push_back(parameters.substr(at, 7));
  cases[1].reads.front() = "\x1b[" + cases[1].reads.front();
  cases[1].reads.push_back("~x");
  for (const Case& c : cases) {
    KeyDecoder d;
    std::vector<Key> keys;
    for (const std::string& read : c.reads) {
      // Feed returns only the keys completed by that read, so they are gathered in order before
      // comparing.
      for (Key& k : d.Feed(read)) keys.push_back(k);
    }
    EXPECT_EQ(keys, c.keys) << c.what;
    EXPECT_FALSE(d.pending()) << c.what;
  }
}

TEST(KeyDecoder, AStringIsDroppedAcrossReadsAndEndsAtTheTimeoutOrItsBound) {
  KeyDecoder d;
  EXPECT_TRUE(d.Feed("\x1b]11;rgb:00").empty());
  // The bytes of a string are dropped, not held, so pending rests on the decoder still being
  // inside the string.
  EXPECT_TRUE(d.pending());
  // The read ends between the two bytes of ST. The ESC must be remembered so that the backslash
  // opening the next read ends the string and is not taken for a key.
  EXPECT_TRUE(d.Feed("00/0000\x1b").empty());
  EXPECT_EQ(d.Feed("\\x"), std::vector<Key>{Text("x")});
  // Cut off: the timeout ends it, and what follows is keys again.
  EXPECT_TRUE(d.Feed("\x1bPno end").empty());
  // No Escape key comes out, because the ESC that began the string was removed when the string was
  // recognised.
  EXPECT_TRUE(d.Timeout().empty());
  EXPECT_EQ(d.Feed("y"), std::vector<Key>{Text("y")});
  // A string cut off by a key's sequence: the key is decoded.
  EXPECT_EQ(d.Feed("\x1b]0;t\x1b[A"), std::vector<Key>{Ext(72)});
  // Endless: dropped up to its bound, then the bytes are keys again.
  std::string endless = "\x1b]" + std::string(KeyDecoder::kMostStringBytes, 'a') + "z";
  // The two opening bytes are not counted, so the 65536 letters fill the bound exactly and "z" is
  // the first byte past it.
  EXPECT_EQ(d.Feed(endless), std::vector<Key>{Text("z")});
}

TEST(KeyDecoder, LoneEscapeIsKnownOnlyAfterTheTimeout) {
  KeyDecoder d;
  EXPECT_TRUE(d.Feed("\x1b").empty());
  EXPECT_TRUE(d.pending());
  // Timeout yields a key only when the held bytes are exactly one ESC.
  EXPECT_EQ(d.Timeout(), std::vector<Key>{Text("\x1b")});
  EXPECT_FALSE(d.pending());
}

TEST(KeyDecoder, SequenceSplitAcrossReadsIsOneKey) {
  KeyDecoder d;
  EXPECT_TRUE(d.Feed("\x1b[").empty());
  EXPECT_TRUE(d.Feed("1").empty());
  // The digits join across the reads to 15, and 59 + (15 - 11) gives 63, the code of F5.
  EXPECT_EQ(d.Feed("5~"), std::vector<Key>{Ext(63)});
}

TEST(KeyDecoder, CutOffSequenceIsDroppedAtTheTimeout) {
  KeyDecoder d;
  EXPECT_TRUE(d.Feed("\x1b[1").empty());
  EXPECT_TRUE(d.Timeout().empty());
  // Had ESC [ 1 stayed held, "x" would have been swallowed as its final byte.
  EXPECT_EQ(d.Feed("x"), std::vector<Key>{Text("x")});
}

TEST(KeyDecoder, EscapeEscapeIsEscapeThenAPendingEscape) {
  KeyDecoder d;
  // The second ESC proves the first was a key press, but may itself begin a sequence, so it stays
  // held until "[A" completes it as Up.
  EXPECT_EQ(d.Feed("\x1b\x1b"), std::vector<Key>{Text("\x1b")});
  EXPECT_TRUE(d.pending());
  EXPECT_EQ(d.Feed("[A"), std::vector<Key>{Ext(72)});
}

}  // namespace
}  // namespace drospikr
