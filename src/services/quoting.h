// Names shown outside the 80x25 screen (on standard output and standard error), made safe to
// print: a name comes from outside (a folder operand, an entry of the game folder), and bytes
// of it must never reach a terminal as its own commands, split one line into two, or go out as
// invalid text.
#ifndef DROSPIKR_SERVICES_QUOTING_H_
#define DROSPIKR_SERVICES_QUOTING_H_

#include <string>
#include <string_view>

namespace drospikr {

// `name` as GNU ls --quoting-style=shell-escape shows it in a UTF-8 locale: as it is when
// nothing in it means anything to a shell; else in single quotes (double quotes when a single
// quote is all there is), with control characters and bytes that are no valid UTF-8 written as
// $'\n' or $'\033'. What it returns, pasted into a shell, is the name again. `separator`: the
// host's separator of folders in a path, which needs no quoting where it is "\\" (Windows).
std::string ShellQuoted(std::string_view name, char separator = '/');

// The host's separator of folders in the paths it shows.
#if defined(_WIN32)
inline constexpr char kHostSeparator = '\\';
#else
inline constexpr char kHostSeparator = '/';
#endif

// A name of the host's shown safely: ShellQuoted with the host's separator.
inline std::string ShownName(std::string_view name) { return ShellQuoted(name, kHostSeparator); }

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_QUOTING_H_
