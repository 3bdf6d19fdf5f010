// Text between the program and the Windows calls (Windows builds only): UTF-8 and the wide
// characters of the calls, and the system's message for an error.
#ifndef DROSPIKR_SERVICES_WINDOWS_TEXT_H_
#define DROSPIKR_SERVICES_WINDOWS_TEXT_H_

#include <string>
#include <string_view>

namespace drospikr {

std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);
// What the system says of a GetLastError code, on one line, without its closing full stop.
std::string SystemMessage(unsigned long error);

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_WINDOWS_TEXT_H_
