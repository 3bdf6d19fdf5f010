/*
 * Takes over the process's signals, raw mode and the real-time interval timer for one run, then
 * puts them back. Start fills the file-level pointers and descriptors before it installs a
 * handler, because the handlers work through them; the destructor clears them only after the old
 * handlers are back. A signal goes from OnSignal into Requests and, unless it is the tick, as one
 * byte into the wake pipe, which DrainWake empties for the waiting side.
 */
#include "services/console/terminal_guard.h"

#include <fcntl.h>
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

// What the handlers reach; set while a guard lives.
Requests* g_requests = nullptr;
int g_wake = -1;
RawMode* g_raw = nullptr;
int g_screenFd = -1;

void OnSignal(int signal) {
  // The handler can cut in between a failed call and the code that reads its errno, and the write
  // below may change errno, so the old value is put back at the end.
  int saved = errno;
  if (Requests* r = g_requests) {
    switch (signal) {
      case SIGWINCH:
        r->RecordResize();
        break;
      case SIGTSTP:
        r->RecordStop();
        break;
      case SIGCONT:
        r->RecordContinue();
        break;
      case SIGALRM:
        r->RecordTick();
        break;
      default:
        r->RecordSignal(signal);
        break;
    }
  }
  // Waits stop the clock, so a tick never has a wait to end.
  if (g_wake >= 0 && signal != SIGALRM) {
    char byte = 0;
    ssize_t ignored = write(g_wake, &byte, 1);  // a full pipe wakes the reader all the same
    (void)ignored;
  }
  errno = saved;
}

void OnCrash(int signal) {
  GiveBackTerminalAtOnce();
  ::signal(signal, SIG_DFL);
  // The signal is blocked while its own handler runs, so this raise stays pending and takes the
  // default action once OnCrash returns.
  raise(signal);
}

}  // namespace

void GiveBackTerminalAtOnce() {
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
  g_requests = &requests;
  g_wake = wakeWrite_.get();
  g_raw = &raw_;
  g_screenFd = screenFd;

  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;  // waits poll the wake descriptor; other calls just go on
  // The count grows only after a sigaction that worked: if the fourth call fails, handled_ is 3
  // and the destructor puts back entries 2, 1 and 0.
  for (; handled_ < std::size(kHandled); ++handled_) {
    int signal = kHandled[handled_];
    sa.sa_handler = signal == SIGPIPE ? SIG_IGN : OnSignal;
    if (sigaction(signal, &sa, &before_[handled_]) != 0) {
      error =
          std::string("cannot handle signal ") + strsignal(signal) + ": " + std::strerror(errno);
      return false;
    }
  }
  sa.sa_handler = OnCrash;
  sa.sa_flags = 0;
  for (; crashes_ < std::size(kCrashes); ++crashes_) {
    if (sigaction(kCrashes[crashes_], &sa, &beforeCrash_[crashes_]) != 0) {
      error = std::string("cannot handle signal ") + strsignal(kCrashes[crashes_]) + ": " +
              std::strerror(errno);
      return false;
    }
  }

  if (keyboardFd >= 0) raw_.Enter(keyboardFd);
  Ticking(true);
  // Ticking returns nothing: a setitimer that failed shows as ticking_ still false, with errno
  // left for the message.
  if (!ticking_) {
    error = std::string("cannot start the screen's clock: ") + std::strerror(errno);
    return false;
  }
  return true;
}

TerminalGuard::~TerminalGuard() {
  if (!started_) return;
  Ticking(false);
  raw_.Leave();
  while (crashes_ > 0) {
    --crashes_;
    sigaction(kCrashes[crashes_], &beforeCrash_[crashes_], nullptr);
  }
  while (handled_ > 0) {
    --handled_;
    sigaction(kHandled[handled_], &before_[handled_], nullptr);
  }
  g_screenFd = -1;
  g_raw = nullptr;
  g_wake = -1;
  g_requests = nullptr;
}

void TerminalGuard::DrainWake() { DrainWakePipe(wakeRead_.get()); }

void TerminalGuard::Ticking(bool on) {
  if (on == ticking_) return;
  itimerval every{};
  // The first tick and the interval are both 10000 microseconds; with `on` false both stay zero,
  // which disarms the timer.
  if (on) every.it_interval.tv_usec = every.it_value.tv_usec = kTickUs;
  if (setitimer(ITIMER_REAL, &every, nullptr) == 0) ticking_ = on;
}

void TerminalGuard::Stop() {
  bool wasTicking = ticking_;
  Ticking(false);
  raw_.Leave();
  struct sigaction stop {
  }, mine;
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  // With OnSignal still in place the raise below would only record another stop, so the default
  // action stands in for it until the process is continued.
  sigaction(SIGTSTP, &stop, &mine);
  raise(SIGTSTP);  // the process stops here until it is continued
  sigaction(SIGTSTP, &mine, nullptr);
  raw_.Reenter();
  Ticking(wasTicking);
}

}  // namespace drospikr
