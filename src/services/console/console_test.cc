#include "services/console/console.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "services/console/key_routing.h"

namespace drospikr {
namespace {

// A device that logs what the console asks of it. Keys come in one per wait, from a script;
// with the script done, no wait can end, so a console that waits too long fails at once. A key
// may also have arrived at the keyboard without being taken in yet: TakeKeys or the next wait
// takes it, as the terminal's bytes waiting to be read are.
class FakeDevice final : public ConsoleDevice {
 public:
  explicit FakeDevice(Requests& requests) : requests_(requests) { last = this; }
  static inline FakeDevice* last = nullptr;  // the one the console under test made

  // Settings of the test.
  bool stdinIsConsole = true;
  bool failDraws = false;
  bool failLeave = false;        // only the write that gives the display back fails
  std::deque<Key> script;        // what each wait brings in
  std::string inputBytes;        // a standard input that is no keyboard
  std::vector<std::string> log;  // what was asked, in order

  // A key that went down before the console looked.
  void Type(const Key& key) {
    ++keyDowns_;
    if (RouteKey(key, requests_, keys_.size())) keys_.push_back(key.text);
  }
  // A key that went down and waits to be taken in.
  void Arrive(const Key& key) { pending_.push_back(key); }

  bool TakeOver(Start& start, std::string&) override {
    start.stdinIsConsole = stdinIsConsole;
    log.push_back("take over");
    return true;
  }
  void Assume(const Screen&) override {}
  void GiveBack() override { log.push_back("give back"); }
  bool hasScreen() const override { return true; }
  bool Draw(const Screen&, std::string_view plain, bool takeOver) override {
    log.push_back("draw" + std::string(takeOver ? " taking over" : "") +
                  (plain.empty() ? "" : " '" + std::string(plain) + "'"));
    return !failDraws;
  }
  bool DrawAgain(const Screen&, bool takenOver) override {
    log.push_back(takenOver ? "draw again" : "size");
    return !failDraws;
  }
  bool Leave(const Screen&) override {
    log.push_back("leave");
    return !failDraws && !failLeave;
  }
  void WriteOutput(const std::string&) override {}
  bool hasKeyboard() const override { return true; }
  void TakeKeys() override {
    for (; !pending_.empty(); pending_.pop_front()) Type(pending_.front());
  }
  std::string PollKey() override {
    if (keys_.empty()) return "";
    std::string key = keys_.front();
    keys_.pop_front();
    return key;
  }
  bool HasKey() override { return !keys_.empty(); }
  uint64_t keyDowns() override { return keyDowns_; }
  void DiscardKeys() override { keys_.clear(); }
  std::string ReadInputByte() override {
    if (inputBytes.empty()) return "";
    std::string byte = inputBytes.substr(0, 1);
    inputBytes.erase(0, 1);
    return byte;
  }
  bool WaitForInput() override {
    log.push_back("wait");
    if (!pending_.empty()) {  // there already: the wait ends at once
      TakeKeys();
      return true;
    }
    if (script.empty()) return false;
    Type(script.front());
    script.pop_front();
    return true;
  }
  void Ticking(bool) override {}
  void StopProcess() override { log.push_back("stop"); }
  void Reenter() override { log.push_back("reenter"); }
  void AwaitHangUp() override {}
  std::string GoneReason(bool drawFailed) const override {
    return drawFailed ? "the fake's screen broke" : "the fake's keyboard went";
  }

