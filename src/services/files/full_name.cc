/*
 * Turns a name as written into components, an absolute upper-case text, a joined path and a lookup
 * key, by string work alone. FormFullName is the general way and tells the error codes apart;
 * SplitPlainName does the common relative names in a single pass and answers false for the rest.
 * RespellPlainName patches an earlier split in place, so the strings it is given must still be
 * those of `before`. The three refuse the same characters and write into the caller's strings to
 * reuse their room.
 */
#include "services/files/full_name.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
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
    // The cast keeps the index in 0 to 255: where char is signed, a byte of 128 or more would
    // index below the table.
    for (char c : std::string_view("\"+,:;<=>[]|")) table[static_cast<unsigned char>(c)] = true;
  }
  constexpr bool operator()(char c) const { return table[static_cast<unsigned char>(c)]; }
};
constexpr Forbidden kForbidden;

// ASCII letters only, whatever the locale: names that differ in the case of an accented letter
// keep different keys.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// What each character is to SplitPlainName.
enum : uint8_t { kPlain, kSeparator, kDot, kWildcard, kRefused };
struct Classes {
  // kPlain is the enum's first value, 0, so the zeroed table starts with every character plain.
  uint8_t table[256] = {};
  constexpr Classes() {
    for (int c = 0; c < 256; ++c) {
      if (kForbidden(static_cast<char>(c))) table[c] = kRefused;
    }
    table[static_cast<unsigned char>('\\')] = table[static_cast<unsigned char>('/')] = kSeparator;
    table[static_cast<unsigned char>('.')] = kDot;
    table[static_cast<unsigned char>('*')] = table[static_cast<unsigned char>('?')] = kWildcard;
  }
};
constexpr Classes kClasses;

}  // namespace

int FormFullName(std::string_view name, const std::vector<std::string>& currentFolder,
                 bool currentKnown, FullName& out, bool formText) {
  char drive = kDrive;
  // Whatever stands before the colon counts as a drive, so "1:x" names another one. "c:" alone
  // leaves an empty, relative name: the current folder itself.
  if (name.size() >= 2 && name[1] == ':') {
    drive = Upper(name[0]);
    name.remove_prefix(2);
  }
  if (drive != kDrive) return kDeviceUnavailable;
  const bool relative = name.empty() || !IsSeparator(name[0]);
  // A forbidden character outranks the unknown folder: "a+b" gives kBadFileName here,
  // "shot001.bmp" kDeviceUnavailable.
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
  // The pass runs one index past the end, so that the end closes the last component as a separator
  // would. The bound is tested first because a string_view need not have a character there.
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
      // Only the count steps back; the string stays and the next component is written over it.
      // This can also take away components of the current folder.
      --used;
      continue;
    }
    if (part[0] == '.' || partDots > 1) return kBadFileName;
    put(part, length);
  }
  // Drops what a longer earlier name left behind. A return before this point can leave
  // `components` a mix of old and new.
  components.resize(used);
  if (!formText) return 0;

  // Three for "C:\", then each component with a separator, less the one the last does not need:
  // for TMP and X, 3 + 4 + 2 - 1 = 8, the length of "C:\TMP\X".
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

