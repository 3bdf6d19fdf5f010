// The names of one folder, to be found without regard to the case of the letters A to Z.
//
// Compact, because a folder may hold tens of thousands of names: every name lives once in one
// buffer, and an open-addressed table of their offsets finds them by a hash of their lower-case
// spelling (about 30 bytes a name in all). Pure: it knows nothing of the file system.
#ifndef DROSPIKR_SERVICES_FILES_NAME_INDEX_H_
#define DROSPIKR_SERVICES_FILES_NAME_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drospikr {

class NameIndex {
 public:
  // Adds a name; a name already there as written stays once.
  void Add(std::string_view name);
  // Removes the name as written; nothing happens when it is not there.
  void Remove(std::string_view name);
  // The spelling under which `name` is there: the name itself when it is there as written,
  // else the first in byte order of its case variants; nothing when none is there.
  std::optional<std::string> Find(std::string_view name) const;
  // True when `name` is there as written.
  bool Contains(std::string_view name) const;
  // True when a case variant of `name`, other than `name` itself, is there.
  bool HasOtherSpelling(std::string_view name) const;
  // True when `name` is there in any spelling: Find, without forming the answer.
  bool HasAnySpelling(std::string_view name) const;

  // Calls `each(name)` for every name held, in no order.
  template <typename Each>
  void ForEach(Each each) const {
    for (uint32_t slot : slots_) {
      if (slot != kEmpty && slot != kRemoved) each(NameAt(slot));
    }
  }

  size_t size() const { return count_; }
  // The table's slots, and those free: neither holding a name nor left by a removed one. A
  // search ends at a free slot, so at least half of them stay free.
  size_t slots() const { return slots_.size(); }
  size_t freeSlots() const { return slots_.size() - count_ - removed_; }
  // What the index holds on the heap, in bytes.
  size_t bytes() const { return arena_.capacity() + slots_.capacity() * sizeof(uint32_t); }

 private:
  static constexpr uint32_t kEmpty = 0, kRemoved = 1;  // other slots: offset + 2

  std::string_view NameAt(uint32_t slot) const;
  // True when a case variant of `name` (itself included) that `take` accepts is there.
  template <typename Take>
  bool AnyCaseVariant(std::string_view name, Take take) const;
  // The slot holding `name` as written, or the table's size when it is not there.
  size_t SlotOf(std::string_view name, uint64_t hash) const;
  void Grow();

  std::string arena_;            // the names, each ended by a NUL
  std::vector<uint32_t> slots_;  // a power of two in size
  size_t count_ = 0, removed_ = 0;
};

// `name` with the letters A to Z made lower case.
std::string LowerName(std::string_view name);

// True when the two names differ at most in the case of A to Z.
bool SameWithoutCase(std::string_view a, std::string_view b);

// The spelling of a name among names seen one by one, chosen as a probe finds a name: the name
// as written, else the first of its case variants in byte order. Every look-up of a spelling
// (an index, a folder read, a listing) chooses by this one rule.
class SpellingOf {
 public:
  explicit SpellingOf(std::string_view name) : name_(name) {}
  // Takes `entry` into account. True once the name as written was seen: none can beat it.
  bool See(std::string_view entry) {
    if (exact_ || !SameWithoutCase(entry, name_)) return exact_;
    exact_ = entry == name_;
    if (exact_ || !found_ || entry < best_) best_.assign(entry);
    found_ = true;
    return exact_;
  }
  // The spelling chosen; nothing when no variant was seen.
  std::optional<std::string> best() const { return found_ ? std::optional(best_) : std::nullopt; }

 private:
  std::string_view name_;
  std::string best_;
  bool found_ = false, exact_ = false;
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_FILES_NAME_INDEX_H_
