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
// $'\n' or $'\033'. What it returns, pasted into a shell, is the name again.
std::string ShellQuoted(std::string_view name);

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_QUOTING_H_
