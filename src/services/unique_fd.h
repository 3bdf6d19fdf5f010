// A file descriptor with one owner: closed when the owner goes, never by hand.
//
// Move-only. Close() closes early and reports what close said; on Linux the descriptor is gone
// even when that is an error, so the owner is empty afterwards in every case.
#ifndef DROSPIKR_SERVICES_UNIQUE_FD_H_
#define DROSPIKR_SERVICES_UNIQUE_FD_H_

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace drospikr {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  explicit operator bool() const { return valid(); }

  // Closes what it holds and takes `fd` instead.
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Gives the descriptor up to the caller, who then owns it.
  int release() { return std::exchange(fd_, -1); }
  // 0, or the errno of a failed close (EINTR counts as closed).
  int Close() {
    int fd = std::exchange(fd_, -1);
    if (fd < 0 || ::close(fd) == 0 || errno == EINTR) return 0;
    return errno;
  }

 private:
  int fd_ = -1;
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_UNIQUE_FD_H_