 private:
  Requests& requests_;
  std::deque<std::string> keys_;
  std::deque<Key> pending_;
  uint64_t keyDowns_ = 0;
};

std::unique_ptr<ConsoleDevice> MakeFake(Requests& requests) {
  return std::make_unique<FakeDevice>(requests);
}

Key Text(const char* text) { return Key{Key::kText, text, {}}; }
const Key kPause{Key::kPauseRequest, "", {}};

struct Opened {
  Console console{MakeFake};
  FakeDevice& device = *FakeDevice::last;
  Opened() {
    std::string error;
    EXPECT_TRUE(console.OpenConsole(error));
    device.log.clear();
  }
};

TEST(Console, OnlyAWaitForTheUserRunsItsHook) {
  Console console;
  console.OpenModelOnly();
  int waits = 0;
  console.WhenWaitingForTheUser([&waits] { ++waits; });
  EXPECT_EQ(console.PollKey(), "");  // a key check waits for nobody
  EXPECT_EQ(waits, 0);
  console.WaitForKey();
  EXPECT_EQ(waits, 1);
  console.ReadKey();
  EXPECT_EQ(waits, 2);
}

TEST(Console, TextBeforeTheFirstClearGoesWhereTheCursorIsAndTheClearTakesTheDisplayOver) {
  Opened o;
  o.console.WriteText("earlier");
  o.console.requests().RecordTick();
  EXPECT_EQ(o.console.TakeRequest(), Request{});
  EXPECT_TRUE(o.console.ClearScreen().ok());
  o.console.WriteText("later");  // the screen's own now: not for the display's cursor
  o.console.requests().RecordTick();
  EXPECT_EQ(o.console.TakeRequest(), Request{});
  o.console.requests().RecordTick();
  EXPECT_EQ(o.console.TakeRequest(), Request{});
  EXPECT_EQ(o.device.log, (std::vector<std::string>{"draw 'earlier'", "draw taking over", "draw"}));
}

TEST(Console, AWaitForAKeyDrawsFirstAndIsNotEndedByAKeyTypedBeforeIt) {
  // Typed before: taken in already, or arrived and not yet taken in.
  for (bool takenIn : {true, false}) {
    Opened o;
    int hooks = 0;
    o.console.WhenWaitingForTheUser([&hooks] { ++hooks; });
    if (takenIn) {
      o.device.Type(Text("a"));
    } else {
      o.device.Arrive(Text("a"));
    }
    o.device.script = {Text("b")};
    o.console.WaitForKey();
    EXPECT_EQ(o.device.log, (std::vector<std::string>{"draw", "wait", "draw"})) << takenIn;
    EXPECT_EQ(hooks, 1);
    // The wait takes no key: both are there for the key check.
    EXPECT_EQ(o.console.PollKey(), "a") << takenIn;
    EXPECT_EQ(o.console.PollKey(), "b") << takenIn;
  }
  Opened o;
  // ReadKey takes one: the one there, without waiting.
  o.device.Type(Text("c"));
  o.device.Type(Text("d"));
  o.device.log.clear();
  o.console.ReadKey();
  EXPECT_EQ(o.device.log, (std::vector<std::string>{"draw"}));
  EXPECT_EQ(o.console.PollKey(), "d");
}

TEST(Console, APauseHoldsTheNextStatementUntilAKeyWhichItUsesUp) {
  Opened o;
  int hooks = 0;
  o.console.WhenWaitingForTheUser([&hooks] { ++hooks; });
  o.device.Type(kPause);
  o.device.script = {kPause, Text("x")};  // a second pause key does nothing
  EXPECT_EQ(o.console.TakeRequest(), Request{});
  EXPECT_FALSE(o.console.requests().paused());
  EXPECT_EQ(o.device.log, (std::vector<std::string>{"draw", "wait", "draw", "wait", "draw"}));
  EXPECT_EQ(hooks, 1);
  EXPECT_EQ(o.console.PollKey(), "");  // "x" ended the pause and went with it
}

TEST(Console, AFailedDrawEndsTheRunNothingMoreIsDrawnAndTheEndSaysWhy) {
  struct Case {
    int signal;  // a signal that ends the run came first: no failure, the break instead
    Request request;
    const char* failure;
  } cases[] = {
      {0, Request{Request::kEnd, 0}, "the fake's screen broke"},
      {15, Request{Request::kBreak, 15}, ""},
  };
  for (const Case& c : cases) {
    Opened o;
    o.device.failDraws = true;
    if (c.signal) o.console.requests().RecordSignal(c.signal);
    EXPECT_TRUE(o.console.ClearScreen().ok());
    o.console.requests().RecordTick();
    EXPECT_EQ(o.console.TakeRequest(), c.request) << c.signal;
    o.console.requests().RecordTick();
    (void)o.console.TakeRequest();
    EXPECT_EQ(o.console.TerminalFailure(), c.failure) << c.signal;
    o.console.CloseConsole();
    o.console.CloseConsole();  // twice: nothing more
    std::vector<std::string> expected = {"draw taking over"};
    if (c.signal) expected.insert(expected.end(), {"draw", "draw"});
    // The cursor is given back all the same.
    expected.insert(expected.end(), {"leave", "give back"});
    EXPECT_EQ(o.device.log, expected) << c.signal;
  }
}

TEST(Console, ADisplayThatFailsTheWriteGivingItBackIsGoneAsForAnyOtherWrite) {
  for (int signal : {0, 1}) {
    Opened o;
    o.device.failLeave = true;
    if (signal) o.console.requests().RecordSignal(signal);
    EXPECT_TRUE(o.console.ClearScreen().ok());
    o.console.requests().RecordTick();
    (void)o.console.TakeRequest();
    EXPECT_EQ(o.console.TerminalFailure(), "");
    o.console.CloseConsole();
    // A hang-up's signal came with it: the signal is the end, not the failure.
    EXPECT_EQ(o.console.TerminalFailure(), signal ? "" : "the fake's screen broke") << signal;
  }
}

TEST(Console, AStopLeavesTheScreenAndAContinueDrawsItAgain) {
  Opened o;
  EXPECT_TRUE(o.console.ClearScreen().ok());
  o.console.requests().RecordStop();
  EXPECT_EQ(o.console.TakeRequest(), Request{});
  o.console.requests().RecordContinue();  // stopped and continued by someone else
  o.console.requests().RecordResize();
  EXPECT_EQ(o.console.TakeRequest(), Request{});
  EXPECT_EQ(o.device.log,
            (std::vector<std::string>{"draw taking over", "leave", "stop", "draw", "draw again",
                                      "reenter", "draw", "draw again", "draw", "draw again"}));
}

TEST(Console, ARedirectedInputIsReadAByteAtEachKeyCheckAndNeverWaitedFor) {
  Console console(MakeFake);
  FakeDevice::last->stdinIsConsole = false;
  FakeDevice::last->inputBytes = "q";
  FakeDevice::last->Type(Text("k"));  // the terminal's keys are no key check's
  std::string error;
  ASSERT_TRUE(console.OpenConsole(error));
  EXPECT_EQ(console.PollKey(), "q");
  EXPECT_EQ(console.PollKey(), "");
  EXPECT_FALSE(console.StreamsAreConsole());
}

}  // namespace
}  // namespace drospikr
