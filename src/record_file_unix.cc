#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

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
  int fd = Retrying(
      [&] { return ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600); });
  if (fd < 0) return false;
  for (size_t done = 0; done < text.size();) {
    ssize_t n = Retrying([&] { return write(fd, text.data() + done, text.size() - done); });
    if (n <= 0) {
      close(fd);
      unlink(fresh.c_str());
      return false;
    }
    done += static_cast<size_t>(n);
  }
  if (close(fd) != 0) return false;
  return rename(fresh.c_str(), path.c_str()) == 0;
}

namespace {
constexpr uint64_t kWindow = 64 * 1024;  // what is mapped of the file at a time
}  // namespace

Appender::~Appender() { Close(); }

void Appender::Close() {
  if (handle_ == -1) return;
  int fd = static_cast<int>(handle_);
  if (map_) munmap(map_, kWindow);
  map_ = nullptr;
  // The zero bytes past the last line go.
  int ignored = ftruncate(fd, static_cast<off_t>(end_));
  (void)ignored;
  close(fd);
  handle_ = -1;
}

bool Appender::Map(uint64_t at) {
  if (map_) munmap(map_, kWindow);
  map_ = nullptr;
  uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  mapAt_ = at / page * page;
  int fd = static_cast<int>(handle_);
  // Room given now, so that no write into the mapping can find the disk full later.
  if (int error = posix_fallocate(fd, static_cast<off_t>(mapAt_), static_cast<off_t>(kWindow))) {
    errno = error;
    return false;
  }
  void* map =
      mmap(nullptr, kWindow, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(mapAt_));
  if (map == MAP_FAILED) return false;
  map_ = static_cast<char*>(map);
  return true;
}

std::string Appender::Open(const std::string& path, uint64_t& size) {
  int fd = Retrying([&] { return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); });
  if (fd < 0) return path + ": " + std::strerror(errno);
  handle_ = fd;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    std::string why = path + ": " + std::strerror(errno);
    Close();
    return why;
  }
  // A run that was killed left zero bytes after its last line: the file ends before them.
  end_ = static_cast<uint64_t>(st.st_size);
  char tail[4096];
  while (end_ > 0) {
    uint64_t from = end_ > sizeof tail ? end_ - sizeof tail : 0;
    ssize_t n = pread(fd, tail, static_cast<size_t>(end_ - from), static_cast<off_t>(from));
    if (n <= 0) break;
    uint64_t last = static_cast<uint64_t>(n);
    while (last > 0 && tail[last - 1] == '\0') --last;
    end_ = from + last;
    if (last > 0) break;
  }
  size = end_;
  if (!Map(end_)) {
    std::string why = path + ": " + std::strerror(errno);
    Close();
    return why;
  }
  return "";
}

std::string Appender::Append(const std::string& line) {
  uint64_t length = line.size() + 1;
  if (length > kWindow / 2) return "a line too long";
  if (end_ + length > mapAt_ + kWindow && !Map(end_)) return std::strerror(errno);
  char* at = map_ + (end_ - mapAt_);
  std::memcpy(at, line.data(), line.size());
  at[line.size()] = '\n';
  end_ += length;
  return "";
}

}  // namespace drospikr::record_file
