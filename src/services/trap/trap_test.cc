/*
 * Runs small programs through the Runner and compares what they did, step by step, with an
 * expected trace. A Machine holds the program, its trap record and a FakeHost; the program's
 * actions and the host's calls append to the same trace, so their order relative to each other is
 * checked too. A test labels points and adds statements, then calls Run, which starts at P::Start
 * and gives the exit status. The return stack is tested directly and also through programs that
 * call themselves until it is full.
 */
#include "services/trap/trap.h"

#include <gtest/gtest.h>

#include <csignal>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "services/error_codes.h"
#include "services/host_terms.h"
#include "services/raised.h"

namespace drospikr {
namespace {

enum class P {
  Start,
  Handler,
  Again,
  Resumed,
  Loop,
  Sub,
  Back,
  Done,
  Fill,
  Filled,
  Deeper,
  Counted,
  Rename,
};

}  // namespace
// A template can be specialized only in a namespace that encloses it, which the unnamed one does
// not; that is why it is closed above and opened again below.
template <>
struct IsProgramPoints<P> : std::true_type {};
namespace {

// Records what the trap layer asks of its host.
class FakeHost : public TrapHost {
 public:
  std::vector<std::string> trace;
  std::deque<Request> requests;  // returned by successive statement checks
  bool console = true;

  int signal = 0;  // what EndingSignal reports
  // Statements a run may take: a runaway loop fails here at once, not at the test's timeout.
  int stepsLeft = 100000;

  // Always set: every statement check asks for the request.
  struct AlwaysSet : PendingWord {
    AlwaysSet() { bits_ = 1; }
  } pending;
  const PendingWord& Pending() const override { return pending; }
  Request TakeRequest() override {
    // This counts statements only because the pending word is always set, which brings the Runner
    // here before each of them.
    if (--stepsLeft < 0) {
      ADD_FAILURE() << "the program ran on past " << 100000 << " statements";
      // An end request makes the Runner close down with status 1, so the runaway loop stops once
      // the failure is recorded.
      return {Request::kEnd, 0};
    }
    if (requests.empty()) return {};
    Request r = requests.front();
    requests.pop_front();
    return r;
  }
  void WriteText(std::string_view text) override { trace.push_back("text:" + std::string(text)); }
  bool StreamsAreConsole() override { return console; }
  void DiscardKeys() override { trace.push_back("discard keys"); }
  void ReadKey() override { trace.push_back("read key"); }
  void CloseAllFiles() override { trace.push_back("close files"); }
  void CloseConsole() override { trace.push_back("close console"); }
  int EndingSignal() override { return signal; }
};

// A tiny program and what it did.
struct Machine {
  Program program;
  TrapState trap;
  FakeHost host;
  int status = -1;

