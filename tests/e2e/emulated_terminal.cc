/*
 * Starts the program under test in a child process on a pseudo-terminal and feeds what it writes
 * to a libvterm screen that tests can query cell by cell. The constructor settles the launch
 * options, opens the terminal, prepares the emulator and only then forks. From then on nothing
 * runs in the background: output is taken in and held replies are sent by Pump, and the end of the
 * child is noticed by Reap, both mostly driven from WaitUntil. So the screen, the scrollback and
 * the exit state move on only while a test is inside one of the waiting calls. A run that Wine
 * failed to start may be replaced by a new child inside Reap, which turns the exit state back to
 * running.
 */
#include "e2e/emulated_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "e2e/wine.h"
#include "temp_folder.h"

namespace drospikr::e2e {

namespace {

// Every run of the program the tests start keeps its record of runs in a folder of this
// process's own, never in the user's: set once, before any test, for every child to inherit.
struct StateHome {
  TempFolder folder;
  StateHome() { setenv("XDG_STATE_HOME", folder.path().c_str(), 1); }
} g_stateHome;

}  // namespace

// A variable that is set but empty counts as unset, so the built-in path is used then too.
const char* ProgramPath() {
  const char* path = getenv("DROSPIKR_BINARY");
  return path && *path ? path : DROSPIKR_BINARY;
}

// Returns an empty string and not null when there is no runner, so callers may test the first
// character directly.
const char* ProgramRunner() {
  const char* runner = getenv("DROSPIKR_RUNNER");
  return runner ? runner : "";
}

namespace {

// The monotonic clock keeps deadlines right when the system's time of day is changed during a
// wait.
long NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// SGR colour indexes run red-green-blue, PC colour numbers blue-green-red.
int PcColour(const VTermColor& colour, bool foreground) {
  // Bits 1 and 4 change places while green (2) and brightness (8) stay. SGR red 1 becomes 4, SGR
  // blue 4 becomes 1, and bright yellow 11 (8+2+1) becomes 14 (8+2+4).
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return -1;
  }
  // A direct RGB colour has no PC number; -2 keeps it apart from the default colour's -1 and from
  // each real number.
  if (!VTERM_COLOR_IS_INDEXED(&colour)) return -2;
  int i = colour.indexed.idx;
  return (i & 8) | (i & 2) | ((i & 1) << 2) | ((i & 4) >> 2);
}

}  // namespace

// Under Wine the program starts through a launcher: keys typed ahead go where Windows keeps
// them, the console's input buffer, and the console's control events come from it.
SessionOptions UnderWineLauncher(SessionOptions options, const std::string& events) {
  // The options change only when the wrapper is exactly the runner, so a test that set some other
  // wrapper keeps its own.
  std::string runner = ProgramRunner();
  if (!UnderWine() || options.wrapper != std::vector{runner} || options.ownConsole) {
    return options;
  }
  // The launcher is looked for beside the program: "/a/b/x.exe" gives "/a/b/". For a path without
  // a slash, rfind gives npos, adding 1 wraps to 0, and the folder part is empty. RunProgram
  // appends the program's path and arguments after these four words.
  std::string program = ProgramPath();
  options.wrapper = {runner, program.substr(0, program.rfind('/') + 1) + "drospikr_typed_ahead.exe",
                     options.typedAhead, events};
  // The launcher now delivers the keys; left here, OpenPane would type them into the terminal as
  // well.
  options.typedAhead.clear();
  return options;
}

