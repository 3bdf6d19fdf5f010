// The keyboard: a reader thread that stands in for the PC's keyboard interrupt.
//
// The reader takes every byte the terminal sends as it arrives, decodes it into keys, queues
// character and extended keys for PollKey, and records the break and pause requests
// (Ctrl+backslash and Ctrl+S) and every key-down in one atomic word that the statement check reads.
// Signals (INT, TERM, HUP, QUIT) record a break request, WINCH a redraw; their handlers only
// record. Nothing here draws or decides; the console and the trap layer act on what is recorded.
#ifndef DROSPIKR_SERVICES_CONSOLE_KEYBOARD_H_
#define DROSPIKR_SERVICES_CONSOLE_KEYBOARD_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "services/console/key_decoder.h"

namespace drospikr {

// Bits of the pending-request word.
enum : unsigned {
  kBreakPending = 1,   // Ctrl+backslash or a terminating signal
  kPauseActive = 2,    // Ctrl+S until the next other key
  kKeyboardGone = 4,   // the terminal hung up or failed
  kRedrawPending = 8,  // the terminal was resized
};

// The pending-request word; one per process, since signals feed it.
std::atomic<unsigned>& PendingRequests();

// Installs the recording handlers for INT, TERM, HUP, QUIT and WINCH, without SA_RESTART so
// that a blocking read returns; ignores SIGPIPE, so a closed output is an error, not an end.
void InstallRequestSignals();
// Puts the default handlers back.
void RestoreRequestSignals();

class Keyboard {
 public:
  Keyboard() = default;
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;
  ~Keyboard() { Stop(); }

  // Starts reading `fd` (a terminal in raw mode); `typedAhead` are bytes read before.
  void Start(int fd, const std::string& typedAhead);
  // Stops the reader; keys still queued stay with the program and are dropped.
  void Stop();
  bool running() const { return thread_.joinable(); }

  // The oldest queued key, removed; empty when none waits. Never waits.
  std::string Poll();
  // Waits until a key goes down after this call (requests included), the terminal goes away
  // or a break is pending. Takes no key. `redraw` runs whenever a resize is recorded.
  void WaitForKeyDown(const std::function<void()>& redraw);
  // Waits while a pause is in force, or until the terminal goes away.
  void WaitWhilePaused(const std::function<void()>& redraw);
  // Waits for one queued key and removes it; returns early when the terminal goes away or a
  // break is pending.
  void ReadOne(const std::function<void()>& redraw);
  // Drops every queued key.
  void DiscardAll();

 private:
  void Run(int fd);
  void Handle(const Key& key);
  template <typename Done>
  void WaitUntil(Done done, const std::function<void()>& redraw);

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> queue_;
  uint64_t keyDowns_ = 0;
  KeyDecoder decoder_;
  std::atomic<bool> stop_{false};
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_CONSOLE_KEYBOARD_H_
