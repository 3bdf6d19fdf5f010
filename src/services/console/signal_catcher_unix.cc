#include <signal.h>

#include <array>
#include <atomic>

#include "services/console/signal_catcher.h"

namespace drospikr {

namespace {

constexpr std::array<int, 5> kCaught = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE};
std::atomic<Requests*> g_requests{nullptr};

void OnSignal(int signal) {
  if (Requests* r = g_requests.load()) r->RecordSignal(signal);
}

}  // namespace

struct SignalCatcher::Saved {
  std::array<struct sigaction, kCaught.size()> before{};
};

SignalCatcher::SignalCatcher(Requests& requests) : saved_(std::make_unique<Saved>()) {
  g_requests = &requests;
  for (size_t i = 0; i < kCaught.size(); ++i) {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    // A reader of the report that went away is no reason to leave the filing half done.
    sa.sa_handler = kCaught[i] == SIGPIPE ? SIG_IGN : OnSignal;
    sigaction(kCaught[i], &sa, &saved_->before[i]);
  }
}

SignalCatcher::~SignalCatcher() {
  for (size_t i = 0; i < kCaught.size(); ++i) sigaction(kCaught[i], &saved_->before[i], nullptr);
  g_requests = nullptr;
}

}  // namespace drospikr
