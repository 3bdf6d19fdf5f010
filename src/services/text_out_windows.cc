#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "services/text_out.h"
#include "services/windows_text.h"

namespace drospikr {

namespace {

// Hands `text` to `write(from, count, &written)` until all of it went: empty, or why not.
template <typename Char, typename Write>
std::string WriteAll(const std::basic_string<Char>& text, Write write) {
  for (size_t done = 0; done < text.size();) {
    DWORD n = 0;
    if (!write(text.data() + done, static_cast<DWORD>(text.size() - done), &n)) {
      return SystemMessage(GetLastError());
    }
    if (n == 0) return "it took nothing";
    done += n;
  }
  return "";
}

}  // namespace

std::string WriteText(std::FILE* stream, std::string_view text) {
  if (std::fflush(stream) != 0) return std::strerror(errno);
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  if (handle == INVALID_HANDLE_VALUE) return SystemMessage(ERROR_INVALID_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) {
    // The console in its wide form: no code page stands between a name and the screen.
    return WriteAll(Widen(text), [handle](const wchar_t* from, DWORD count, DWORD* written) {
      return WriteConsoleW(handle, from, count, written, nullptr);
    });
  }
  // A file or a pipe: UTF-8, its lines ended as Windows' own text files end them.
  std::string lines;
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\n' && (at == 0 || text[at - 1] != '\r')) lines += '\r';
    lines += text[at];
  }
  return WriteAll(lines, [handle](const char* from, DWORD count, DWORD* written) {
    return WriteFile(handle, from, count, written, nullptr);
  });
}

}  // namespace drospikr
