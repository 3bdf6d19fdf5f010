/*
 * Takes a terminal over and gives it back on exit, crash or job-control stop. Start sets the crash
 * globals and the signal handlers before it touches the keyboard or the timer, and the destructor
 * undoes them in the opposite order. Stop undoes only raw mode and the clock, then takes them up
 * again. The crash path works through two globals, because a signal handler gets no object.
 */
#include "services/console/terminal_guard.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "services/console/console.h"
#include "services/console/terminal.h"
#include "services/system_calls.h"

namespace drospikr {

namespace {

constexpr long kTickUs = 10 * 1000;

// What a crash gives back; set while a guard lives.
RawMode* g_raw = nullptr;
int g_screenFd = -1;

}  // namespace

void GiveBackTerminalAtOnce() {
  // A bare write, since stdio may not be used in a signal handler; the sequences reset colours and
  // show the cursor.
  if (g_screenFd >= 0) {
    static const char kShow[] = "\x1b[0m\x1b[?25h\r\n";
    ssize_t ignored = write(g_screenFd, kShow, sizeof kShow - 1);
    (void)ignored;
  }
  if (g_raw) g_raw->Leave();
}

bool TerminalGuard::Start(Requests& requests, int keyboardFd, int screenFd, std::string& error) {
  started_ = true;
  int wake[2];
  if (sys::WakePipe(wake) != 0) {
    error = std::string("cannot make the wake-up pipe: ") + std::strerror(errno);
    return false;
  }
  wakeRead_.reset(wake[0]);
  wakeWrite_.reset(wake[1]);
  g_raw = &raw_;
  g_screenFd = screenFd;
  signals_.emplace();
  if (!signals_->Start(requests, SignalCatcher::Scope::kTerminal, wakeWrite_.get(),
                       GiveBackTerminalAtOnce, error)) {
    return false;
  }

  if (keyboardFd >= 0) raw_.Enter(keyboardFd);
  Ticking(true);
  if (!ticking_) {
    error = std::string("cannot start the screen's clock: ") + std::strerror(errno);
    return false;
  }
  return true;
}

TerminalGuard::~TerminalGuard() {
  if (!started_) return;
  // The clock stops before the handlers go: a SIGALRM under its default action would end the
  // process.
  Ticking(false);
  raw_.Leave();
  signals_.reset();
  g_screenFd = -1;
  g_raw = nullptr;
}

void TerminalGuard::DrainWake() { DrainWakePipe(wakeRead_.get()); }

void TerminalGuard::Ticking(bool on) {
  if (on == ticking_) return;
  itimerval every{};
  if (on) every.it_interval.tv_usec = every.it_value.tv_usec = kTickUs;
  // Changes only on success, which is how Start notices a failed clock.
  if (setitimer(ITIMER_REAL, &every, nullptr) == 0) ticking_ = on;
}

void TerminalGuard::Stop() {
  bool wasTicking = ticking_;
  Ticking(false);
  raw_.Leave();
  struct sigaction stop {
  }, mine;
  // The default action is what stops the process, so the handler is swapped out around raise.
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &mine);
  raise(SIGTSTP);  // the process stops here until it is continued
  sigaction(SIGTSTP, &mine, nullptr);
  raw_.Reenter();
  Ticking(wasTicking);
}

}  // namespace drospikr