namespace {

// The shell of a job: puts the program in the foreground of the terminal `tty` in a process
// group of its own, waits for it, tells `report` its process, and ends with its status.
[[noreturn]] void RunAsShellJob(const char* path, char* const* argv, int tty, int report) {
  // A process outside the foreground group that calls tcsetpgrp is sent SIGTTOU, which would stop
  // it; both processes below may be in that position. SIGHUP is ignored so that this shell
  // outlives a hang-up and can still pass on the program's status.
  signal(SIGTTOU, SIG_IGN);
  signal(SIGHUP, SIG_IGN);
  pid_t program = fork();
  if (program == 0) {
    setpgid(0, 0);
    tcsetpgrp(tty, getpid());
    // An ignored signal stays ignored across exec, so the defaults are put back before the program
    // starts.
    signal(SIGTTOU, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    execvp(path, argv);
    _exit(127);
  }
  // Parent and child both set the group and the foreground, since either may run first after the
  // fork.
  setpgid(program, program);
  tcsetpgrp(tty, program);
  // Spawn waits for this process number before it goes on, so it must be sent before the long wait
  // below.
  if (write(report, &program, sizeof program) != sizeof program) _exit(125);
  int status = 0;
  while (waitpid(program, &status, 0) < 0 && errno == EINTR) {
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

}  // namespace

// Runs in the forked child and never returns: it execs or exits with 126 for a failed setup step
// and 127 for a failed exec. The setsid call comes first because only a session leader without a
// terminal can take one as its controlling terminal. It also makes this process the leader of a
// group numbered by its own pid, which StartAgainIfWineFailed relies on to kill the whole group.
void EmulatedTerminal::RunProgram(const SessionOptions& options, int quietIn, int jobReport) {
  setsid();
  ioctl(slave_, TIOCSCTTY, 0);
  int in = options.stdinQuietPipe      ? quietIn
           : options.stdinFile.empty() ? slave_
                                       : open(options.stdinFile.c_str(), O_RDONLY);
  // The child's copy of the writing end must go, or the program itself would keep its own input
  // from ever reaching its end.
  if (quietPipe_ >= 0) close(quietPipe_);
  int out = options.stdoutFile.empty()
                ? slave_
                : open(options.stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err = options.stderrFile.empty()
                ? open("/dev/null", O_WRONLY)
                : open(options.stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  // With a copy of the master left in the child, closing the harness's own end in HangUp would not
  // hang the terminal up.
  close(master_);
  // Step by step, so that a folder deeper than PATH_MAX can be reached too.
  if (options.folder.size() < 1024) {
    if (chdir(options.folder.c_str()) != 0) _exit(126);
  } else {
    if (chdir("/") != 0) _exit(126);
    // Repeated or leading slashes give empty parts, which are skipped: "/a//b" is entered as "a",
    // then "b".
    std::istringstream parts(options.folder);
    for (std::string part; std::getline(parts, part, '/');) {
      if (!part.empty() && chdir(part.c_str()) != 0) _exit(126);
    }
  }
  // Soft and hard limits are set alike, so an unprivileged program cannot raise them again. They
  // are inherited, so they bind the wrapper too when there is one.
  if (options.openFilesLimit > 0) {
    rlimit limit{static_cast<rlim_t>(options.openFilesLimit),
                 static_cast<rlim_t>(options.openFilesLimit)};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
  }
  if (options.addressSpaceKb > 0) {
    rlimit limit{static_cast<rlim_t>(options.addressSpaceKb) * 1024,
                 static_cast<rlim_t>(options.addressSpaceKb) * 1024};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
  }
  if (options.term == "-") {
    unsetenv("TERM");
  } else {
    setenv("TERM", options.term.c_str(), 1);
  }
  if (UnderWine()) setenv("WINEDEBUG", WineDebugSetting(getenv("WINEDEBUG")).c_str(), 1);
  // The array points into the strings of `options`, which stay alive until exec. With wrapper
  // {"strace", "-o", "/dev/null"} it reads strace, -o, /dev/null, the program's full path, then
  // its arguments. Without a wrapper the program sees the plain name "drospikr" as its own.
  std::vector<char*> argv;
  for (const std::string& w : options.wrapper) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(const_cast<char*>(options.wrapper.empty() ? "drospikr" : ProgramPath()));
  for (const std::string& a : options.arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const char* path = options.wrapper.empty() ? ProgramPath() : argv[0];
  if (options.asJob) RunAsShellJob(path, argv.data(), slave_, jobReport);
  execvp(path, argv.data());
  _exit(127);
}

EmulatedTerminal::EmulatedTerminal(const SessionOptions& given)
    : replyDelayMs_(given.replyDelayMs), rows_(given.rows), columns_(given.columns) {
  // Process number and object address together keep the name apart from that of any other terminal
  // alive at the same time.
  events_ = "/tmp/drospikr-events-" + std::to_string(getpid()) + "-" +
            std::to_string(reinterpret_cast<uintptr_t>(this));
  options_ = UnderWineLauncher(given, events_);
  // Wine's own errors go where the program's do: caught, so that a start that failed is told.
  if (UnderWine() && options_.stderrFile.empty()) {
    // ownErrors_ is set only for a file chosen here, so the destructor never removes one that a
    // test named.
    options_.stderrFile = ownErrors_ = events_ + ".stderr";
  }
  OpenPane(options_);
  StartEmulator();
  Spawn(options_);
}

void EmulatedTerminal::OpenPane(const SessionOptions& options) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(columns_);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
  if (UnderWine()) {
    // As a Windows console runs a program: the terminal keeps no signal or flow-control keys,
    // so Ctrl+\, Ctrl+S and Ctrl+C reach Wine's console as the key events they are there.
    termios pane;
    tcgetattr(slave_, &pane);
    pane.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    pane.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
    tcsetattr(slave_, TCSANOW, &pane);
  }
  // Taken after the Wine changes, so settingsBefore() is what the program finds at its start.
  tcgetattr(slave_, &before_);
  if (!options.typedAhead.empty()) {
    // Typed ahead in raw form, so that the keys wait unchanged: not echoed, and Ctrl+S or
    // Ctrl+backslash not taken by the terminal as flow control or a signal.
    termios raw = before_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
    tcsetattr(slave_, TCSANOW, &raw);
    if (write(master_, options.typedAhead.data(), options.typedAhead.size()) < 0) {
      throw std::runtime_error("typed ahead");
    }
    tcdrain(master_);
    // The keys reach the terminal's input queue a moment later, however loaded the machine:
    // only then may the settings change back.
    long deadline = NowMs() + 10000;
    // Waits until the queue holds at least as many bytes as were typed, looking once a millisecond
    // for at most ten seconds.
    for (int queued = 0; NowMs() < deadline; usleep(1000)) {
      if (ioctl(slave_, FIONREAD, &queued) == 0 &&
          static_cast<size_t>(queued) >= options.typedAhead.size()) {
        break;
      }
    }
    // TCSANOW leaves the queued keys alone; a change with TCSAFLUSH would throw them away.
    tcsetattr(slave_, TCSANOW, &before_);
    tcgetattr(slave_, &before_);
  }
}

// The emulator keeps `this` as its callback pointer, so the object must stay where it is. The
// callback table is static because libvterm keeps its address; all terminals share it and are told
// apart by the user pointer. The callbacks are in place before the shell's lines are shown, so
// lines that scroll off then are recorded too.
void EmulatedTerminal::StartEmulator() {
  vt_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &EmulatedTerminal::OnOutput, this);
  screen_ = vterm_obtain_screen(vt_);
  static VTermScreenCallbacks callbacks{};
  callbacks.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
    return EmulatedTerminal::OnTermProp(prop, value, user);
  };
  callbacks.sb_pushline = [](int columns, const VTermScreenCell* cells, void* user) {
    return EmulatedTerminal::OnPushLine(columns, cells, user);
  };
  callbacks.damage = [](VTermRect, void* user) {
    auto* self = static_cast<EmulatedTerminal*>(user);
    if (self->onChange_) self->onChange_();
    return 1;
  };
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  ShowShellLines();
}

// The text goes straight to the emulator, past the terminal's output processing, so each line
// needs its own carriage return before the line feed.
void EmulatedTerminal::ShowShellLines() {
  vterm_screen_reset(screen_, 1);
  if (!options_.shellLines.empty()) {
    vterm_input_write(vt_, options_.shellLines.data(), options_.shellLines.size());
  }
}

void EmulatedTerminal::Spawn(const SessionOptions& options) {
  int pipeFds[2] = {-1, -1};
  if (options.stdinQuietPipe && pipe(pipeFds) != 0) throw std::runtime_error("pipe");
  quietPipe_ = pipeFds[1];
  int job[2] = {-1, -1};
  if (options.asJob && pipe(job) != 0) throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) RunProgram(options, pipeFds[0], job[1]);
  program_ = pid_;
  if (options.asJob) {
    // With the parent's writing end closed, a job shell that dies before it reports gives end of
    // file and not an endless wait; program_ then falls back to the shell.
    close(job[1]);
    if (read(job[0], &program_, sizeof program_) != sizeof program_) program_ = pid_;
    close(job[0]);
  }
  if (pipeFds[0] >= 0) close(pipeFds[0]);
  // Pump reads until nothing is left, which on a blocking descriptor would hang after the last
  // byte.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

// The state letter follows the command name, which stands in parentheses and may itself hold
// blanks or a ")"; hence the search for the last one. In "7 (a) b) T 1" it finds the one after
// "b", and two places on is the T. A process that is gone gives an empty line and false.
bool EmulatedTerminal::Stopped() const {
  std::ifstream stat("/proc/" + std::to_string(program_) + "/stat");
  std::string line;
  std::getline(stat, line);
  size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'T';
}

long EmulatedTerminal::CpuTicks() const {
  std::ifstream stat("/proc/" + std::to_string(program_) + "/stat");
  std::string line;
  std::getline(stat, line);
  size_t close = line.rfind(')');
  if (close == std::string::npos || close + 2 > line.size()) return 0;
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  long ticks = 0;
  // The text starts at field 3, the state, so the counter starts there and matches the numbering
  // of the proc manual.
  for (int i = 3; fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stol(field);  // utime, stime
  }
  return ticks;
}

bool EmulatedTerminal::WaitingForInput() const {
  if (*ProgramRunner()) return true;  // Wine's own calls tell nothing of the program's
  // The file starts with the number of the system call the process is blocked in. For a process
  // that is not blocked it holds the word "running", which fails to parse as a number and gives
  // false.
  std::ifstream call("/proc/" + std::to_string(program_) + "/syscall");
  long number = -1;
  if (!(call >> number)) return false;
  return number == SYS_read || number == SYS_poll || number == SYS_ppoll || number == SYS_select ||
         number == SYS_pselect6;
}

// In a job the program is killed before its shell, since it would otherwise live on without it.
// Once the child is reaped nothing is signalled, as its number may belong to another process by
// then.
EmulatedTerminal::~EmulatedTerminal() {
  if (!exited_ && pid_ > 0) {
    if (program_ != pid_) kill(program_, SIGKILL);
    kill(pid_, SIGKILL);
    Reap(true);
  }
  if (vt_) vterm_free(vt_);
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
  if (quietPipe_ >= 0) close(quietPipe_);
  std::remove(events_.c_str());
  if (!ownErrors_.empty()) std::remove(ownErrors_.c_str());
}

int EmulatedTerminal::OnPushLine(int columns, const void* cells, void* user) {
  auto* self = static_cast<EmulatedTerminal*>(user);
  const auto* row = static_cast<const VTermScreenCell*>(cells);
  std::string text;
  // Each cell gives exactly one character, with "?" for anything outside ASCII, so an index in the
  // line is also a column.
  for (int c = 0; c < columns; ++c) {
    uint32_t ch = row[c].chars[0];
    text += ch == 0 ? ' ' : ch < 128 ? static_cast<char>(ch) : '?';
  }
  self->scrollback_.push_back(Trimmed(text));
  return 1;
}

int EmulatedTerminal::OnTermProp(int prop, void* value, void* user) {
  auto* self = static_cast<EmulatedTerminal*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) {
    self->cursorVisible_ = static_cast<VTermValue*>(value)->boolean;
  }
  return 1;
}

// libvterm calls this from inside vterm_input_write, so replies arise while Pump shows output. The
// first held reply sets the due time and later ones join it: with a delay of 200, replies made at
// 1000 and 1150 both leave at 1200 or at the first Pump after that.
void EmulatedTerminal::OnOutput(const char* bytes, size_t length, void* user) {
  auto* self = static_cast<EmulatedTerminal*>(user);
  if (self->replyDelayMs_ > 0) {
    if (self->heldReplies_.empty()) self->repliesDueMs_ = NowMs() + self->replyDelayMs_;
    self->heldReplies_.append(bytes, length);
    return;
  }
  if (self->master_ >= 0 && write(self->master_, bytes, length) < 0) {
    // The program is gone; its reply does not matter.
  }
}

void EmulatedTerminal::Send(std::string_view bytes) {
  if (write(master_, bytes.data(), bytes.size()) < 0) throw std::runtime_error("send");
}

void EmulatedTerminal::Signal(int signal) { kill(program_, signal); }

// The emulator takes the new size first; the ioctl then makes the kernel send SIGWINCH to the
// foreground group, and what the program redraws meets a screen of the right size.
void EmulatedTerminal::Resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vt_, rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_, TIOCSWINSZ, &size);
}

