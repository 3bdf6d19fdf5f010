// The device under the console: what one platform's display and keyboard can do, with none of
// what the console decides (console.h holds the policy: when to draw, how a wait goes, what a
// pause holds, which key ends what). A terminal on Unix (terminal_device.h), the Windows console
// (console_windows_device.h), or no display at all (for a console of the model alone and for the
// runs with no screen and no keys).
//
// Every operation is one step that does not wait, except WaitForInput and StopProcess. Keys are
// routed as they come in (RouteKey): requests go to the console's Requests, what is left is
// queued here.
#ifndef DROSPIKR_SERVICES_CONSOLE_CONSOLE_DEVICE_H_
#define DROSPIKR_SERVICES_CONSOLE_CONSOLE_DEVICE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "services/console/requests.h"
#include "services/console/screen.h"

namespace drospikr {

class ConsoleDevice {
 public:
  // What the device found as it took over.
  struct Start {
    bool stdinIsConsole = true, stdoutIsConsole = true;
    // Where the model's cursor starts: the display's cursor, as the device reads it; 1, 1 when
    // not known.
    int row = 1, column = 1;
    bool gone = false;  // the display failed a write as it was taken over
  };

  ConsoleDevice() = default;
  ConsoleDevice(const ConsoleDevice&) = delete;
  ConsoleDevice& operator=(const ConsoleDevice&) = delete;
  virtual ~ConsoleDevice() = default;

  // Takes over the display and the keyboard (raw keys, the signals that concern them, the
  // screen's clock) and reads where the cursor is; draws nothing. False, with the reason in
  // `error` and everything as it was, when it cannot. A display that refuses the question of
  // where its cursor is has gone: `start.gone` (GoneReason says why).
  virtual bool TakeOver(Start& start, std::string& error) = 0;
  // What the display shows now, as the model that starts the run: nothing is drawn for it.
  virtual void Assume(const Screen& screen) = 0;
  // Gives back everything taken over. Called once, after Leave; safe without a TakeOver.
  virtual void GiveBack() = 0;

  // False: the screen lives in the model alone.
  virtual bool hasScreen() const = 0;
  // Brings the display up to date with `screen`. Before the program's first clear it writes
  // `plain`, text for where the display's own cursor stands. At `takeOver` (that first clear),
  // what the display showed goes above and the whole screen is drawn. After that, the changes.
  // False when the display could not be written; GoneReason then says why.
  virtual bool Draw(const Screen& screen, std::string_view plain, bool takeOver) = 0;
  // Takes the display's size now and, when the program has taken the display over, draws the
  // whole screen again there (after a resize or a stop). False as for Draw.
  virtual bool DrawAgain(const Screen& screen, bool takenOver) = 0;
  // The cursor shown on a clean line below what the screen shows, in the display's own
  // colours: the end of the run, or a stop. A write that fails is tried once more; false when
  // the display took it neither time (GoneReason then says why).
  virtual bool Leave(const Screen& screen) = 0;
  // Writes `text` to a standard output that is no display.
  virtual void WriteOutput(const std::string& text) = 0;

  // False: no key can ever come.
  virtual bool hasKeyboard() const = 0;
  // Takes in what the keyboard sent since the last call.
  virtual void TakeKeys() = 0;
  // The oldest queued key, taken ("" when none).
  virtual std::string PollKey() = 0;
  virtual bool HasKey() = 0;
  // How many keys went down so far, requests and keys that ended a pause included.
  virtual uint64_t keyDowns() = 0;
  virtual void DiscardKeys() = 0;
  // The next byte of a standard input that is no keyboard when one is there, "" when none is
  // yet (this never waits); throws InputEnded at its end.
  virtual std::string ReadInputByte() = 0;

  // Waits until a key, a signal or an event may have come in, or a short bound passed. False
  // at once when nothing could ever end a wait.
  virtual bool WaitForInput() = 0;
  // Whether the screen's clock asks for a draw now and then (a wait draws itself).
  virtual void Ticking(bool on) = 0;
  // Job control: stops the process until it is continued (the console left the screen first).
  virtual void StopProcess() = 0;
  // After a continue by someone else: the display's settings taken again.
  virtual void Reenter() = 0;
  // After the terminal went away: a moment for its hang-up signal to arrive.
  virtual void AwaitHangUp() = 0;
  // Why the display went away: the failed Draw's error when `drawFailed`, else the keyboard's.
  virtual std::string GoneReason(bool drawFailed) const = 0;
};

// The host's display and keyboard: the process's terminal on Unix, its console on Windows.
std::unique_ptr<ConsoleDevice> MakeHostDevice(Requests& requests);
// No display and no keyboard, both streams counted as the console: what tests of the logic
// and the runs with no screen and no keys need.
std::unique_ptr<ConsoleDevice> MakeModelOnlyDevice(Requests& requests);

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_CONSOLE_CONSOLE_DEVICE_H_
