// An answer from memory: what one operation of the files service read of a folder (its
// listing, its open descriptor, the kernel's reports of it), given again by the operations that
// follow within a reach, and then forgotten. Each answer the files give from an earlier
// operation's read has one of these as its home, declared with its reach, so that its owner
// and how long it lasts are read in one place; each counts what it gave, for the tests.
//
// Operations are numbered by the files service from 1 on (FolderResolver::BeginOperation).
#ifndef DROSPIKR_SERVICES_FILES_RECALLED_H_
#define DROSPIKR_SERVICES_FILES_RECALLED_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace drospikr {

template <typename T>
class Recalled {
 public:
  // `reach`: how many operations after the one that read it it may answer (1: the next one).
  explicit Recalled(uint64_t reach) : reach_(reach) {}

  // Keeps `value`, read of the folder `key` by the operation `operation`, in place of
  // whatever was kept.
  void Keep(std::string_view key, uint64_t operation, T value) {
    key_.assign(key);
    operation_ = operation;
    value_ = std::move(value);
  }
  // True when something is kept that the operation `now` may be answered by, of any folder:
  // for a caller that forms the key only then.
  bool Within(uint64_t now) const { return value_ && now - operation_ <= reach_; }
  // What the operation `now` may be answered by for the folder `key`, else null.
  T* For(std::string_view key, uint64_t now) {
    return Within(now) && key == key_ ? &*value_ : nullptr;
  }
  // Counts an answer given from it; `once`: it answers no more.
  void Gave(bool once) {
    ++given_;
    if (once) Forget();
  }
  // As For, taking the value: it answers once.
  std::optional<T> Take(std::string_view key, uint64_t now) {
    T* value = For(key, now);
    if (!value) return std::nullopt;
    std::optional<T> taken(std::move(*value));
    Gave(/*once=*/true);
    return taken;
  }
  // What is kept for `key`, whatever its age, for a caller that changes it as the folder is
  // changed by the program itself; null when nothing is.
  T* Kept(std::string_view key) { return value_ && key == key_ ? &*value_ : nullptr; }
  void Forget() { value_.reset(); }

  uint64_t reach() const { return reach_; }
  // Answers given so far.
  int given() const { return given_; }

 private:
  uint64_t reach_;
  std::string key_;
  uint64_t operation_ = 0;
  std::optional<T> value_;
  int given_ = 0;
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_FILES_RECALLED_H_
