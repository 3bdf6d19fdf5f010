// A resolved folder, and what the three parts of the folder cache share about folders: how a
// path below a base is keyed, and what a kept folder holds. See folder_cache.h.
#ifndef DROSPIKR_SERVICES_FILES_FOLDER_REF_H_
#define DROSPIKR_SERVICES_FILES_FOLDER_REF_H_

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "services/files/name_index.h"
#include "services/unique_fd.h"

namespace drospikr {

// A folder as the cache knows it.
struct KeptFolder {
  std::optional<NameIndex> names;  // scanned when first asked for; kept while `kept`
  int wd = -1;                     // its watch, while the kernel's reports keep it true
  bool kept = false;
  int asks = 0;  // kept: spellings asked of it so far; the first is found without an index
};

// A resolved folder: the base it lies below and its path from there, for the one operation
// that resolved it (it refers to the components it was resolved from). It stays usable when
// the cache lets the folder go, and then answers as of its Resolve.
class FolderRef {
 public:
  // The base's descriptor, and the folder's path below it with a trailing "/" ("" for the
  // base itself): a name in the folder is `prefix() + name` from `baseFd()`.
  int baseFd() const { return baseFd_; }
  const std::string& prefix() const { return prefix_; }
  // `prefix() + name`, in a buffer of the ref's own.
  const char* PathOf(std::string_view name);
  // False for a path resolved kAsWritten: nothing looked it up.
  bool checked() const { return checked_; }

 private:
  friend class FolderResolver;
  friend class MoveCheck;
  std::shared_ptr<KeptFolder> folder_;
  int base_ = -1, baseFd_ = -1;
  std::string prefix_;
  std::string key_;  // the base and the path as written: what the cache knows it by
  // That path's components: the caller's, which outlive the operation the ref serves.
  std::span<const std::string> parts_;
  std::string path_;  // PathOf's buffer
  bool checked_ = true;
  // The folder, opened by the resolve that looked it up, for the first scan of the same
  // operation: one call does both. Never used after a rename, which goes by the path.
  UniqueFd dir_;
};

// The key of the path `path` below `base`: the base's number, then "/" and each component as
// written, appended to `key`.
void AppendFolderKey(std::string& key, int base, std::span<const std::string> path);
// A name with no letter has no other spelling: no scan can find one.
bool HasLetters(std::string_view name);
// A folder asked for its names this often is kept (its watch and the kernel's work on every
// change cost less than scanning it again).
inline constexpr int kAsksBeforeKeeping = 8;

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_FILES_FOLDER_REF_H_