  void Log(std::string what) { host.trace.push_back(std::move(what)); }
  void LogCode(const std::string& where) {
    Log(where + " code " + std::to_string(ErrCode(trap)) + " line " +
        std::to_string(ErrLine(trap)));
  }
  int Run() {
    // The Runner resolves all targets in its constructor, so the program must be complete before
    // Run is called.
    Runner runner(program, trap, host);
    status = runner.Run(P::Start);
    return status;
  }
};

// What CloseDown leaves in the trace when it shows no prompt.
const std::vector<std::string> kClose = {"close files", "close console"};

std::vector<std::string> Then(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The label must stand directly before the statement expected to fail, since the address is worked
// out from the label's index.
std::string Report(const std::string& message, const Program& p, P point) {
  return "text:\r\n" + message + " in line No line number in module DROSPIKR at address " +
         Runner::PlaceOf(p.IndexOf(point)) + "\r\n";
}

// What CloseDown adds on a console. It belongs between "close files" and "close console", so tests
// that expect it cannot append kClose whole.
std::vector<std::string> Prompt() {
  return {"text:\r\n", "text:Hit any key to return to system", "discard keys", "read key",
          "text:\r\n"};
}

TEST(Trap, DeliveryResumptionAndDeliveryAgain) {
  Machine m;
  Program& p = m.program;
  int raised = 0;
  p.Label(P::Start);
  p.Add([&] { InstallTrap(m.trap, P::Handler); });
  p.Label(P::Again);
  p.Add([&] {
    m.Log("probe");
    // raised has already gone up when the code is chosen: the first probe throws 53, the second
    // 76, and the third passes and reaches the End.
    if (raised++ < 2) throw RaisedError{raised == 1 ? 53 : 76};
    m.Log("probe passed");
  });
  p.End();
  p.Label(P::Handler);
  p.Add([&] { m.LogCode("handler"); });
  p.Resume(P::Resumed);
  p.Label(P::Resumed);
  p.Add([&] { m.LogCode("resumed"); });
  p.Jump(P::Again);

  EXPECT_EQ(m.Run(), 0);
  EXPECT_EQ(m.host.trace,
            Then({"probe", "handler code 53 line 0", "resumed code 0 line 0", "probe",
                  "handler code 76 line 0", "resumed code 0 line 0", "probe", "probe passed"},
                 kClose));
  EXPECT_EQ(m.trap.lastDelivered, 76);  // the code the handler was given last, kept
}

TEST(Trap, ResumeReachedByAJumpIntoTheHandlerRaises20WhichIsDelivered) {
  Machine m;
  Program& p = m.program;
  p.Label(P::Start);
  p.Add([&] { InstallTrap(m.trap, P::Handler); });
  p.Jump(P::Handler);
  p.Label(P::Handler);
  p.Add([&] { m.LogCode("handler"); });
  // The first time no error is being handled, so this raises 20, which is delivered to the same
  // handler. The second time the trap is busy and the resumption goes through to Done.
  p.Resume(P::Done);
  p.Label(P::Done);
  p.Add([&] { m.LogCode("done"); });
  p.End();

  EXPECT_EQ(m.Run(), 0);
  EXPECT_EQ(
      m.host.trace,
      Then({"handler code 0 line 0", "handler code 20 line 0", "done code 0 line 0"}, kClose));
}

TEST(Trap, AfterAJumpOutOfTheHandlerTheNextErrorOfAnyCodeIsFatal) {
  Machine m;
  Program& p = m.program;
  int passes = 0;
  p.Label(P::Start);
  p.Add([&] { InstallTrap(m.trap, P::Handler); });
  p.Label(P::Loop);
  p.Add([&] {
    m.Log("pass");
    // The codes differ so that the report can be told to come from the second error: 75 is
    // delivered, 53 finds the trap still busy and is fatal.
    throw RaisedError{++passes == 1 ? 75 : 53};
  });
  p.Label(P::Handler);
  p.Add([&] { m.LogCode("handler"); });
  p.Jump(P::Loop);  // no resumption: the trap stays busy

  EXPECT_EQ(m.Run(), 1);
  EXPECT_EQ(
      m.host.trace,
      Then(Then({"pass", "handler code 75 line 0", "pass", Report("File not found", p, P::Loop)},
                {"close files"}),
           Then(Prompt(), {"close console"})));
}

TEST(Trap, ErrorBeforeTheTrapIsInstalledIsFatalWithoutAPromptOffTheConsole) {
  Machine m;
  m.host.console = false;
  Program& p = m.program;
  p.Label(P::Start);
  p.Add([] { throw RaisedError{5}; });
  p.Label(P::Handler);
  p.Add([&] { m.Log("handler"); });

  EXPECT_EQ(m.Run(), 1);
  EXPECT_EQ(m.host.trace, Then({Report("Illegal function call", p, P::Start)}, kClose));
}

TEST(Trap, MainReturnPointSurvivesAJumpIntoTheHandlerAndItsResumption) {
  Machine m;
  Program& p = m.program;
  p.Label(P::Start);
  p.Add([&] { InstallTrap(m.trap, P::Handler); });
  p.Call(P::Sub);
  p.Add([&] { m.Log("returned to the caller"); });
  p.End();
  p.Label(P::Sub);
  p.Jump(P::Handler);
  p.Label(P::Handler);
  p.Add([&] { m.LogCode("handler"); });
  // Its first run raises 20 and opens a handler activation; its second closes that activation
  // again. The Return at Back then finds the point that the Call pushed.
  p.Resume(P::Back);
  p.Label(P::Back);
  p.Return();

  EXPECT_EQ(m.Run(), 0);
  EXPECT_EQ(
      m.host.trace,
      Then({"handler code 0 line 0", "handler code 20 line 0", "returned to the caller"}, kClose));
}

TEST(Trap, ReturnInTheHandlerWithoutAReturnPointOfItsOwnIsFatal) {
  Machine m;
  Program& p = m.program;
  p.Label(P::Start);
  p.Add([&] { InstallTrap(m.trap, P::Handler); });
  p.Call(P::Sub);  // a main return point that must not count
  p.End();
  p.Label(P::Sub);
  p.Add([] { throw RaisedError{53}; });
  p.Label(P::Handler);
  // Error 53 opened an activation that holds no points, so this raises an error while the trap is
  // busy. The report therefore names the handler's statement and not the one in Sub.
  p.Return();

  EXPECT_EQ(m.Run(), 1);
  ASSERT_FALSE(m.host.trace.empty());
  EXPECT_EQ(m.host.trace.front(), Report("RETURN without GOSUB", p, P::Handler));
}

TEST(Trap, ReturnWithoutACallIsDeliveredAsThreeWhenArmed) {
  Machine m;
  Program& p = m.program;
  p.Label(P::Start);
  p.Add([&] { InstallTrap(m.trap, P::Handler); });
  p.Return();
  p.Label(P::Handler);
  p.Add([&] { m.LogCode("handler"); });
  p.End();

  EXPECT_EQ(m.Run(), 0);
  EXPECT_EQ(m.host.trace, Then({"handler code 3 line 0"}, kClose));
}

// Calls itself until the stack runs out; counts the calls that got through.
struct Recursion {
  Machine m;
  int calls = 0;
  int mainPoints = 0;  // return points the main activation holds before an error is raised
  bool raiseFirst = false;

  int Run() {
    Program& p = m.program;
    int pushed = 0;
    p.Label(P::Start);
    p.Add([&] { InstallTrap(m.trap, P::Handler); });
    p.Label(P::Fill);
    // If goes to its point when the condition is false. With mainPoints at 900 the Call is made
    // 900 times, and the next check, 900 < 900, leads to Filled. None of these calls returns, so
    // each leaves a return point behind.
    p.If([&] { return pushed++ < mainPoints; }, P::Filled);
    p.Call(P::Fill);
    p.Label(P::Filled);
    p.If([&] { return raiseFirst; }, P::Deeper);
    p.Add([] { return Status::Raise(kFileNotFound); });
    // Both labels mark the same Call. The recursion thus runs in a handler activation when an
    // error was raised first, and in the main activation otherwise.
    p.Label(P::Handler);
    p.Label(P::Deeper);
    p.Call(P::Counted);
    p.Label(P::Counted);
    // Reached once for each call that got through, the one at Deeper included; the call that finds
    // no room ends the run.
    p.Add([&] { ++calls; });
    p.Call(P::Counted);
    return m.Run();
  }
};

TEST(Trap, ReturnStackLimits) {
  // Main points and handler points share one limit once a handler is active: with 943 main points,
  // 1008 - 943 = 65 calls get through. With 944 the activation itself is refused, so the handler
  // never starts and the count stays 0.
  struct Case {
    const char* what;
    int mainPoints;
    bool raiseFirst;
    int expectedCalls;  // calls of the recursion that got through
  } cases[] = {
      {"1,014 in the main activation", 0, false, 1014},
      {"1,008 in all with a handler activation", 0, true, 1008},
      {"1,008 in all, 900 of them main", 900, true, 1008 - 900},
      {"a handler activation opens with 943 main points", 943, true, 1008 - 943},
      {"no handler activation beyond 943", 944, true, 0},
  };
  for (const Case& c : cases) {
    Recursion r;
    r.mainPoints = c.mainPoints;
    r.raiseFirst = c.raiseFirst;
    EXPECT_EQ(r.Run(), 1) << c.what;
    EXPECT_EQ(r.calls, c.expectedCalls) << c.what;
    ASSERT_FALSE(r.m.host.trace.empty()) << c.what;
    // Only the start of the report is compared, because the failing statement is not the same in
    // every case: with 944 main points it is the one that raised the file error.
    EXPECT_EQ(r.m.host.trace.front().rfind("text:\r\nOut of stack space in line", 0), 0u) << c.what;
  }
}

TEST(ReturnStack, RoomAndActivations) {
  ReturnStack s;
  for (size_t i = 0; i < ReturnStack::kRoom; ++i) ASSERT_TRUE(s.Push(i));
  EXPECT_FALSE(s.Push(0));
  EXPECT_FALSE(s.OpenHandlerActivation());

  ReturnStack t;
  for (size_t i = 0; i < 943; ++i) t.Push(i);
  ASSERT_TRUE(t.OpenHandlerActivation());
  EXPECT_FALSE(t.Pop());  // the main points do not count in the handler activation
  for (size_t i = 943; i < ReturnStack::kRoomWithHandler; ++i) ASSERT_TRUE(t.Push(i));
  EXPECT_FALSE(t.Push(0));
  // Closing drops the points the handler left behind, those from 943 up, so the main activation's
  // last point, 942, is on top again.
  t.CloseHandlerActivation();
  EXPECT_EQ(t.size(), 943u);
  EXPECT_EQ(t.Pop(), 942u);
}

TEST(Trap, BeforeAnyErrorTheProgramReadsCodeAndLineZero) {
  Machine m;
  // Both start at -1, so the zeros checked below must have been read from the trap.
  int16_t code = -1;
  int32_t line = -1;
  m.program.Label(P::Start);
  m.program.Add([&] { InstallTrap(m.trap, P::Handler); });
  m.program.Add([&] { code = ErrCode(m.trap), line = ErrLine(m.trap); });
  m.program.End();
  m.program.Label(P::Handler);
  // Gives a wrong turn into the handler a status of its own, 9 instead of 0.
  m.program.End([] { return 9; });
  EXPECT_EQ(m.Run(), 0);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(line, 0);
}

TEST(Trap, EndProgramWritesNothingAndWaitsForNoKey) {
  Machine m;
  m.program.Label(P::Start);
  m.program.End();
  EXPECT_EQ(m.Run(), 0);
  EXPECT_EQ(m.host.trace, kClose);
}

TEST(Trap, AnEndCarriesTheStatusItGivesWhenItIsReached) {
  Machine m;
  int status = 0;
  m.program.Label(P::Start);
  m.program.Add([&] { status = 1; });
  // status is still 0 while the program is built; the result 1 shows that the function is called
  // only when the End is reached.
  m.program.End([&] { return status; });
  EXPECT_EQ(m.Run(), 1);
  EXPECT_EQ(m.host.trace, kClose);
}

TEST(Trap, ASignalThatArrivedWinsOverTheEndOfTheRun) {
  struct Case {
    const char* what;
    std::function<void(Program&)> end;
  } cases[] = {
      {"an end that carries 1", [](Program& p) { p.End([] { return 1; }); }},
      {"the fatal report", [](Program& p) { p.Add([] { return Status::Raise(53); }); }},
      {"the break key", [](Program& p) { p.End(); }},
  };
  for (const Case& c : cases) {
    Machine m;
    // This does not stop the run: the Runner asks for the ending signal only after the console is
    // closed, and there it replaces the status.
    m.host.signal = SIGHUP;
    m.program.Label(P::Start);
    c.end(m.program);
    EXPECT_EQ(m.Run(), StoppedStatus(SIGHUP)) << c.what;
  }
}

TEST(Trap, EndOfRedirectedInputEndsLikeEndProgram) {
  Machine m;
  m.program.Label(P::Start);
  // With the trap armed at Start, an end of input taken for an error would run the program again
  // and finish in a fatal report with status 1.
  m.program.Add([&] { InstallTrap(m.trap, P::Start); });
  m.program.Add([] { throw InputEnded{}; });
  EXPECT_EQ(m.Run(), 0);
  EXPECT_EQ(m.host.trace, kClose);
}

TEST(Trap, BreakStopsBeforeTheNextStatementEvenWithTheTrapArmed) {
  Machine m;
  Program& p = m.program;
  // Each check takes one entry: the two empty ones let the first two statements run, and the break
  // comes at the third check.
  m.host.requests = {{}, {}, {Request::kBreak, 0}};
  p.Label(P::Start);
  p.Add([&] { InstallTrap(m.trap, P::Handler); });
  p.Add([&] { m.Log("second statement"); });
  p.Add([&] { m.Log("third statement"); });
  p.Label(P::Handler);
  p.Add([&] { m.Log("handler"); });

  EXPECT_EQ(m.Run(), 0);
  EXPECT_EQ(
      m.host.trace,
      Then(Then({"second statement", "discard keys", "text:*Break*", "close files"}, Prompt()),
           {"close console"}));
}

TEST(Trap, ABreakAskedForBySignalHasNoPromptAndEndsWithTheSignalsStatus) {
  Machine m;
  // The host's own ending signal stays 0 here, so the expected status can only come from the
  // request.
  m.host.requests = {{}, {Request::kBreak, 15}};
  m.program.Label(P::Start);
  m.program.Add([&] { m.Log("first"); });
  m.program.Add([&] { m.Log("second"); });
  EXPECT_EQ(m.Run(), StoppedStatus(15));
  EXPECT_EQ(m.host.trace, Then({"first", "discard keys", "text:*Break*"}, kClose));
}

// A run whose terminal went away did not finish its work: it ends with no prompt and status 1.
TEST(Trap, TerminalGoneEndsTheRunQuietlyWithStatusOne) {
  Machine m;
  m.host.requests = {{}, {Request::kEnd, 0}};
  m.program.Label(P::Start);
  m.program.Add([&] { m.Log("first"); });
  m.program.Add([&] { m.Log("second"); });
  EXPECT_EQ(m.Run(), 1);
  EXPECT_EQ(m.host.trace, Then({"first"}, kClose));
}

TEST(Trap, ErrorInsideTheHandlerReportsItselfAtItsOwnPlace) {
  Machine m;
  Program& p = m.program;
  p.Label(P::Start);
  p.Add([&] { InstallTrap(m.trap, P::Handler); });
  p.Add([] { throw RaisedError{76}; });
  p.Label(P::Handler);
  p.Call(P::Rename);
  p.Label(P::Rename);
  // The trap is busy with 76, so 58 is fatal, and the report must name this statement and not the
  // one that raised 76.
  p.Add([] { throw RaisedError{58}; });

  EXPECT_EQ(m.Run(), 1);
  ASSERT_FALSE(m.host.trace.empty());
  EXPECT_EQ(m.host.trace.front(), Report("File already exists", p, P::Rename));
}

TEST(Trap, PlacesShareTheirFirstGroupAndDifferInTheSecond) {
  // The offsets are 0010, 0016 and, for index 400, 16 + 2400 = 2416, which is 0970 in hex.
  std::string a = Runner::PlaceOf(0), b = Runner::PlaceOf(1), c = Runner::PlaceOf(400);
  EXPECT_EQ(a.substr(0, 5), "1F2A:");
  EXPECT_EQ(a.size(), 9u);
  EXPECT_NE(a, b);
  EXPECT_NE(b, c);
  for (char ch : c.substr(5)) EXPECT_TRUE(isdigit(ch) || (ch >= 'A' && ch <= 'F')) << c;
}

}  // namespace
}  // namespace drospikr
