#include "services/console/keyboard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

namespace drospikr {
namespace {

using namespace std::chrono_literals;

// The keyboard reader on a pipe: the write end stands for the terminal.
class KeyboardOnPipe : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(fds_), 0);
    PendingRequests().store(0);
  }
  void TearDown() override {
    keyboard_.Stop();
    close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
    PendingRequests().store(0);
  }
  void Type(const std::string& bytes) {
    ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Waits (briefly) until `done` holds; the reader works on its own thread.
  template <typename Done>
  bool Eventually(Done done) {
    for (int i = 0; i < 200; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
  unsigned Pending() { return PendingRequests().load(); }
  // The next key the reader queues.
  std::string NextKey() {
    std::string key;
    Eventually([&] { return !(key = keyboard_.Poll()).empty(); });
    return key;
  }

  int fds_[2] = {-1, -1};
  Keyboard keyboard_;
};

TEST_F(KeyboardOnPipe, KeysTypedAheadComeFirstAndPollNeverWaits) {
  keyboard_.Start(fds_[0], "ab");
  Type("c");
  EXPECT_EQ(keyboard_.Poll(), "a");
  EXPECT_EQ(keyboard_.Poll(), "b");
  EXPECT_EQ(NextKey(), "c");
  EXPECT_EQ(keyboard_.Poll(), "");
}

TEST_F(KeyboardOnPipe, WaitForKeyDownEndsOnANewKeyAndLeavesEveryKeyQueued) {
  keyboard_.Start(fds_[0], "ab");
  auto wait = std::async(std::launch::async, [&] { keyboard_.WaitForKeyDown([] {}); });
  // Keys already waiting do not end the wait.
  EXPECT_EQ(wait.wait_for(100ms), std::future_status::timeout);
  Type("c");
  EXPECT_EQ(wait.wait_for(2s), std::future_status::ready);
  EXPECT_EQ(keyboard_.Poll(), "a");
  EXPECT_EQ(keyboard_.Poll(), "b");
  EXPECT_EQ(keyboard_.Poll(), "c");
}

TEST_F(KeyboardOnPipe, RequestsAreTakenOutOfTheInput) {
  keyboard_.Start(fds_[0], "");
  Type("\x1c");
  ASSERT_TRUE(Eventually([&] { return (Pending() & kBreakPending) != 0; }));
  Type("\x13");
  ASSERT_TRUE(Eventually([&] { return (Pending() & kPauseActive) != 0; }));
  Type("\x13");  // a second pause request does nothing
  Type("\x1c");  // during a pause, Ctrl+backslash only ends it
  ASSERT_TRUE(Eventually([&] { return (Pending() & kPauseActive) == 0; }));
  Type(
      "\x13"
      "x");  // a letter ends a pause and is used up by it
  ASSERT_TRUE(Eventually([&] { return (Pending() & kPauseActive) == 0; }));
  Type("y");
  EXPECT_EQ(NextKey(), "y");  // none of the requests, nor the x, was queued
  EXPECT_EQ(keyboard_.Poll(), "");
}

TEST_F(KeyboardOnPipe, TheEndOfTheInputIsRecordedAndEndsEveryWait) {
  keyboard_.Start(fds_[0], "");
  close(fds_[1]);
  fds_[1] = -1;
  ASSERT_TRUE(Eventually([&] { return (Pending() & kKeyboardGone) != 0; }));
  auto wait = std::async(std::launch::async, [&] {
    keyboard_.WaitForKeyDown([] {});
    keyboard_.ReadOne([] {});
  });
  EXPECT_EQ(wait.wait_for(2s), std::future_status::ready);
}

TEST_F(KeyboardOnPipe, ALoneEscapeArrivesAfterItsShortWait) {
  keyboard_.Start(fds_[0], "");
  Type("\x1b");
  EXPECT_EQ(NextKey(), "\x1b");
}

}  // namespace
}  // namespace drospikr
