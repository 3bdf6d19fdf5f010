#include "services/console/keyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace drospikr {

namespace {

std::atomic<unsigned> g_requests{0};
int g_wake[2] = {-1, -1};  // written by signal handlers, read by the reader thread

void Wake() {
  if (g_wake[1] < 0) return;
  char byte = 0;
  ssize_t ignored = write(g_wake[1], &byte, 1);  // a full pipe already wakes the reader
  (void)ignored;
}

void OnBreakSignal(int) {
  int saved = errno;
  // A signal is a request to stop, even during a pause.
  g_requests.fetch_or(kBreakPending);
  g_requests.fetch_and(~static_cast<unsigned>(kPauseActive));
  Wake();
  errno = saved;
}

void OnResizeSignal(int) {
  int saved = errno;
  g_requests.fetch_or(kRedrawPending);
  Wake();
  errno = saved;
}

constexpr int kBreakSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void MakeWakePipe() {
  if (g_wake[0] < 0 && pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
}

}  // namespace

std::atomic<unsigned>& PendingRequests() { return g_requests; }

void InstallRequestSignals() {
  MakeWakePipe();
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnBreakSignal;
  for (int s : kBreakSignals) sigaction(s, &sa, nullptr);
  sa.sa_handler = OnResizeSignal;
  sigaction(SIGWINCH, &sa, nullptr);
  sa.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &sa, nullptr);
}

void RestoreRequestSignals() {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = SIG_DFL;
  for (int s : kBreakSignals) sigaction(s, &sa, nullptr);
  sigaction(SIGWINCH, &sa, nullptr);
  sigaction(SIGPIPE, &sa, nullptr);
}

void Keyboard::Start(int fd, const std::string& typedAhead) {
  if (running()) return;
  MakeWakePipe();  // Stop needs it to wake the reader
  for (const Key& key : decoder_.Feed(typedAhead)) Handle(key);
  stop_ = false;
  // The reader takes no signals: they go to the main thread, whose blocking calls they end.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  thread_ = std::thread(&Keyboard::Run, this, fd);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void Keyboard::Stop() {
  if (!running()) return;
  stop_ = true;
  Wake();
  thread_.join();
}

void Keyboard::Run(int fd) {
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
    int ready = poll(fds, 2, decoder_.pending() ? 50 : -1);  // 50 ms tells a lone ESC
    if (stop_) return;
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      for (const Key& key : decoder_.Timeout()) Handle(key);
      continue;
    }
    if (fds[1].revents) {
      char drain[64];
      while (read(g_wake[0], drain, sizeof drain) > 0) {
      }
      std::lock_guard<std::mutex> lock(mutex_);
      changed_.notify_all();
    }
    if (fds[0].revents) {
      char buffer[256];
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) break;
      std::lock_guard<std::mutex> lock(mutex_);
      for (const Key& key : decoder_.Feed(std::string_view(buffer, static_cast<size_t>(n)))) {
        Handle(key);
      }
    }
  }
  // End of file or an error on the terminal: nothing more can come from it.
  std::lock_guard<std::mutex> lock(mutex_);
  g_requests.fetch_or(kKeyboardGone);
  changed_.notify_all();
}

// Called with mutex_ held (or before the reader starts).
void Keyboard::Handle(const Key& key) {
  ++keyDowns_;
  static const std::string kInsert{'\0', 82};
  if (g_requests.load() & kPauseActive) {
    // Any key but another pause request or Insert ends a pause, and is used up by it.
    if (key.kind == Key::kPauseRequest) {
    } else if (key.kind == Key::kText && key.text == kInsert) {
      queue_.push_back(key.text);
    } else {
      g_requests.fetch_and(~static_cast<unsigned>(kPauseActive));
    }
  } else if (key.kind == Key::kBreakRequest) {
    g_requests.fetch_or(kBreakPending);
  } else if (key.kind == Key::kPauseRequest) {
    g_requests.fetch_or(kPauseActive);
  } else {
    queue_.push_back(key.text);
  }
  changed_.notify_all();
}

std::string Keyboard::Poll() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (queue_.empty()) return "";
  std::string key = std::move(queue_.front());
  queue_.pop_front();
  return key;
}

template <typename Done>
void Keyboard::WaitUntil(Done done, const std::function<void()>& redraw) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    unsigned pending = g_requests.load();
    if (done(pending)) return;
    if (pending & kKeyboardGone) return;
    if (pending & kRedrawPending) {
      lock.unlock();
      redraw();
      lock.lock();
      continue;
    }
    changed_.wait(lock);
  }
}

void Keyboard::WaitForKeyDown(const std::function<void()>& redraw) {
  uint64_t start;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    start = keyDowns_;
  }
  WaitUntil([&](unsigned pending) { return keyDowns_ != start || (pending & kBreakPending); },
            redraw);
}

void Keyboard::WaitWhilePaused(const std::function<void()>& redraw) {
  WaitUntil([](unsigned pending) { return !(pending & kPauseActive); }, redraw);
}

void Keyboard::ReadOne(const std::function<void()>& redraw) {
  WaitUntil([&](unsigned pending) { return !queue_.empty() || (pending & kBreakPending); }, redraw);
  std::lock_guard<std::mutex> lock(mutex_);
  if (!queue_.empty()) queue_.pop_front();
}

void Keyboard::DiscardAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.clear();
}

}  // namespace drospikr
