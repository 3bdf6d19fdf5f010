/*
 * Flushes the stream's buffer, then writes straight to its descriptor until every byte is taken or
 * a write fails.
 */
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "services/text_out.h"

namespace drospikr {

std::string WriteText(std::FILE* stream, std::string_view text) {
  if (std::fflush(stream) != 0) return std::strerror(errno);
  int fd = fileno(stream);
  for (size_t done = 0; done < text.size();) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n > 0) {
      // A short write resumes where it stopped: 4 of 10 bytes taken leaves 6 from offset 4.
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return n == 0 ? "it took nothing" : std::strerror(errno);
    }
  }
  return "";
}

}  // namespace drospikr
