// The open-file table: which file numbers (1 to 255) are open, on what, and under which name.
//
// A few slots, reused: a closed number's slot keeps its key's room for the next file. Keys
// stand for full names: the same file names the same key. Pure; `Handle` is what the host
// opens (a descriptor on Unix, a handle on Windows) and the closer is the caller's.
#ifndef DROSPIKR_SERVICES_FILES_OPEN_FILES_H_
#define DROSPIKR_SERVICES_FILES_OPEN_FILES_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace drospikr {

template <typename Handle>
class OpenFiles {
 public:
  struct Slot {
    int number = 0;  // 0: free
    Handle handle{};
    std::string key;
  };

  // The slot open under `number`, or null.
  Slot* Find(int number) {
    for (Slot& slot : slots_) {
      if (slot.number && slot.number == number) return &slot;
    }
    return nullptr;
  }
  bool KeyOpen(std::string_view key) const {
    for (const Slot& slot : slots_) {
      if (slot.number && slot.key == key) return true;
    }
    return false;
  }
  // Takes `handle` under `number` and `key`.
  void Add(int number, Handle handle, std::string_view key) {
    Slot* free = nullptr;
    for (Slot& slot : slots_) {
      if (!slot.number) {
        free = &slot;
        break;
      }
    }
    if (!free) free = &slots_.emplace_back();
    free->number = number;
    free->handle = std::move(handle);
    free->key.assign(key);
  }
  // Frees the slot and hands over its handle.
  Handle Release(Slot& slot) {
    slot.number = 0;
    return std::move(slot.handle);
  }
  size_t count() const {
    size_t n = 0;
    for (const Slot& slot : slots_) n += slot.number != 0;
    return n;
  }
  // Closes every open file in the order of their numbers: `close(handle)` gives 0 or a code,
  // and the first code is the answer.
  template <typename Close>
  int CloseAll(Close close) {
    int code = 0;
    for (;;) {
      Slot* first = nullptr;
      for (Slot& slot : slots_) {
        if (slot.number && (!first || slot.number < first->number)) first = &slot;
      }
      if (!first) return code;
      int closed = close(Release(*first));
      if (closed && code == 0) code = closed;
    }
  }

 private:
  std::vector<Slot> slots_;
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_FILES_OPEN_FILES_H_