// Unlike WaitForExit, a timeout leaves the program running.
int EmulatedTerminal::WaitForExitWithoutReading(int timeoutMs) {
  long deadline = NowMs() + timeoutMs;
  for (Reap(false); !exited_ && NowMs() < deadline; Reap(false)) usleep(2000);
  return exited_ ? status_ : -1;
}

void EmulatedTerminal::SetSettings(const termios& settings) {
  tcsetattr(slave_, TCSANOW, &settings);
}

// The temporary stream is closed at the end of its statement, so the file is complete before the
// rename puts it in place in one step; a reader never meets half an event. An event still waiting
// there is replaced.
void EmulatedTerminal::SendControlEvent(char which) {
  std::string writing = events_ + ".new";
  std::ofstream(writing) << which;
  std::rename(writing.c_str(), events_.c_str());
}

void EmulatedTerminal::SendKeyRecords(const std::string& keys) {
  std::string writing = events_ + ".new";
  // The leading 'k' marks the rest as keys, since control events arrive through the same file.
  std::ofstream(writing, std::ios::binary) << 'k' << keys;
  std::rename(writing.c_str(), events_.c_str());
}

void EmulatedTerminal::Kill() {
  if (UnderWine()) {
    SendControlEvent('t');
  } else {
    Signal(SIGKILL);
  }
}