bool SplitPlainName(std::string_view name, char keyPrefix, std::vector<std::string>& parts,
                    std::string& path, std::string& key, bool& wildcard) {
  const char* text = name.data();
  const size_t size = name.size();
  if (size == 0 || IsSeparator(text[0])) return false;
  // The most that can be needed, since separators are only ever dropped: "pics\\001\" has 10
  // characters and its path "pics/001" 8. Both strings are cut to what was written at the end.
  path.resize(size);
  key.resize(size + 1);
  key[0] = keyPrefix;
  char* p = path.data();
  char* k = key.data() + 1;
  size_t used = 0;
  bool wild = false;
  for (size_t i = 0; i < size;) {
    // One component: its characters vetted up to the separator that ends it.
    const size_t start = i;
    size_t dots = 0;
    bool wildHere = false;
    for (; i < size; ++i) {
      uint8_t kind = kClasses.table[static_cast<unsigned char>(text[i])];
      if (kind == kPlain) continue;
      if (kind == kSeparator) break;
      if (kind == kDot) {
        ++dots;
      } else if (kind == kWildcard) {
        wildHere = true;
      } else {
        return false;
      }
    }
    const size_t length = i - start;
    ++i;
    if (length == 0) continue;
    // Also turns away "." and "..", which only FormFullName resolves.
    if (text[start] == '.' || dots > 1) return false;
    if (used > 0) *p++ = *k++ = '/';
    std::memcpy(p, text + start, length);
    for (size_t j = 0; j < length; ++j) k[j] = Upper(text[start + j]);
    p += length;
    k += length;
    // The components of the last name formed here are mostly those of this one.
    std::string_view part(text + start, length);
    if (used == parts.size()) {
      parts.emplace_back(part);
    } else if (std::string_view(parts[used]) != part) {
      parts[used].assign(part);
    }
    ++used;
    // Overwritten by each component that is not empty, so the last one decides, even with a
    // separator after it.
    wild = wildHere;
  }
  if (used == 0) return false;
  parts.resize(used);
  path.resize(static_cast<size_t>(p - path.data()));
  key.resize(static_cast<size_t>(k - key.data()));
  wildcard = wild;
  return true;
}

bool RespellPlainName(std::string_view before, std::string_view name,
                      std::vector<std::string>& parts, std::string& path, std::string& key) {
  const size_t size = name.size();
  // A split shortens a name only by dropping separators, so equal lengths mean that character i of
  // the name is character i of the path and i + 1 of the key.
  if (before.size() != size || path.size() != size || key.size() != size + 1) return false;
  // Where the two differ, eight characters at a time: a few digits, mostly.
  constexpr size_t kMostChanges = 16;
  size_t changed[kMostChanges];
  size_t changes = 0;
  for (size_t i = 0; i < size;) {
    if (i + 8 <= size) {
      uint64_t a, b;
      std::memcpy(&a, before.data() + i, 8);
      std::memcpy(&b, name.data() + i, 8);
      if (a == b) {
        i += 8;
        continue;
      }
    }
    // Goes character by character through the eight that differ, or the tail of fewer than eight.
    // Nothing is written until every difference has passed, so a refusal leaves the outputs whole.
    for (const size_t end = std::min(i + 8, size); i < end; ++i) {
      if (before[i] == name[i]) continue;
      if (changes == kMostChanges ||
          kClasses.table[static_cast<unsigned char>(before[i])] != kPlain ||
          kClasses.table[static_cast<unsigned char>(name[i])] != kPlain ||
          (i == 1 && name[i] == ':')) {
        return false;
      }
      changed[changes++] = i;
    }
  }
  // No separator was dropped, so the components follow one another, one separator apart.
  for (size_t c = 0; c < changes; ++c) {
    const size_t i = changed[c];
    // Finds the component that holds index i. In "pics\001\shot001.bmp" index 7 is past "pics", so
    // start becomes 5 and the character is parts[1][2], path[7] and key[8].
    size_t part = 0, start = 0;
    while (i >= start + parts[part].size()) start += parts[part++].size() + 1;
    parts[part][i - start] = path[i] = name[i];
    key[i + 1] = Upper(name[i]);
  }
  return true;
}

// Gives the same key as SplitPlainName for the same path: '0' and "pics/a.bmp" make "0PICS/A.BMP".
// `path` must not view `key`, which is resized first.
void FormKey(char prefix, std::string_view path, std::string& key) {
  key.resize(path.size() + 1);
  key[0] = prefix;
  for (size_t i = 0; i < path.size(); ++i) key[i + 1] = Upper(path[i]);
}

// `out` is cleared first, so it must not be one of `parts`. No parts give an empty path, the base
// itself.
void JoinPath(std::span<const std::string> parts, std::string& out) {
  out.clear();
  for (const std::string& part : parts) {
    if (!out.empty()) out += '/';
    out += part;
  }
}

}  // namespace drospikr
