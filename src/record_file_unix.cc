#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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
  struct stat st;
  // Made by an earlier run, mostly: one look instead of a mkdir of each part.
  if (stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return "";
  for (size_t at = 1; at <= folder.size(); ++at) {
    if (at < folder.size() && folder[at] != '/') continue;
    std::string part = folder.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      return part + ": " + std::strerror(errno);
    }
  }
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

namespace {

// A run's first lines are written one call each: for the few lines of most runs, making room
// costs more than it saves. Then room is made, a little first, then some 900 lines at a time.
constexpr int kWrittenFirst = 16;
constexpr size_t kFirstRoomBytes = 16 * 1024, kRoomBytes = 64 * 1024;

size_t PageBytes() {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

// The size of the file open at `fd`, `size` bytes long, without the blank lines at its end
// beyond the first: the room an appender left (killed, or past another's line).
uint64_t WithoutRoom(int fd, uint64_t size) {
  char block[4096];
  for (uint64_t at = size; at > 0;) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(at, sizeof block));
    if (pread(fd, block, n, static_cast<off_t>(at - n)) != static_cast<ssize_t>(n)) return size;
    at -= n;
    for (size_t i = n; i > 0; --i) {
      if (block[i - 1] != '\n') return std::min(size, at + i + 1);  // its line's end kept
    }
    if (size - at > 16 * kRoomBytes) return size;  // no room of ours is that long
  }
  return 0;
}

// Writes `bytes` blank lines at `at`, the end of the file open at `fd`. False when not all
// could be written.
bool AppendBlank(int fd, uint64_t at, size_t bytes) {
  static const std::string kBlank(kRoomBytes, '\n');
  while (bytes > 0) {
    ssize_t n = Retrying([&] {
      return pwrite(fd, kBlank.data(), std::min(bytes, kBlank.size()), static_cast<off_t>(at));
    });
    if (n <= 0) return false;
    bytes -= static_cast<size_t>(n);
    at += static_cast<uint64_t>(n);
  }
  return true;
}

// The size of the file open at `fd`, or -1.
int64_t SizeOf(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

}  // namespace

Appender::~Appender() { Close(); }

void Appender::Unmap() {
  if (room_) munmap(room_, roomBytes_);
  room_ = nullptr;
}

void Appender::Close() {
  if (handle_ == -1) return;
  int fd = static_cast<int>(handle_);
  Unmap();
  // The room left goes, unless another appender's lines came after it.
  if (held_ && fileEnd_ > end_ && SizeOf(fd) == static_cast<int64_t>(fileEnd_)) {
    Retrying([&] { return ftruncate(fd, static_cast<off_t>(end_)); });
  }
  close(fd);
  handle_ = -1;
  held_ = alone_ = false;
  roomBytes_ = 0;
  lines_ = 0;
}

std::string Appender::Open(const std::string& path, uint64_t& size) {
  Close();
  int fd =
      Retrying([&] { return ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600); });
  bool mappable = fd >= 0;
  if (fd < 0 && errno == EACCES) {
    // One this user may write but not read takes its lines one write each.
    fd = Retrying(
        [&] { return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600); });
  }
  if (fd < 0) return path + ": " + std::strerror(errno);
  handle_ = fd;
  held_ = flock(fd, LOCK_EX | LOCK_NB) == 0;
  alone_ = mappable && held_;
  int64_t bytes = SizeOf(fd);
  size = bytes > 0 ? static_cast<uint64_t>(bytes) : 0;
  if (held_ && size >= 2) {
    uint64_t kept = WithoutRoom(fd, size);
    if (kept < size && Retrying([&] { return ftruncate(fd, static_cast<off_t>(kept)); }) == 0) {
      size = kept;
    }
  }
  end_ = fileEnd_ = size;
  return "";
}

bool Appender::MakeRoom(size_t bytes) {
  int fd = static_cast<int>(handle_);
  Unmap();
  // Only while the file ends where this appender left it: another's line after its room
  // leaves the rest to one write a line.
  if (SizeOf(fd) != static_cast<int64_t>(fileEnd_)) {
    alone_ = false;
    return false;
  }
  size_t page = PageBytes();
  uint64_t at = end_ - end_ % page;
  uint64_t wanted = end_ + std::max(bytes, roomBytes_ == 0 ? kFirstRoomBytes : kRoomBytes);
  uint64_t roomEnd = (wanted + page - 1) / page * page;
  // Written as blank lines first: the disk's blocks are taken now (a full disk says so here,
  // not as a fault in the middle of a line), and what a kill leaves is plain text.
  bool made =
      roomEnd <= fileEnd_ || AppendBlank(fd, fileEnd_, static_cast<size_t>(roomEnd - fileEnd_));
  if (made) made = SizeOf(fd) == static_cast<int64_t>(std::max(roomEnd, fileEnd_));
  void* mapped = MAP_FAILED;
  if (made) {
    mapped = mmap(nullptr, static_cast<size_t>(roomEnd - at), PROT_READ | PROT_WRITE, MAP_SHARED,
                  fd, static_cast<off_t>(at));
  }
  if (mapped == MAP_FAILED) {
    Retrying([&] { return ftruncate(fd, static_cast<off_t>(end_)); });
    fileEnd_ = end_;
    alone_ = false;
    return false;
  }
  room_ = static_cast<char*>(mapped);
  roomAt_ = at;
  roomBytes_ = static_cast<size_t>(roomEnd - at);
  fileEnd_ = std::max(roomEnd, fileEnd_);
  return true;
}

std::string Appender::Append(const std::string& line) {
  size_t n = line.size() + 1;
  if (alone_ && ++lines_ > kWrittenFirst &&
      ((room_ && end_ + n <= roomAt_ + roomBytes_) || MakeRoom(n))) {
    // The room is blank lines: the line's end is there already. All but its first byte go in
    // first, then that byte: a kill in between leaves a fragment that names no step (its
    // first letter missing), never a step cut short.
    char* at = room_ + (end_ - roomAt_);
    if (n > 1) {
      std::memcpy(at + 1, line.data() + 1, n - 2);
      std::atomic_signal_fence(std::memory_order_seq_cst);
      at[0] = line[0];
    }
    end_ += n;
    return "";
  }
  // The line and its end in one call, with no copy made to join them.
  int fd = static_cast<int>(handle_);
  static const char kEnd = '\n';
  iovec parts[2] = {{const_cast<char*>(line.data()), line.size()}, {const_cast<char*>(&kEnd), 1}};
  size_t written = 0;
  for (int first = 0; first < 2;) {
    ssize_t n = writev(fd, parts + first, 2 - first);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::string why = n == 0 ? "it took nothing" : std::strerror(errno);
      // Held alone, the file's end is this appender's: a line that a full disk cut short is
      // taken back, unless another appender's came after it.
      if (held_ && written > 0 && SizeOf(fd) == static_cast<int64_t>(end_ + written)) {
        Retrying([&] { return ftruncate(fd, static_cast<off_t>(end_)); });
      }
      return why;
    }
    written += static_cast<size_t>(n);
    for (size_t done = static_cast<size_t>(n); first < 2 && done > 0;) {
      size_t taken = std::min(done, parts[first].iov_len);
      parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + taken;
      parts[first].iov_len -= taken;
      done -= taken;
      if (parts[first].iov_len == 0) ++first;
    }
    while (first < 2 && parts[first].iov_len == 0) ++first;
  }
  if (end_ == fileEnd_) end_ = fileEnd_ = end_ + n;  // no room of its own left behind
  return "";
}

}  // namespace drospikr::record_file
