#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "record_file.h"
#include "services/retrying.h"

namespace drospikr::record_file {

std::string CanonicalPath(const std::string& folder) {
  char resolved[PATH_MAX];
  if (realpath(folder.c_str(), resolved)) return resolved;
  if (!folder.empty() && folder[0] == '/') return folder;
  char cwd[PATH_MAX];
  return getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + folder : folder;
}

std::string MakeFolders(const std::string& folder) {
  for (size_t at = 1; at <= folder.size(); ++at) {
    if (at < folder.size() && folder[at] != '/') continue;
    std::string part = folder.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      return part + ": " + std::strerror(errno);
    }
  }
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) return folder + ": " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return folder + ": " + std::strerror(ENOTDIR);
  return "";
}

bool ReadWhole(const std::string& path, std::string& text, std::string& error) {
  text.clear();
  error.clear();
  int fd = Retrying([&] { return open(path.c_str(), O_RDONLY | O_CLOEXEC); });
  if (fd < 0) {
    if (errno != ENOENT) error = path + ": " + std::strerror(errno);
    return false;
  }
  char buffer[16384];
  for (ssize_t n; (n = Retrying([&] { return read(fd, buffer, sizeof buffer); })) != 0;) {
    if (n < 0) {
      error = path + ": " + std::strerror(errno);
      close(fd);
      return false;
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

std::string ReadStart(const std::string& path, size_t bytes) {
  int fd = Retrying([&] { return open(path.c_str(), O_RDONLY | O_CLOEXEC); });
  if (fd < 0) return "";
  std::string text(bytes, '\0');
  ssize_t n = Retrying([&] { return read(fd, text.data(), bytes); });
  close(fd);
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return text;
}

bool Replace(const std::string& path, const std::string& text) {
  std::string fresh = path + ".new";
  Appender out;
  unlink(fresh.c_str());
  uint64_t size = 0;
  if (!out.Open(fresh, size).empty() ||
      !out.Append(text.empty() ? "" : text.substr(0, text.size() - 1)).empty()) {
    return false;
  }
  return rename(fresh.c_str(), path.c_str()) == 0;
}

Appender::~Appender() { Close(); }

void Appender::Close() {
  if (handle_ != -1) close(static_cast<int>(handle_));
  handle_ = -1;
}

std::string Appender::Open(const std::string& path, uint64_t& size) {
  int fd = Retrying(
      [&] { return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600); });
  if (fd < 0) return path + ": " + std::strerror(errno);
  handle_ = fd;
  struct stat st;
  size = fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  return "";
}

std::string Appender::Append(const std::string& line) {
  // The line and its end in one call, with no copy made to join them.
  static const char kEnd = '\n';
  iovec parts[2] = {{const_cast<char*>(line.data()), line.size()}, {const_cast<char*>(&kEnd), 1}};
  for (int first = 0; first < 2;) {
    ssize_t n = writev(static_cast<int>(handle_), parts + first, 2 - first);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n == 0 ? "it took nothing" : std::strerror(errno);
    for (size_t done = static_cast<size_t>(n); first < 2 && done > 0;) {
      size_t taken = std::min(done, parts[first].iov_len);
      parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + taken;
      parts[first].iov_len -= taken;
      done -= taken;
      if (parts[first].iov_len == 0) ++first;
    }
    while (first < 2 && parts[first].iov_len == 0) ++first;
  }
  return "";
}

}  // namespace drospikr::record_file
