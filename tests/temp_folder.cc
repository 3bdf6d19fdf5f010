/*
 * Keeps a real folder on disk for the life of an object, fills it on request and reads it back.
 * Both constructors leave the folder's path in path_, to which the other methods join their
 * relative names, and the destructor removes the whole tree. Files and folders get their missing
 * parents made first, while a socket needs its parent to be there already.
 */
#include "temp_folder.h"

#include <stdlib.h>
#if !defined(_WIN32)
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace drospikr {

TempFolder::TempFolder() {
#if defined(_WIN32)
  // No mkdtemp: a random name, made with a call that fails when the name is taken.
  std::random_device random;
  // create_directory returns false for a name already taken, so path_ stays empty and another name
  // is tried, 100 at most.
  for (int attempt = 0; path_.empty(); ++attempt) {
    if (attempt == 100) throw std::runtime_error("no temporary folder could be made");
    fs::path p = fs::temp_directory_path() / ("drospikr-test-" + std::to_string(random()));
    if (fs::create_directory(p)) path_ = p.generic_string();
  }
#else
  std::string pattern = (fs::temp_directory_path() / "drospikr-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  path_ = pattern;
#endif
}

TempFolder::TempFolder(const std::string& path) : path_(path) {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
  fs::create_directories(path_);
}

TempFolder::~TempFolder() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

bool TempFolder::Socket(const std::string& relative) const {
#if defined(_WIN32)
  (void)relative;
  return false;
#else
  std::string where = (fs::path(path_) / relative).string();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path that just fills sun_path is refused too, as strcpy also writes the terminating zero.
  if (where.size() >= sizeof address.sun_path) return false;
  std::strcpy(address.sun_path, where.c_str());
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  if (sock < 0) return false;
  bool bound = bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(sock);  // the name stays
  return bound;
#endif
}

void TempFolder::File(const std::string& relative, const std::string& content) const {
  fs::path p = fs::path(path_) / relative;
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

void TempFolder::Folder(const std::string& relative) const {
  fs::create_directories(fs::path(path_) / relative);
}

// A file that can't be opened reads as "", the same as an empty one.
std::string TempFolder::Read(const std::string& relative) const {
  std::ifstream in(fs::path(path_) / relative, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool TempFolder::Exists(const std::string& relative) const {
  // symlink_status doesn't follow links, so a dangling link counts as existing.
  return fs::exists(fs::symlink_status(fs::path(path_) / relative));
}

std::vector<std::string> TempFolder::Tree() const {
  std::vector<std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(path_)) {
    std::string relative = entry.path().lexically_relative(path_).generic_string();
    // Links are tested first because is_directory follows them: a link to a folder would otherwise
    // be listed as a folder.
    if (entry.is_symlink()) {
      relative += " -> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      relative += "/";
    }
    tree.push_back(relative);
  }
  // The iterator's order is unspecified; sorting makes listings comparable.
  std::sort(tree.begin(), tree.end());
  return tree;
}

std::string ShotName(int number) {
  char name[16];
  // Three digits are a minimum: 7 gives "shot007.bmp", 1000 gives "shot1000.bmp".
  std::snprintf(name, sizeof name, "shot%03d.bmp", number);
  return name;
}

std::string PicsFolder(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "pics/%03d", number);
  return name;
}

}  // namespace drospikr