// The -1 values keep Pump, OnOutput and the destructor from using descriptors whose numbers may
// since have been given out again.
void EmulatedTerminal::HangUp() {
  close(master_);
  master_ = -1;
  close(slave_);
  slave_ = -1;
}

// Does nothing once the end is recorded, so the child is waited for only once. After a call
// without `wait`, exited_ may be false again although a child ended, because a new one was
// started.
void EmulatedTerminal::Reap(bool wait) {
  if (exited_ || pid_ <= 0) return;
  int status;
  pid_t r = waitpid(pid_, &status, wait ? 0 : WNOHANG);
  if (r == pid_) {
    exited_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (!wait) StartAgainIfWineFailed();
  }
}

// The error file is truncated at each start, so the text read here belongs to the last run alone.
// The kill by negative number reaches whatever remains in that run's process group.
void EmulatedTerminal::StartAgainIfWineFailed() {
  if (!UnderWine() || status_ == 0) return;
  std::ifstream in(options_.stderrFile, std::ios::binary);
  std::stringstream errors;
  errors << in.rdbuf();
  if (!StartAgainAfterWine(status_, errors.str(), options_.folder, startsAgain_)) return;
  // Nothing of the program ran. What may be left of the run that failed (Wine's console of
  // it) goes, and keeps the pane it had: the run starts again in a pane of its own, on a
  // screen as it was before.
  kill(-pid_, SIGKILL);
  close(master_);
  close(slave_);
  // A reply meant for the run that failed must not reach the new one as input.
  heldReplies_.clear();
  OpenPane(options_);
  ShowShellLines();
  scrollback_.clear();
  if (quietPipe_ >= 0) close(quietPipe_);
  quietPipe_ = -1;
  exited_ = false;
  status_ = -1;
  Spawn(options_);
}

