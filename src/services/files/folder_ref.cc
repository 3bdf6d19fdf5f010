/*
 * Begin clears a ref and forms its cache key, after which the resolver sets the prefix that PathOf
 * puts before each name.
 */
#include "services/files/folder_ref.h"

#include <cstring>

namespace drospikr {

// The pointer holds only until the next call on this ref, which rewrites the same buffer.
const char* FolderRef::PathOf(std::string_view name) {
  path_.resize(prefix_.size() + name.size());
  std::memcpy(path_.data(), prefix_.data(), prefix_.size());
  std::memcpy(path_.data() + prefix_.size(), name.data(), name.size());
  return path_.c_str();
}

void FolderRef::Begin(int base, int baseFd, std::span<const std::string> path) {
  folder_.reset();
  base_ = base;
  baseFd_ = baseFd;
  prefix_.clear();
  key_.clear();
  // Below no base (-1) the key stays empty.
  if (base >= 0) AppendFolderKey(key_, base, path);
  parts_ = path;
  checked_ = true;
  dir_.reset();
}

void AppendFolderKey(std::string& key, int base, std::span<const std::string> path) {
  // Sized first, then filled in place: base 0 with "pics", "001" takes 1 + 5 + 4 bytes,
  // "0/pics/001".
  size_t at = key.size(), size = 1;
  for (const std::string& part : path) size += part.size() + 1;
  key.resize(at + size);
  char* k = key.data() + at;
  *k++ = static_cast<char>('0' + base);
  for (const std::string& part : path) {
    *k++ = '/';
    std::memcpy(k, part.data(), part.size());
    k += part.size();
  }
}

bool HasLetters(std::string_view name) {
  for (char c : name) {
    // Only ASCII letters count, so "001" gives false.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  }
  return false;
}

}  // namespace drospikr
