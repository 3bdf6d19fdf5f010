#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "services/text_out.h"
#include "services/windows_text.h"

namespace drospikr {

std::string WriteText(std::FILE* stream, std::string_view text) {
  if (std::fflush(stream) != 0) return std::strerror(errno);
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  if (handle == INVALID_HANDLE_VALUE) return SystemMessage(ERROR_INVALID_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) {
    // The console in its wide form: no code page stands between a name and the screen.
    std::wstring wide = Widen(text);
    for (size_t done = 0; done < wide.size();) {
      DWORD n = 0;
      if (!WriteConsoleW(handle, wide.data() + done, static_cast<DWORD>(wide.size() - done), &n,
                         nullptr)) {
        return SystemMessage(GetLastError());
      }
      if (n == 0) return "it took nothing";
      done += n;
    }
    return "";
  }
  // A file or a pipe: UTF-8, its lines ended as Windows' own text files end them.
  std::string lines;
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\n' && (at == 0 || text[at - 1] != '\r')) lines += '\r';
    lines += text[at];
  }
  for (size_t done = 0; done < lines.size();) {
    DWORD n = 0;
    if (!WriteFile(handle, lines.data() + done, static_cast<DWORD>(lines.size() - done), &n,
                   nullptr)) {
      return SystemMessage(GetLastError());
    }
    if (n == 0) return "it took nothing";
    done += n;
  }
  return "";
}

}  // namespace drospikr
