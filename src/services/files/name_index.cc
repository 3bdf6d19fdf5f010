/*
 * Keeps a set of names in a linear-probed hash table whose slots hold offsets into one shared text
 * buffer. The hash ignores case, so a name and its case variants lie on the same probe path; exact
 * and case-blind look-ups walk that path alike and differ in the test they apply. A walk stops at
 * an empty slot, so Add grows the table before live and removed slots together pass half of it.
 * Growing rebuilds buffer and table from the live names.
 */
#include "services/files/name_index.h"

#include <cstring>

namespace drospikr {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// FNV-1a over the lower-case spelling: case variants share a chain.
uint64_t HashWithoutCase(std::string_view name) {
  uint64_t h = 14695981039346656037ull;
  for (char c : name) {
    h ^= static_cast<unsigned char>(Lower(c));
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

std::string LowerName(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = Lower(c);
  return lower;
}

bool SameWithoutCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a == b) return true;  // the same spelling, the common case: one compare of bytes
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

std::string_view NameIndex::NameAt(uint32_t slot) const {
  // Slot value 2 is offset 0. The view's length comes from the closing NUL, and it points into
  // arena_, so it holds only until arena_ next changes.
  return std::string_view(arena_.data() + (slot - 2));
}

size_t NameIndex::SlotOf(std::string_view name, uint64_t hash) const {
  if (slots_.empty()) return 0;
  size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    uint32_t slot = slots_[i];
    if (slot == kEmpty) return slots_.size();
    if (slot != kRemoved && NameAt(slot) == name) return i;
  }
}

void NameIndex::Add(std::string_view name) {
  uint64_t hash = HashWithoutCase(name);
  if (!slots_.empty() && SlotOf(name, hash) != slots_.size()) return;
  // Removed slots count because they lengthen walks as live ones do. With 16 slots the ninth taken
  // one grows the table: 9 * 2 > 16. An empty table grows on its first name.
  if ((count_ + removed_ + 1) * 2 > slots_.size()) {
    Grow();
  }
  size_t mask = slots_.size() - 1;
  size_t i = hash & mask;
  while (slots_[i] != kEmpty && slots_[i] != kRemoved) i = (i + 1) & mask;
  // Reusing a removed slot cannot duplicate a name: SlotOf has already walked to an empty slot
  // without finding it.
  if (slots_[i] == kRemoved) --removed_;
  slots_[i] = static_cast<uint32_t>(arena_.size() + 2);
  arena_.append(name);
  arena_.push_back('\0');
  ++count_;
}

void NameIndex::Remove(std::string_view name) {
  size_t i = SlotOf(name, HashWithoutCase(name));
  if (i == slots_.size()) return;
  // Marking it empty instead would cut the walk to names placed further along. The text stays in
  // arena_ until the next Grow.
  slots_[i] = kRemoved;
  --count_;
  ++removed_;
}

void NameIndex::Grow() {
  // Rebuilt from the names still there, so removed names give their room back.
  std::string arena;
  arena.reserve(arena_.size());
  // A power of two, so that `size - 1` serves as the mask. Eight live names need 36, giving 64
  // slots; none need 4, giving 16.
  size_t size = 16;
  while (size < (count_ + 1) * 4) size *= 2;
  std::vector<uint32_t> slots(size, kEmpty);
  for (uint32_t slot : slots_) {
    if (slot == kEmpty || slot == kRemoved) continue;
    std::string_view name = NameAt(slot);
    size_t i = HashWithoutCase(name) & (size - 1);
    while (slots[i] != kEmpty) i = (i + 1) & (size - 1);
    slots[i] = static_cast<uint32_t>(arena.size() + 2);
    arena.append(name);
    arena.push_back('\0');
  }
  arena_ = std::move(arena);
  slots_ = std::move(slots);
  removed_ = 0;
}

template <typename Take>
bool NameIndex::AnyCaseVariant(std::string_view name, Take take) const {
  if (slots_.empty()) return false;
  size_t mask = slots_.size() - 1;
  for (size_t i = HashWithoutCase(name) & mask;; i = (i + 1) & mask) {
    uint32_t slot = slots_[i];
    if (slot == kEmpty) return false;
    if (slot == kRemoved) continue;
    std::string_view candidate = NameAt(slot);
    if (SameWithoutCase(candidate, name) && take(candidate)) return true;
  }
}

std::optional<std::string> NameIndex::Find(std::string_view name) const {
  if (slots_.empty()) return std::nullopt;
  size_t mask = slots_.size() - 1;
  SpellingOf spelling(name);
  for (size_t i = HashWithoutCase(name) & mask;; i = (i + 1) & mask) {
    uint32_t slot = slots_[i];
    if (slot == kEmpty) break;
    // See is true only for the exact spelling, so after a mere variant the walk goes on to compare
    // the others.
    if (slot != kRemoved && spelling.See(NameAt(slot))) break;
  }
  return spelling.best();
}

}  // namespace drospikr

namespace drospikr {

bool NameIndex::Contains(std::string_view name) const {
  return !slots_.empty() && SlotOf(name, HashWithoutCase(name)) != slots_.size();
}

bool NameIndex::HasAnySpelling(std::string_view name) const {
  return AnyCaseVariant(name, [](std::string_view) { return true; });
}

bool NameIndex::HasOtherSpelling(std::string_view name) const {
  return AnyCaseVariant(name, [name](std::string_view candidate) { return candidate != name; });
}

}  // namespace drospikr
