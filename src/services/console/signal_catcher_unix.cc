#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "services/console/signal_catcher.h"

namespace drospikr {

namespace {

constexpr std::array<int, 5> kEnding = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
constexpr std::array<int, 4> kTerminal = {SIGWINCH, SIGTSTP, SIGCONT, SIGALRM};
constexpr std::array<int, 5> kCrashes = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kMost = kEnding.size() + kTerminal.size() + kCrashes.size();

// What the handlers reach; set while a catcher lives.
std::atomic<Requests*> g_requests{nullptr};
std::atomic<int> g_wake{-1};
std::atomic<void (*)()> g_onCrash{nullptr};

void OnSignal(int signal) {
  int saved = errno;
  if (Requests* r = g_requests.load()) {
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
  if (int wake = g_wake.load(); wake >= 0 && signal != SIGALRM) {
    char byte = 0;
    ssize_t ignored = write(wake, &byte, 1);  // a full pipe wakes the reader all the same
    (void)ignored;
  }
  errno = saved;
}

void OnCrash(int signal) {
  if (void (*give)() = g_onCrash.load()) give();
  ::signal(signal, SIG_DFL);
  raise(signal);
}

}  // namespace

struct SignalCatcher::Saved {
  std::array<int, kMost> signal{};
  std::array<struct sigaction, kMost> before{};
  size_t count = 0;
};

SignalCatcher::SignalCatcher() : saved_(std::make_unique<Saved>()) {}

bool SignalCatcher::Start(Requests& requests, Scope scope, int wakeFd, void (*onCrash)(),
                          std::string& error) {
  g_requests = &requests;
  g_wake = wakeFd;
  g_onCrash = onCrash;
  auto install = [&](int signal, void (*handler)(int), int flags) {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = handler;
    sa.sa_flags = flags;
    Saved& s = *saved_;
    if (sigaction(signal, &sa, &s.before[s.count]) != 0) {
      error =
          std::string("cannot handle signal ") + strsignal(signal) + ": " + std::strerror(errno);
      return false;
    }
    s.signal[s.count++] = signal;
    return true;
  };
  // Waits poll the wake descriptor; other calls just go on.
  for (int signal : kEnding) {
    // A reader of the output that went away is the output failing, not an end by signal.
    if (!install(signal, signal == SIGPIPE ? SIG_IGN : OnSignal, SA_RESTART)) return false;
  }
  if (scope == Scope::kTerminal) {
    for (int signal : kTerminal) {
      if (!install(signal, OnSignal, SA_RESTART)) return false;
    }
    for (int signal : kCrashes) {
      if (!install(signal, OnCrash, 0)) return false;
    }
  }
  return true;
}

void SignalCatcher::IgnoreToTheEnd() {
  g_requests = nullptr;
  g_wake = -1;
  saved_->count = 0;
}

SignalCatcher::~SignalCatcher() {
  Saved& s = *saved_;
  while (s.count > 0) {
    --s.count;
    sigaction(s.signal[s.count], &s.before[s.count], nullptr);
  }
  g_onCrash = nullptr;
  g_wake = -1;
  g_requests = nullptr;
}

}  // namespace drospikr
