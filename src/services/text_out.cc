/*
 * Builds each message or line as one string, then passes it to WriteText in one call.
 */
#include "services/text_out.h"

#include <cstdarg>

namespace drospikr {

void SayTo(std::FILE* stream, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  va_list again;
  // The measuring pass uses up the first list, so the writing pass needs its own.
  va_copy(again, arguments);
  int n = std::vsnprintf(nullptr, 0, format, arguments);
  va_end(arguments);
  if (n > 0) {
    // Room for vsnprintf's terminator: "abc" measures 3 and takes 4, then pop_back drops the zero.
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    text.pop_back();
    WriteText(stream, text);
  }
  va_end(again);
}

bool LineOut::WriteLine(std::string_view text) {
  if (failed_) return false;
  std::string line(text);
  line += '\n';
  error_ = WriteText(to_, line);
  failed_ = !error_.empty();
  return !failed_;
}

}  // namespace drospikr
