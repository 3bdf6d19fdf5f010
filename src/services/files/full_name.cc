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
  const bool relative = name.empty() || !IsSeparator(name[0]);
  if (relative && !currentKnown) {
    for (char c : name) {
      if (kForbidden(c)) return kBadFileName;
    }
    return kDeviceUnavailable;
  }

  // The components are written over those of the last name formed into `out`, which keeps
  // their room: forming a name then allocates nothing.
  std::vector<std::string>& components = out.components;
  size_t used = 0;
  auto put = [&](const char* part, size_t length) {
    if (used < components.size()) {
      components[used].assign(part, length);
    } else {
      components.emplace_back(part, length);
    }
    ++used;
  };
  if (relative) {
    for (const std::string& c : currentFolder) put(c.data(), c.size());
  }
  // One pass: each character vetted, each component taken at the separator that ends it.
  const char* text = name.data();
  size_t start = 0, dots = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && !IsSeparator(text[i])) {
      if (kForbidden(text[i])) return kBadFileName;
      dots += text[i] == '.';
      continue;
    }
    const char* part = text + start;
    size_t length = i - start;
    start = i + 1;
    size_t partDots = dots;
    dots = 0;
    if (length == 0 || (length == 1 && part[0] == '.')) continue;
    if (length == 2 && part[0] == '.' && part[1] == '.') {
      if (used == 0) return kBadFileName;
      --used;
      continue;
    }
    if (part[0] == '.' || partDots > 1) return kBadFileName;
    put(part, length);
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
