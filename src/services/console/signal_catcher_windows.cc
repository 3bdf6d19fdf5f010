#include <windows.h>

#include <atomic>

#include "services/console/signal_catcher.h"
#include "services/host_terms.h"

namespace drospikr {

namespace {

std::atomic<Requests*> g_requests{nullptr};
std::atomic<bool> g_ignoring{false};

BOOL WINAPI OnControl(DWORD event) {
  Requests* requests = g_requests.load();
  if (!requests) return g_ignoring.load() && (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT);
  switch (event) {
    case CTRL_C_EVENT:
      requests->RecordSignal(kInterruptSignal);
      return TRUE;
    case CTRL_BREAK_EVENT:
      requests->RecordSignal(kBreakSignal);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      requests->RecordSignal(kHangUpSignal);
      // Returning would end the process at once: the run ends it instead, within the
      // seconds Windows allows.
      Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

struct SignalCatcher::Saved {
  bool installed = false;
};

SignalCatcher::SignalCatcher() : saved_(std::make_unique<Saved>()) {}

bool SignalCatcher::Start(Requests& requests, Scope, int, void (*)(), std::string& error) {
  g_requests = &requests;
  if (!SetConsoleCtrlHandler(OnControl, TRUE)) {
    error = "cannot handle the console's control events";
    return false;
  }
  saved_->installed = true;
  return true;
}

void SignalCatcher::IgnoreToTheEnd() {
  // The handler stays, answering Ctrl+C and Ctrl+Break as handled, with no run to tell.
  g_ignoring = true;
  g_requests = nullptr;
  saved_->installed = false;
}

SignalCatcher::~SignalCatcher() {
  if (saved_->installed) SetConsoleCtrlHandler(OnControl, FALSE);
  g_requests = nullptr;
}

}  // namespace drospikr
