// FormFullName on any bytes: it never crashes, and every name it accepts comes out absolute,
// in upper case, without empty, "." or ".." components, and the same when formed again, also
// into a name formed before. SplitPlainName, where it takes the name, forms what
// FormFullName with no current folder and JoinPath do.
#include <cstddef>
#include <cstdint>
#include <string>

#include "require.h"
#include "services/files/full_name.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace drospikr;
  static const std::vector<std::string> kCurrent = {"home", "Player", "game"};
  // The first byte says whether the current folder is known; the rest is the name.
  bool known = size == 0 || (data[0] & 1);
  std::string name(reinterpret_cast<const char*>(data) + (size ? 1 : 0), size ? size - 1 : 0);
  static std::vector<std::string> parts;
  static std::string path, key;
  bool wildcard = false;
  if (SplitPlainName(name, '0', parts, path, key, wildcard)) {
    FullName plain;
    Require(FormFullName(name, {}, true, plain) == 0);
    Require(plain.components == parts);
    std::string joined;
    JoinPath(plain.components, joined);
    Require(joined == path && key.size() == path.size() + 1 && key[0] == '0');
    for (size_t i = 0; i < path.size(); ++i) {
      char c = path[i];
      Require(key[i + 1] == (c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c));
    }
    Require(wildcard == HasWildcardInLastComponent(plain));
  }
  FullName full;
  int code = FormFullName(name, kCurrent, known, full);
  Require(code == 0 || code == 64 || code == 68);
  // Formed over whatever the last input left, it comes out the same.
  static FullName reused;
  Require(FormFullName(name, kCurrent, known, reused) == code);
  if (code != 0) return 0;
  Require(reused.text == full.text && reused.components == full.components);

  Require(full.text.rfind("C:\\", 0) == 0);
  std::string rebuilt = "C:\\";
  for (size_t i = 0; i < full.components.size(); ++i) {
    const std::string& c = full.components[i];
    Require(!c.empty() && c != "." && c != "..");
    Require(c.find_first_of("\\/") == std::string::npos);
    if (i) rebuilt += '\\';
    for (char ch : c) rebuilt += ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32) : ch;
  }
  Require(full.text == rebuilt);
  for (char ch : full.text) Require(!(ch >= 'a' && ch <= 'z'));
  // A full name is its own full name.
  FullName again;
  Require(FormFullName(full.text, {}, false, again) == 0);
  Require(again.text == full.text);
  (void)HasWildcardInLastComponent(full);
  return 0;
}
