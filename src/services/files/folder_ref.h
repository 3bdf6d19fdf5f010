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
// the cache lets the folder go, and then answers as of its resolve. The resolver fills it in;
// the check after a move may take a folder it keeps from then on.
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
  // The base's number (-1 for a folder below no base, which is never kept), the path's
  // components as written, and the key the cache knows it by (AppendFolderKey's).
  int base() const { return base_; }
  std::span<const std::string> parts() const { return parts_; }
  const std::string& key() const { return key_; }
  // The folder as the cache knows it: kept, or the ref's own for this operation.
  const std::shared_ptr<KeptFolder>& folder() const { return folder_; }

  // Begins a resolve of `path` below the base `base` (open at `baseFd`): what an earlier
  // resolve left goes.
  void Begin(int base, int baseFd, std::span<const std::string> path);
  // The folder's path below the base as spelled on disk, ending with "/" ("" for the base).
  void SpellAs(std::string prefix) { prefix_ = std::move(prefix); }
  // Taken as written, looked up by nothing.
  void TakeAsWritten() { checked_ = false; }
  void Know(std::shared_ptr<KeptFolder> folder) { folder_ = std::move(folder); }
  // The folder opened by the resolve that looked it up, for the first read of the same
  // operation: one call does both. Taken by that read; closed before a move into it, whose
  // look after it goes by the path.
  void HoldOpen(UniqueFd dir) { dir_ = std::move(dir); }
  UniqueFd TakeOpened() { return std::move(dir_); }
  void CloseOpened() { dir_.reset(); }

 private:
  std::shared_ptr<KeptFolder> folder_;
  int base_ = -1, baseFd_ = -1;
  std::string prefix_;
  std::string key_;
  // The caller's components, which outlive the operation the ref serves.
  std::span<const std::string> parts_;
  std::string path_;  // PathOf's buffer
  bool checked_ = true;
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
