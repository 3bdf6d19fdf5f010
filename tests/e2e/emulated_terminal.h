// Runs build/drospikr in a pseudo-terminal and shows its output on a real terminal emulator
// (libvterm), the way a user's terminal would: the emulator's own replies, such as the cursor
// position report, go back to the program. Tests send key bytes and read every cell's
// character and colour, the cursor, the terminal's settings and the exit status.
#ifndef DROSPIKR_TESTS_E2E_EMULATED_TERMINAL_H_
#define DROSPIKR_TESTS_E2E_EMULATED_TERMINAL_H_

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace drospikr::e2e {

// The program under test: $DROSPIKR_BINARY when set (an installed copy, say), else the one built
// beside the tests.
const char* ProgramPath();
// What the program runs under: $DROSPIKR_RUNNER when set (Wine, for the Windows program),
// else nothing.
const char* ProgramRunner();

struct SessionOptions {
  std::string folder;  // the folder the program starts in
  int rows = 25, columns = 80;
  std::string stdoutFile;       // non-empty: standard output goes to this file
  std::string stdinFile;        // non-empty: standard input comes from this file
  bool stdinQuietPipe = false;  // standard input a pipe that stays open and sends nothing
  // Runs the program as a shell does, as a job in a process group of its own in the
  // terminal's session: the only way job control can stop it.
  bool asJob = false;
  // The emulator's replies (the cursor position report) reach the program this much later.
  int replyDelayMs = 0;
  std::vector<std::string> arguments;   // given to the program after its name
  std::string term = "xterm-256color";  // TERM; "-" leaves it unset
  std::string stderrFile;               // non-empty: standard error goes to this file
  std::string shellLines;   // what the shell showed before the program, written to the emulator
  std::string typedAhead;   // keys typed into the terminal before the program starts
  int openFilesLimit = 0;   // non-zero: the program's limit of open files (ulimit -n)
  long addressSpaceKb = 0;  // non-zero: the program's limit of address space (ulimit -v)
  // A command the program runs under, such as strace injecting faults: the program's path
  // and arguments follow it.
  std::vector<std::string> wrapper;
  // Under Wine: the program started on a console of its own, as Explorer starts it, with no
  // launcher before it (which shares the console, as cmd does); no keys can be typed ahead.
  bool ownConsole = false;
};

// Runs the program under strace: each of `expressions` is one -e expression
// ("inject=write:error=EIO:when=3", "trace=write"); what strace sees goes to `trace`; `follow`
// follows the program's threads and children (-f).
inline void RunUnderStrace(SessionOptions& options, const std::vector<std::string>& expressions,
                           const std::string& trace = "/dev/null", bool follow = true) {
  options.wrapper = {"strace"};
  if (follow) options.wrapper.push_back("-f");
  options.wrapper.insert(options.wrapper.end(), {"-o", trace});
  for (const std::string& e : expressions) options.wrapper.insert(options.wrapper.end(), {"-e", e});
}

inline SessionOptions OptionsFor(const std::string& folder) {
  SessionOptions options;
  options.folder = folder;
  if (*ProgramRunner()) options.wrapper = {ProgramRunner()};
  return options;
}

class EmulatedTerminal {
 public:
  explicit EmulatedTerminal(const SessionOptions& options);
  ~EmulatedTerminal();
  EmulatedTerminal(const EmulatedTerminal&) = delete;
  EmulatedTerminal& operator=(const EmulatedTerminal&) = delete;

  void Send(std::string_view bytes);
  void Signal(int signal);
  void Resize(int rows, int columns);
  // Closes the terminal under the program, as a closed terminal window does.
  void HangUp();
  // Under Wine: the console's control event, as another program sends it ('c' Ctrl+C, 'b'
  // Ctrl+Break).
  void SendControlEvent(char which);
  // Under Wine: `keys` written into the console's input buffer as key records, as Windows
  // gives them (a terminal's 0x03 never reaches the program as a key there).
  void SendKeyRecords(const std::string& keys);
  // Ends the program from outside at once, no handler of its own run: SIGKILL, and under Wine
  // (where a signal reaches Wine, not the program) TerminateProcess, as Task Manager's End
  // task does.
  void Kill();

  // Shows the program's output until `done` holds; false when `timeoutMs` passed first.
  bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 10000);
  // Until row `row` holds `text` somewhere.
  bool WaitForText(int row, std::string_view text, int timeoutMs = 10000);
  // Until the program ended; its exit status, -1 when it had to be killed, or -2 (with the
  // reason on standard error) when under Wine the launcher could not start it at all.
  int WaitForExit(int timeoutMs = 10000);
  // The same without reading what the program writes, as a terminal that stopped reading.
  int WaitForExitWithoutReading(int timeoutMs);
  // True while the emulator holds a reply (replyDelayMs): the program has asked for it.
  bool ReplyHeld() const { return !heldReplies_.empty(); }
  // Sets the terminal's settings behind the program's back, as a shell does for a stopped job.
  void SetSettings(const termios& settings);
  bool exited() const { return exited_; }
  // The process started in the terminal: the program, or what it runs under (strace).
  pid_t started() const { return program_; }
  // True while the program is stopped by job control.
  bool Stopped() const;
  // CPU time the program has used so far, in clock ticks.
  long CpuTicks() const;
  // True while the program is held in a call that waits for input (a read, a poll): all it
  // drew before that is written, and the next WaitUntil shows it. Under Wine, always.
  bool WaitingForInput() const;

  // Called at every change of a cell as the emulator takes in the program's output: every
  // state the screen passed through, however much output one read brought at once.
  void OnEveryChange(std::function<void()> change) { onChange_ = std::move(change); }

  // The lines scrolled off the top of the emulator's screen, oldest first, without trailing
  // blanks.
  const std::vector<std::string>& scrollback() const { return scrollback_; }

  // Rows and columns count from 1.
  std::string Row(int row) const;  // every cell of the row, blanks for empty cells
  char CharAt(int row, int column) const;
  // The PC colour number of the cell's foreground or background; -1 for the default colour.
  int Foreground(int row, int column) const;
  int Background(int row, int column) const;
  bool Blinking(int row, int column) const;
  int cursorRow() const;
  int cursorColumn() const;
  bool cursorVisible() const { return cursorVisible_; }

  const termios& settingsBefore() const { return before_; }
  termios SettingsNow() const;
  VTerm* emulator() { return vt_; }

 private:
  // The pseudo-terminal, set as a Windows console's pane under Wine, with the keys typed ahead
  // waiting in it.
  void OpenPane(const SessionOptions& options);
  // The emulator the program's output goes to, with the shell's earlier lines.
  void StartEmulator();
  // The emulator's screen as it was before the program: blank, then the shell's earlier lines.
  void ShowShellLines();
  // The program started in the pane, in its folder, with its streams, limits and wrapper.
  void Spawn(const SessionOptions& options);
  // In the child: becomes the program (or the shell of its job). `quietIn`: the reading end
  // of a quiet standard input, or -1; `jobReport`: where the job's shell tells its process.
  [[noreturn]] void RunProgram(const SessionOptions& options, int quietIn, int jobReport);
  bool Pump(int timeoutMs);
  // Takes the program's end, if it has ended (waiting for it with `wait`). A run under Wine
  // that Wine could not start (WineFailedToStart) is started again, at most twice, unless
  // the harness itself ended it (`wait`).
  void Reap(bool wait);
  void StartAgainIfWineFailed();
  static int OnTermProp(int prop, void* value, void* user);
  static void OnOutput(const char* bytes, size_t length, void* user);
  static int OnPushLine(int columns, const void* cells, void* user);

  int master_ = -1, slave_ = -1;
  int quietPipe_ = -1;      // the write end of a quiet standard input
  std::string events_;      // under Wine, where the launcher looks for control events
  SessionOptions options_;  // as the program was started, for a start made again
  std::string ownErrors_;   // under Wine, where standard error goes when the test asks not
  int startsAgain_ = 0;
  int replyDelayMs_ = 0;
  std::string heldReplies_;  // the emulator's replies, until they are due
  long repliesDueMs_ = 0;
  std::function<void()> onChange_;
  pid_t program_ = -1;  // the program itself; pid_ is its shell when it runs as a job
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = -1;
  int rows_, columns_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool cursorVisible_ = true;
  termios before_{};
  std::vector<std::string> scrollback_;
};

// The program's text on the screen, without trailing blanks.
std::string Trimmed(const std::string& row);

// True when two sets of terminal settings agree in every flag and control character.
bool SameSettings(const termios& a, const termios& b);

// Clears the emulator's screen behind the program's back, to see what it draws again.
void WipeEmulator(VTerm* vt);

}  // namespace drospikr::e2e

#endif  // DROSPIKR_TESTS_E2E_EMULATED_TERMINAL_H_
