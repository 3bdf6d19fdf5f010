#include "record_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "temp_folder.h"

namespace drospikr::record_file {
namespace {

std::string Line(const char* who, int i) { return std::string(who) + "\t" + std::to_string(i); }

// Runs `body` in a child process and waits for it: what it leaves is what a process that ends
// so (a kill, a limit) leaves.
int InChild(const std::function<void()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST(RecordFile, LinesAppendedAloneAreWholeAndNoRoomIsLeftAtTheClose) {
  TempFolder t;
  std::string expected;
  {
    Appender out;
    uint64_t size = 1;
    ASSERT_EQ(out.Open(t / "record", size), "");
    EXPECT_EQ(size, 0u);
    for (int i = 0; i < 3000; ++i) {  // past one room
      ASSERT_EQ(out.Append(Line("move", i)), "");
      expected += Line("move", i) + "\n";
    }
    ASSERT_EQ(out.Append(std::string(100000, 'x')), "");  // longer than a room
    expected += std::string(100000, 'x') + "\n";
    // Meanwhile the lines went into room made beyond them: blank lines, plain text.
    std::string open = t.Read("record");
    ASSERT_GT(open.size(), expected.size());
    EXPECT_EQ(open.substr(0, expected.size()), expected);
    EXPECT_EQ(open.find_first_not_of('\n', expected.size()), std::string::npos);
  }
  EXPECT_EQ(t.Read("record"), expected);
  Appender again;
  uint64_t size = 0;
  ASSERT_EQ(again.Open(t / "record", size), "");
  EXPECT_EQ(size, expected.size());
}

TEST(RecordFile, AKillLeavesPlainTextWithEveryLineAndTheNextAppenderTakesTheRoomAway) {
  TempFolder t;
  int status = InChild([&] {
    Appender out;
    uint64_t size = 0;
    if (!out.Open(t / "record", size).empty()) _exit(1);
    for (int i = 0; i < 100; ++i) out.Append(Line("move", i));  // past the first few, into room
    kill(getpid(), SIGKILL);
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  std::string left = t.Read("record");
  std::string lines;
  for (int i = 0; i < 100; ++i) lines += Line("move", i) + "\n";
  ASSERT_GT(left.size(), lines.size());
  ASSERT_EQ(left.substr(0, lines.size()), lines);
  EXPECT_EQ(left.find_first_not_of('\n', lines.size()), std::string::npos) << "blank lines only";
  Appender next;
  uint64_t size = 0;
  ASSERT_EQ(next.Open(t / "record", size), "");
  EXPECT_EQ(size, lines.size());
  ASSERT_EQ(next.Append("end"), "");
  next.Close();
  EXPECT_EQ(t.Read("record"), lines + "end\n");
}

TEST(RecordFile, AnAppenderThatFindsTheFileHeldAddsItsLinesAfterTheOthersAndLosesNone) {
  TempFolder t;
  Appender first, second;
  uint64_t size = 0;
  ASSERT_EQ(first.Open(t / "record", size), "");
  ASSERT_EQ(second.Open(t / "record", size), "");
  for (int i = 0; i < 20000; ++i) {  // the first's room runs out after the second's lines
    ASSERT_EQ(first.Append(Line("a", i)), "");
    ASSERT_EQ(second.Append(Line("b", i)), "");
  }
  first.Close();
  second.Close();
  std::string text = t.Read("record");
  EXPECT_EQ(text.find('\0'), std::string::npos);
  int a = 0, b = 0;  // each one's lines, in its own order
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.empty()) continue;
    if (line[0] == 'a') {
      ASSERT_EQ(line, Line("a", a++));
    } else {
      ASSERT_EQ(line, Line("b", b++));
    }
  }
  EXPECT_EQ(a, 20000);
  EXPECT_EQ(b, 20000);
}

TEST(RecordFile, AFileThatCannotGrowRefusesTheLineThatDoesNotFitAndKeepsTheOthersWhole) {
  // A file size limit stands for a full disk: the room cannot be made, nor the line written.
  TempFolder t;
  int status = InChild([&] {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{20003, 20003};  // no line ends there
    setrlimit(RLIMIT_FSIZE, &limit);
    Appender out;
    uint64_t size = 0;
    if (!out.Open(t / "record", size).empty()) _exit(1);
    for (int i = 0; i < 10000; ++i) {
      if (!out.Append(Line("move", i)).empty()) _exit(2);
    }
    _exit(3);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  std::string text = t.Read("record");
  ASSERT_FALSE(text.empty());
  EXPECT_LE(text.size(), 20003u);
  std::string lines;  // the whole lines that fit, each once
  for (int i = 0; lines.size() + Line("move", i).size() + 1 <= 20003; ++i) {
    lines += Line("move", i) + "\n";
  }
  EXPECT_EQ(text, lines);
}

}  // namespace
}  // namespace drospikr::record_file
