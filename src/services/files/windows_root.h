// Where a full Windows path's root ends: plain string work, built and tested on every host.
#ifndef DROSPIKR_SERVICES_FILES_WINDOWS_ROOT_H_
#define DROSPIKR_SERVICES_FILES_WINDOWS_ROOT_H_

#include <string>
#include <string_view>

namespace drospikr {

// Splits a full path (as GetFullPathNameW gives it) into its root, in the extended-length
// form every later call goes by, and what lies below it (`rest`). Drives: "C:\games" gives
// "\\?\C:" and "\games"; the extended and device forms of a drive ("\\?\C:\games",
// "\\.\C:\games") give the same. Shares: "\\server\share\games" and
// "\\?\UNC\server\share\games" give "\\?\UNC\server\share" and "\games".
std::wstring SplitRoot(std::wstring_view full, std::wstring_view& rest);

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_FILES_WINDOWS_ROOT_H_
