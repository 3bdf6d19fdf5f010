// The console the program sees: the 80x25 colour text screen and the keyboard.
//
// What it does is written once (console.cc), over a device (console_device.h): the host's
// terminal or console, chosen by the build, or no display at all.
//
// The filing logic places every text with Locate and writes it with PrintText or PrintNumber;
// operations given an argument out of range raise code 5 and change nothing. The screen model
// is the truth; the terminal is brought up to date from it in one write before every wait, at
// every end, and at each tick of a 10 ms clock while the program runs. The console knows its
// display only as a ConsoleDevice (console_device.h): OpenConsole takes it over, and
// CloseConsole gives everything back and may run twice.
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
// for one, and throws InputEnded at its end. Every wait draws the screen first.
#ifndef DROSPIKR_SERVICES_CONSOLE_CONSOLE_H_
#define DROSPIKR_SERVICES_CONSOLE_CONSOLE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "services/console/console_device.h"
#include "services/console/redirected_output.h"
#include "services/console/requests.h"
#include "services/console/screen.h"
#include "services/raised.h"
#include "services/request.h"

namespace drospikr {

// Why the terminal cannot show the screen, as the one line to print; empty when it can (or
// when there is no terminal at all). Touches nothing.
std::string TerminalRefusal();

// The line that refuses a display of `columns` by `rows`, smaller than the screen needs.
std::string TooSmallRefusal(int columns, int rows);

// For a run that ends on a refusal, its line written: where the program's window is its own
// (on Windows a console no other process shares, as Explorer or a shortcut opens one), says
// that a key closes it and waits for one, so that the refusal can be read before the window
// goes. Returns at once everywhere else: on Unix, in a console shared with cmd or PowerShell,
// and with standard input no console.
void LetTheRefusalBeRead();

// What a crash does, for an end that cannot go through the orderly steps (no memory left):
// attributes reset, the cursor shown, the terminal's settings put back. Async-signal-safe.
void GiveBackTerminalAtOnce();

class Console {
 public:
  using DeviceMaker = std::unique_ptr<ConsoleDevice> (*)(Requests&);
  // A console over the device `make` makes: the host's, unless told.
  explicit Console(DeviceMaker make = MakeHostDevice);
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
  Request TakeRequest();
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
  // Brings the display (and redirected output) up to date.
  void Present();
  // A draw failed: unless a signal is ending the run anyway, the display is gone, the run ends
  // at the next statement check, and nothing more is drawn.
  void DrawFailed();
  // Draws the whole display again, at its size now.
  void Redraw();
  // Job control: the display given back, the process stopped, and the screen again after.
  void StopHere();
  // Answers the resizes and job control that arrived.
  void AnswerSignals();
  // What TakeRequest does once the screen is up to date: a pause waited out, then the
  // request taken.
  Request WaitOutPauseThenTakeRequest();
  // A wait for the user begins.
  void UserWaitBegins() {
    if (waitingForTheUser_) waitingForTheUser_();
  }
  // Waits until `done` holds or the display goes away, keeping the display up to date and
  // answering resizes and job control meanwhile.
  template <typename Done>
  void Wait(Done done);
  void WriteOut(std::string_view item, bool endLine);

  Requests requests_;
  Screen screen_;
  std::unique_ptr<ConsoleDevice> device_;
  RedirectedOutput redirected_;
  bool open_ = false;
  bool stdinIsConsole_ = true, stdoutIsConsole_ = true;
  bool takenOver_ = false;    // the program cleared the screen: the display is the model's
  bool takeoverDue_ = false;  // and the display has not yet been cleared for it
  std::string pending_;       // plain text for the display before the first clear, not yet drawn
  bool drawFailed_ = false;   // a draw failed: nothing more is drawn
  std::function<void()> waitingForTheUser_;
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_CONSOLE_CONSOLE_H_
