// Text for standard output and standard error, in UTF-8, written whole through interruptions.
// On Windows a stream that is a console gets wide characters, so that every name shows as it
// is whatever the console's code page; a file or a pipe gets the UTF-8 itself, on every host.
#ifndef DROSPIKR_SERVICES_TEXT_OUT_H_
#define DROSPIKR_SERVICES_TEXT_OUT_H_

#include <cstdio>
#include <string>
#include <string_view>

namespace drospikr {

// Writes `text` to `stream` (what it buffered goes first): empty when all of it went, else
// why not ("it took nothing" for a write that took no byte).
std::string WriteText(std::FILE* stream, std::string_view text);

// printf's format, written by WriteText: for standard error, which has nowhere to say that it
// failed.
void SayTo(std::FILE* stream, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// The lines a run writes to one stream, and what became of it: each line and its end written
// whole, so that a step that was made is never left out because a signal came while the reader
// was slow.
class LineOut {
 public:
  explicit LineOut(std::FILE* to) : to_(to) {}
  // False, once and for good, when the stream took nothing or failed.
  bool WriteLine(std::string_view text);
  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }

 private:
  std::FILE* to_;
  bool failed_ = false;
  std::string error_;
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_TEXT_OUT_H_
