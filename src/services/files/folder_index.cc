/*
 * Answers which spelling of a name a folder holds, disregarding the case of A to Z, from listings
 * kept by device and inode. A listing answers from memory while its stamp still equals the
 * folder's; otherwise the folder is scanned and the listing replaced. When the program itself
 * changes a folder, Before is asked ahead of the change and its answer handed to After, which
 * amends the listing instead of having it read again.
 */
#include "services/files/folder_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace drospikr {

std::string LowerName(const std::string& name) {
  std::string lower = name;
  // Only the bytes A to Z change, whatever the locale, so the bytes of a UTF-8 letter such as É
  // stay as they are.
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool FolderIndex::Stamp::operator==(const Stamp& o) const {
  return modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
         changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec &&
         size == o.size && links == o.links;
}

void FolderIndex::StampFrom(const struct stat& st, Key& key, Stamp& stamp) {
  key = {st.st_dev, st.st_ino};
  stamp.modified = st.st_mtim;
  stamp.changed = st.st_ctim;
  stamp.size = st.st_size;
  stamp.links = st.st_nlink;
}

bool FolderIndex::StampOf(int folderFd, Key& key, Stamp& stamp) {
  struct stat st;
  if (fstat(folderFd, &st) != 0) return false;
  StampFrom(st, key, stamp);
  return true;
}

FolderIndex::Entry* FolderIndex::Current(int folderFd) {
  Key key;
  Stamp before;
  if (!StampOf(folderFd, key, before)) return nullptr;
  auto it = entries_.find(key);
  if (it != entries_.end() && it->second.stamp == before) return &it->second;
  return Scan(folderFd, key, before);
}

FolderIndex::Entry* FolderIndex::Scan(int folderFd, Key key, Stamp before) {
  // Scan until the folder holds still across a whole scan.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Opening "." gives a descriptor with a read position of its own, which closedir closes later;
    // folderFd stays open and may even be an O_PATH one.
    int fd = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    DIR* dir = fdopendir(fd);
    if (!dir) {
      close(fd);
      return nullptr;
    }
    ++scans_;
    Entry fresh;
    while (dirent* d = readdir(dir)) {
      std::string name = d->d_name;
      if (name == "." || name == "..") continue;
      fresh.byLowerName[LowerName(name)].insert(name);
    }
    closedir(dir);
    Stamp after;
    if (!StampOf(folderFd, key, after)) return nullptr;
    fresh.stamp = after;
    Entry& stored = entries_[key] = std::move(fresh);
    // Equal stamps on both sides of the scan mean the folder was seen to hold still; otherwise the
    // later stamp is what the next attempt compares with.
    if (after == before) return &stored;
    before = after;
  }
  return &entries_[key];
}

std::optional<std::string> FolderIndex::Find(int folderFd, const std::string& name) {
  struct stat st;
  // Links are not followed, so a dangling link still counts as a name that is there.
  if (fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return name;
  if (errno != ENOENT) return name;  // let the operation itself meet and report the failure
  return FindVariant(folderFd, name);
}

std::optional<std::string> FolderIndex::Pick(const Entry& entry, const std::string& name) {
  auto it = entry.byLowerName.find(LowerName(name));
  if (it == entry.byLowerName.end() || it->second.empty()) return std::nullopt;
  if (it->second.count(name)) return name;  // appeared as written since it was asked
  // The set is in byte order, capitals first: of "Shot.bmp" and "SHOT.BMP", asking for "shot.bmp"
  // gives "SHOT.BMP".
  return *it->second.begin();
}

std::optional<std::string> FolderIndex::FindVariant(int folderFd, const std::string& name) {
  Entry* entry = Current(folderFd);
  if (!entry) return std::nullopt;
  return Pick(*entry, name);
}

std::optional<std::string> FolderIndex::FindVariantAt(int baseFd, const std::string& path,
                                                      const std::string& name, bool& folderFound) {
  const char* folder = path.empty() ? "." : path.c_str();
  struct stat st;
  // Links are followed here, so a link to a folder counts as one. folderFound lets the caller tell
  // a missing folder from a missing name.
  folderFound = fstatat(baseFd, folder, &st, 0) == 0 && S_ISDIR(st.st_mode);
  if (!folderFound) return std::nullopt;
  Key key;
  Stamp stamp;
  StampFrom(st, key, stamp);
  auto it = entries_.find(key);
  if (it != entries_.end() && it->second.stamp == stamp) return Pick(it->second, name);
  int fd = openat(baseFd, folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  Entry* entry = Scan(fd, key, stamp);
  close(fd);
  return entry ? Pick(*entry, name) : std::nullopt;
}

bool FolderIndex::Before(int folderFd) {
  Key key;
  Stamp now;
  if (!StampOf(folderFd, key, now)) return false;
  auto it = entries_.find(key);
  return it != entries_.end() && it->second.stamp == now;
}

void FolderIndex::After(int folderFd, bool wasRight, const std::string& name, bool added) {
  Key key;
  Stamp now;
  if (!StampOf(folderFd, key, now)) return;
  auto it = entries_.find(key);
  if (it == entries_.end()) return;
  // The listing was outdated before the program's own change; a new stamp would hide what others
  // did, so it is dropped and the next question scans.
  if (!wasRight) {
    entries_.erase(it);
    return;
  }
  std::set<std::string>& variants = it->second.byLowerName[LowerName(name)];
  if (added) {
    variants.insert(name);
  } else {
    // This may leave an empty set, which Pick takes as no variant.
    variants.erase(name);
  }
  // The program's own change altered the folder's stamp; without taking it over, the next question
  // would scan again.
  it->second.stamp = now;
}

}  // namespace drospikr
