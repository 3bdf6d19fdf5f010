#include "services/files/full_name.h"

#include <cctype>
#include <cstring>

#include "services/error_codes.h"

namespace drospikr {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Characters below 32, the double quotation mark and +,:;<=>[]| may not stand in a name.
struct Forbidden {
  bool table[256] = {};
  constexpr Forbidden() {
    for (int c = 0; c < 32; ++c) table[c] = true;
    for (char c : std::string_view("\"+,:;<=>[]|")) table[static_cast<unsigned char>(c)] = true;
  }
  bool operator()(char c) const { return table[static_cast<unsigned char>(c)]; }
};
constexpr Forbidden kForbidden;

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

int FormFullName(std::string_view name, const std::vector<std::string>& currentFolder,
                 bool currentKnown, FullName& out, bool formText) {
  char drive = kDrive;
  if (name.size() >= 2 && name[1] == ':') {
    drive = Upper(name[0]);
    name.remove_prefix(2);
  }
  if (drive != kDrive) return kDeviceUnavailable;
  for (char c : name) {
    if (kForbidden(c)) return kBadFileName;
  }

  // The components are written over those of the last name formed into `out`, which keeps
  // their room: forming a name then allocates nothing.
  std::vector<std::string>& components = out.components;
  size_t used = 0;
  auto put = [&](std::string_view part) {
    if (used < components.size()) {
      components[used].assign(part);
    } else {
      components.emplace_back(part);
    }
    ++used;
  };
  if (name.empty() || !IsSeparator(name[0])) {
    if (!currentKnown) return kDeviceUnavailable;
    for (const std::string& c : currentFolder) put(c);
  }
  for (size_t start = 0; start <= name.size();) {
    size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    std::string_view part = name.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (used == 0) return kBadFileName;
      --used;
      continue;
    }
    size_t dots = 0;
    for (char c : part) dots += c == '.';
    if (part[0] == '.' || dots > 1) return kBadFileName;
    put(part);
  }
  components.resize(used);
  if (!formText) return 0;

  size_t length = 3;
  for (const std::string& c : components) length += c.size() + 1;
  out.text.resize(length - (components.empty() ? 0 : 1));
  char* at = out.text.data();
  *at++ = drive;
  *at++ = ':';
  *at++ = '\\';
  for (size_t i = 0; i < components.size(); ++i) {
    if (i) *at++ = '\\';
    for (char c : components[i]) *at++ = Upper(c);
  }
  return 0;
}

bool HasWildcardInLastComponent(const FullName& name) {
  if (name.components.empty()) return false;
  for (char c : name.components.back()) {
    if (c == '*' || c == '?') return true;
  }
  return false;
}

void JoinPath(std::span<const std::string> parts, std::string& out) {
  out.clear();
  for (const std::string& part : parts) {
    if (!out.empty()) out += '/';
    out += part;
  }
}

}  // namespace drospikr