// Sends replies that are due, then shows everything the program has written so far. `timeoutMs`
// bounds only the wait for the first bytes; true means that something was shown.
bool EmulatedTerminal::Pump(int timeoutMs) {
  if (master_ < 0) return false;
  if (!heldReplies_.empty() && NowMs() >= repliesDueMs_) {
    if (write(master_, heldReplies_.data(), heldReplies_.size()) < 0) {
      // The program is gone; its reply does not matter.
    }
    heldReplies_.clear();
  }
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return false;
  char buffer[4096];
  bool any = false;
  for (;;) {
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) break;
    vterm_input_write(vt_, buffer, static_cast<size_t>(n));
    any = true;
  }
  return any;
}

bool EmulatedTerminal::WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  long deadline = NowMs() + timeoutMs;
  for (;;) {
    Pump(0);
    if (done()) return true;
    if (exited_) {
      // Output may still have arrived after the first Pump of this round, so it is shown before
      // the last word on `done`.
      Pump(0);
      return done();
    }
    Reap(false);
    long left = deadline - NowMs();
    if (left <= 0) return false;
    // The end of the process does not show on the polled descriptor, so waits are cut into slices
    // of 20 ms at most, with a look by Reap between them: 50 ms left become 20, 20 and 10 when
    // nothing arrives.
    Pump(static_cast<int>(std::min(left, 20L)));
  }
}

