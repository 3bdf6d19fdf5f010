#include "services/console/keyboard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "services/console/key_routing.h"

namespace drospikr {
namespace {

// The keyboard on a pipe: the write end stands for the terminal.
class KeyboardOnPipe : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(fds_), 0);
    keyboard_.Attach(fds_[0]);
  }
  void TearDown() override {
    close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  void Type(const std::string& bytes) {
    ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    keyboard_.Drain();
  }
  std::vector<std::string> Queued() {
    std::vector<std::string> keys;
    for (std::string k; !(k = keyboard_.Poll()).empty();) keys.push_back(k);
    return keys;
  }

  int fds_[2] = {-1, -1};
  Requests requests_;
  Keyboard keyboard_{requests_};
};

TEST_F(KeyboardOnPipe, KeysComeInOrderAndPollNeverWaits) {
  EXPECT_EQ(keyboard_.Poll(), "");
  Type("ab\x1b[A");
  Type("c");
  EXPECT_EQ(Queued(), (std::vector<std::string>{"a", "b", std::string{'\0', 72}, "c"}));
  EXPECT_EQ(keyboard_.keyDowns(), 4u);
}

TEST_F(KeyboardOnPipe, RequestsAreTakenOutOfTheInput) {
  Type("\x1c");
  EXPECT_TRUE(requests_.breakPending());
  EXPECT_EQ(requests_.TakeBreak(), 0);
  Type("\x13");
  EXPECT_TRUE(requests_.paused());
  Type("\x13");  // a second pause request does nothing
  EXPECT_TRUE(requests_.paused());
  Type("\x1c");  // during a pause, Ctrl+backslash only ends it
  EXPECT_FALSE(requests_.paused());
  EXPECT_FALSE(requests_.breakPending());
  Type("\x13x");  // a letter ends a pause and is used up by it
  EXPECT_FALSE(requests_.paused());
  Type("\x13\x1b[2~");
  Type("y");
  EXPECT_FALSE(requests_.paused());
  // Insert ends no pause and stays queued; "y" ended it; neither request nor "x" was queued.
  EXPECT_EQ(Queued(), (std::vector<std::string>{std::string{'\0', 82}}));
  EXPECT_EQ(keyboard_.keyDowns(), 9u);
}

TEST_F(KeyboardOnPipe, TheEndOfTheInputIsRecordedAsGone) {
  Type("a");
  close(fds_[1]);
  fds_[1] = -1;
  keyboard_.Drain();
  EXPECT_TRUE(requests_.terminalGone());
  EXPECT_EQ(keyboard_.fd(), -1);
  EXPECT_EQ(Queued(), std::vector<std::string>{"a"});
}

TEST_F(KeyboardOnPipe, ALoneEscapeIsTheEscapeKeyOnceItsShortWaitPassed) {
  Type("\x1b");
  EXPECT_EQ(keyboard_.Poll(), "");
  EXPECT_GE(keyboard_.WaitLimitMs(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(Keyboard::kEscapeWaitMs + 10));
  keyboard_.Drain();
  EXPECT_EQ(Queued(), std::vector<std::string>{"\x1b"});
  EXPECT_EQ(keyboard_.WaitLimitMs(), -1);
}

TEST_F(KeyboardOnPipe, ASequenceSplitAcrossReadsIsOneKeyThoughAReadBetweenFoundNothing) {
  Type("\x1b[");
  keyboard_.Drain();  // nothing more yet: the sequence's short wait has not passed
  EXPECT_EQ(keyboard_.Poll(), "");
  Type("A");
  EXPECT_EQ(Queued(), (std::vector<std::string>{std::string{'\0', 72}}));
  EXPECT_EQ(keyboard_.keyDowns(), 1u);
}

TEST_F(KeyboardOnPipe, TheCursorReplyIsNoKeyWhetherItComesInTimeOrLate) {
  keyboard_.ExpectCursorReport();
  Type("a\x1b[7;3Rb");
  EXPECT_EQ(keyboard_.cursorReport(), (CursorPosition{7, 3}));
  EXPECT_EQ(Queued(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(keyboard_.keyDowns(), 2u);

  Keyboard late(requests_);
  late.Attach(fds_[0]);
  late.ExpectCursorReport();
  Type("");  // the wait passed with no answer
  ASSERT_EQ(write(fds_[1], "\x1b[1;5R", 6), 6);
  late.Drain();
  EXPECT_EQ(late.Poll(), "");  // not F3 with a modifier
  EXPECT_EQ(late.keyDowns(), 0u);
}

TEST_F(KeyboardOnPipe, AFloodOfKeysIsCountedButOnlySoManyWait) {
  std::string flood(3000, 'k');
  for (size_t at = 0; at < flood.size(); at += 500) Type(flood.substr(at, 500));
  EXPECT_EQ(keyboard_.keyDowns(), 3000u);
  EXPECT_EQ(Queued().size(), kMostQueued);
}

}  // namespace
}  // namespace drospikr
