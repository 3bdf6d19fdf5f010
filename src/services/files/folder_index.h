// Case-blind lookup of names in folders, the way the PC matched them: without regard to the
// case of a to z.
//
// A name is looked up as written first, which costs one system call. Only when that fails is
// the folder's index consulted: its names grouped by lower-case spelling, learned by one scan
// and kept while the folder's stamp (inode, modification and change times, size, link count)
// is unchanged, so a folder changed by anyone else is scanned again. Changes this program
// makes itself are entered into the index instead of forcing a scan.
#ifndef DROSPIKR_SERVICES_FILES_FOLDER_INDEX_H_
#define DROSPIKR_SERVICES_FILES_FOLDER_INDEX_H_

#include <sys/stat.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

namespace drospikr {

class FolderIndex {
 public:
  // The spelling under which `name` exists in the folder open as `folderFd`: the name itself
  // when it exists as written (or cannot be asked), else the first in byte order of its case
  // variants; nothing when no variant exists.
  std::optional<std::string> Find(int folderFd, const std::string& name);
  // The same, for a name already known to be missing as written: only the index is asked.
  std::optional<std::string> FindVariant(int folderFd, const std::string& name);
  // FindVariant in the folder `path` below `baseFd` ("" for baseFd itself), as written. While
  // its index is right this costs one stat and no open. `folderFound` is false, and nothing is
  // returned, when no folder is there as written.
  std::optional<std::string> FindVariantAt(int baseFd, const std::string& path,
                                           const std::string& name, bool& folderFound);

  // Around a change this program makes in a folder: Before says whether the folder's index is
  // still right; After enters the change when it was, and forgets the index when it was not.
  bool Before(int folderFd);
  void After(int folderFd, bool wasRight, const std::string& name, bool added);

  // How many folder scans have been made: what the cache saves.
  int scans() const { return scans_; }

 private:
  struct Stamp {
    timespec modified{}, changed{};
    off_t size = 0;
    nlink_t links = 0;
    bool operator==(const Stamp& o) const;
  };
  struct Entry {
    Stamp stamp;
    std::unordered_map<std::string, std::set<std::string>> byLowerName;
  };
  using Key = std::pair<dev_t, ino_t>;

  static bool StampOf(int folderFd, Key& key, Stamp& stamp);
  static void StampFrom(const struct stat& st, Key& key, Stamp& stamp);
  // The folder's index, scanned again when its stamp changed; null when it cannot be read.
  Entry* Current(int folderFd);
  Entry* Scan(int folderFd, Key key, Stamp before);
  static std::optional<std::string> Pick(const Entry& entry, const std::string& name);

  std::map<Key, Entry> entries_;
  int scans_ = 0;
};

// `name` with the letters A to Z made lower case.
std::string LowerName(const std::string& name);

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_FILES_FOLDER_INDEX_H_
