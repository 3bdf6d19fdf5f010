#include "services/files/full_name.h"

#include <cctype>
#include <cstring>

#include "services/error_codes.h"

namespace drospikr {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsForbidden(char c) {
  return static_cast<unsigned char>(c) < 32 || (c != '\0' && std::strchr("\"+,:;<=>[]|", c));
}

std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

}  // namespace

int FormFullName(std::string_view name, const std::vector<std::string>& currentFolder,
                 bool currentKnown, FullName& out) {
  char drive = kDrive;
  if (name.size() >= 2 && name[1] == ':') {
    drive = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    name.remove_prefix(2);
  }
  if (drive != kDrive) return kDeviceUnavailable;

  std::vector<std::string> components;
  if (name.empty() || !IsSeparator(name[0])) {
    if (!currentKnown) return kDeviceUnavailable;
    components = currentFolder;
  }
  for (char c : name) {
    if (IsForbidden(c)) return kBadFileName;
  }

  size_t start = 0;
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    std::string part(name.substr(start, end - start));
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (components.empty()) return kBadFileName;
      components.pop_back();
      continue;
    }
    size_t dots = 0;
    for (char c : part) dots += c == '.';
    if (part[0] == '.' || dots > 1) return kBadFileName;
    components.push_back(part);
  }

  out.components = components;
  out.text = std::string(1, drive) + ":\\";
  for (size_t i = 0; i < components.size(); ++i) {
    if (i) out.text += '\\';
    out.text += Upper(components[i]);
  }
  return 0;
}

bool HasWildcardInLastComponent(const FullName& name) {
  if (name.components.empty()) return false;
  return name.components.back().find_first_of("*?") != std::string::npos;
}

}  // namespace drospikr
