#include "services/files/windows_root.h"

namespace drospikr {

std::wstring SplitRoot(std::wstring_view full, std::wstring_view& rest) {
  auto take = [&](size_t n) {
    std::wstring_view root = full.substr(0, n);
    rest = full.substr(n);
    return std::wstring(root);
  };
  // The extended and device prefixes come off before a share is looked for: "\\?\C:" is a
  // drive, though it starts with two backslashes as a share does.
  size_t share = 0;
  if (full.starts_with(L"\\\\?\\UNC\\")) {
    share = 8;
  } else if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) {
    full.remove_prefix(4);
  } else if (full.starts_with(L"\\\\")) {
    share = 2;
  }
  if (share > 0) {
    // \\server\share: the share is part of the root.
    size_t server = full.find_first_of(L"\\/", share);
    size_t end =
        server == std::wstring_view::npos ? server : full.find_first_of(L"\\/", server + 1);
    if (end == std::wstring_view::npos) end = full.size();
    return L"\\\\?\\UNC\\" + take(end).substr(share);
  }
  return L"\\\\?\\" + take(2);  // "X:"
}

}  // namespace drospikr