bool EmulatedTerminal::WaitForText(int row, std::string_view text, int timeoutMs) {
  return WaitUntil([&] { return Row(row).find(text) != std::string::npos; }, timeoutMs);
}

int EmulatedTerminal::WaitForExit(int timeoutMs) {
  if (!WaitUntil([this] { return exited_; }, timeoutMs)) {
    kill(pid_, SIGKILL);
    Reap(true);
    return -1;
  }
  // Keeps reading until 20 ms pass without output, so that the screen is final when the test looks
  // at it.
  while (Pump(20)) {
  }
  // The launcher's own end under Wine, never the program's: said, and no status of a run.
  if (status_ == 125) {
    for (int r = 1; r <= rows_; ++r) {
      if (Row(r).find("drospikr_typed_ahead: the program did not start") != std::string::npos) {
        std::fprintf(stderr, "under Wine the launcher could not start the program: %s\n",
                     Row(r).c_str());
        return -2;
      }
    }
  }
  return status_;
}

// Column c lies at index c - 1 of the result, so text found at index 4 starts in column 5.
std::string EmulatedTerminal::Row(int row) const {
  std::string text;
  for (int c = 1; c <= columns_; ++c) text += CharAt(row, c);
  return text;
}

char EmulatedTerminal::CharAt(int row, int column) const {
  VTermScreenCell cell;
  // libvterm counts from 0 and the tests from 1, hence the subtraction here and in the colour and
  // blink queries.
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  uint32_t ch = cell.chars[0];
  return ch == 0 ? ' ' : ch < 128 ? static_cast<char>(ch) : '?';
}

int EmulatedTerminal::Foreground(int row, int column) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  return PcColour(cell.fg, true);
}

int EmulatedTerminal::Background(int row, int column) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  return PcColour(cell.bg, false);
}

bool EmulatedTerminal::Blinking(int row, int column) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  return cell.attrs.blink;
}

int EmulatedTerminal::cursorRow() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int EmulatedTerminal::cursorColumn() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

// The settings belong to the terminal and not to a descriptor, so the harness's own slave end
// shows what the program has set.
termios EmulatedTerminal::SettingsNow() const {
  termios now{};
  tcgetattr(slave_, &now);
  return now;
}

// "ab  " has its last non-blank at index 1 and gives "ab"; a row of blanks gives an empty string.
std::string Trimmed(const std::string& row) {
  size_t end = row.find_last_not_of(' ');
  return end == std::string::npos ? "" : row.substr(0, end + 1);
}

// Compares field by field, so padding and the other members of the structure have no say.
bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

void WipeEmulator(VTerm* vt) {
  // The attributes are reset first because erased cells take the current background colour. The
  // cursor stays where it is, and the length leaves out the closing null byte.
  static const char kWipe[] = "\x1b[0m\x1b[2J";
  vterm_input_write(vt, kWipe, sizeof kWipe - 1);
}

}  // namespace drospikr::e2e
