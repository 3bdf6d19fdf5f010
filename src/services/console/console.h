// The console the program sees: the 80x25 colour text screen and the keyboard.
//
// What it does is written once (console.cc); the device under it, a terminal on Unix
// (console_unix.cc) or the Windows console (console_windows.cc), is chosen by the build.
//
// The filing logic places every text with Locate and writes it with PrintText or PrintNumber;
// operations given an argument out of range raise code 5 and change nothing. The screen model
// is the truth; the terminal is brought up to date from it in one write before every wait, at
// every end, and at each tick of a 10 ms clock while the program runs. The terminal itself is
// a TerminalSession; OpenConsole takes it over and CloseConsole gives everything back and may
// run twice.
//
// Until the program first clears the screen the terminal keeps what it shows, and plain
// console text goes where the terminal's cursor stands, among the shell's lines; the cursor
// stays shown until the first screen operation. At that first clear what the terminal shows
// is scrolled up into its scrollback and the display is cleared. At the end the screen stays,
// and the cursor goes to a clean line below everything written.
//
// With standard output not a terminal, texts go there as plain characters (RedirectedOutput)
// while screen operations act on /dev/tty, or on the model alone when there is none. With
// standard input not a terminal, PollKey reads its next byte when one is there, never waits
// for one, and throws InputEnded at its end.
#ifndef DROSPIKR_SERVICES_CONSOLE_CONSOLE_H_
#define DROSPIKR_SERVICES_CONSOLE_CONSOLE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "services/console/redirected_output.h"
#include "services/console/requests.h"
#include "services/console/screen.h"
#include "services/raised.h"
#include "services/request.h"

namespace drospikr {

// Why the terminal cannot show the screen, as the one line to print; empty when it can (or
// when there is no terminal at all). Touches nothing.
std::string TerminalRefusal();

// What a crash does, for an end that cannot go through the orderly steps (no memory left):
// attributes reset, the cursor shown, the terminal's settings put back. Async-signal-safe.
void GiveBackTerminalAtOnce();

class Console {
 public:
  Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;
  ~Console();

  // Takes over the process's terminal and asks where its cursor is; draws nothing yet. False,
  // with the reason in `error` and the terminal untouched, when it cannot be taken over.
  bool OpenConsole(std::string& error);
  // A console of the model alone, with no terminal and no keyboard, both streams counted as
  // the console: what tests of the logic need.
  void OpenModelOnly();
  // The terminal brought up to date and given back: cursor shown, settings and signal
  // handlers as they were.
  void CloseConsole();

  Status ClearScreen();
  Status SetScreenMode(int mode);
  Status SetForeground(int colour);
  Status Locate(int row, int column);
  void PrintText(std::string_view text, bool endLine);
  void PrintNumber(int16_t value);
  void PrintNumber(int32_t value);
  void PrintNumber(float value);
  // The oldest waiting key ("" when none), as one character or code 0 and a scan code.
  std::string PollKey();
  // Returns when a key goes down after the call; takes no key. At once with no terminal.
  void WaitForKey();

  // What the trap layer needs of the console.
  // Keeps the terminal up to date (it may draw), answers resizes and job control (it may stop
  // the process until it is continued), waits out a pause, and then reports a break (taking
  // it) or a terminal that went away.
  Request DrawOrStopThenTakeRequest();
  // Plain console text at the cursor, in the colours the cells already have.
  void WriteText(std::string_view text);
  bool StreamsAreConsole() const { return stdinIsConsole_ && stdoutIsConsole_; }
  void DiscardKeys();
  // Waits for one key press and consumes it; returns early when a break is asked for or the
  // terminal goes away.
  void ReadKey();
  // Runs `hook` as a wait for the user begins (for a key, or for the end of a pause): for a
  // service that should let go meanwhile of what may go stale.
  void WhenWaitingForTheUser(std::function<void()> hook) { waitingForTheUser_ = std::move(hook); }
  // The terminating signal that arrived during the run, 0 when none did.
  int EndingSignal() const { return requests_.endingSignal(); }
  // Why the terminal went away ("Input/output error"), for the line the end prints; empty
  // while it has not.
  std::string TerminalFailure() const;

  const Screen& screen() const { return screen_; }
  Requests& requests() { return requests_; }
  const Requests& requests() const { return requests_; }

 private:
  // Brings the terminal (and redirected output) up to date: one write each.
  void Present();
  // Writes `out` to the screen; a write that fails ends the run as a terminal gone, and
  // nothing more is drawn.
  void Send(const std::string& out);
  // The terminal's cursor shown again below the screen, its colours reset.
  void LeaveScreen();
  // Draws the whole display again, at the terminal's size now.
  void Redraw();
  // Job control: the terminal given back, the process stopped, and the screen again after.
  void StopHere();
  // Answers the resizes and job control that arrived.
  void AnswerSignals();
  // What DrawOrStopThenTakeRequest does on every host once the screen is up to date: a pause
  // waited out, then the request taken.
  Request WaitOutPauseThenTakeRequest();
  // The host's wait for a pause to end.
  void WaitOutPause();
  // A wait for the user begins.
  void UserWaitBegins() {
    if (waitingForTheUser_) waitingForTheUser_();
  }
  // Waits until `done` holds or the terminal goes away, keeping the terminal up to date and
  // answering resizes and job control meanwhile.
  template <typename Done>
  void Wait(Done done);
  // After the terminal went away: a moment for its hang-up signal to arrive.
  void AwaitHangUp();
  void WriteOut(std::string_view item, bool endLine);
  // True while a screen shows the model (not on a console of the model alone).
  bool HasScreen() const;

  // The platform's side: the terminal, its keys and its signals on Unix; the console's
  // handles, its key reader and its control events on Windows.
  struct Device;

  Requests requests_;
  Screen screen_;
  std::unique_ptr<Device> device_;
  RedirectedOutput redirected_;
  bool open_ = false;
  bool stdinIsConsole_ = true, stdoutIsConsole_ = true;
  int startRow_ = 0;          // the host cursor's row at start, unclamped; 0: not known
  bool takenOver_ = false;    // the program cleared the screen: the display is the model's
  bool takeoverDue_ = false;  // and the display has not yet been cleared for it
  std::string pending_;       // plain text for the terminal before the first clear, not yet written
  // A write to the screen failed: nothing more is drawn, and this says why (errno, or the
  // Windows error; 0 when the screen took nothing).
  bool screenFailed_ = false;
  unsigned long screenError_ = 0;
  std::function<void()> waitingForTheUser_;
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_CONSOLE_CONSOLE_H_
