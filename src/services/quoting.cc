#include "services/quoting.h"

#include <cstdint>
#include <cstdio>

namespace drospikr {

namespace {

// The length of the valid UTF-8 sequence of a printable character at the start of `s`; 0 for
// a control character, an invalid byte or a sequence cut short.
size_t PrintableLength(std::string_view s) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  uint8_t b = byte(0);
  if (b < 0x20 || b == 0x7f) return 0;
  if (b < 0x80) return 1;
  size_t length = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc2 ? 2 : 0;
  if (length == 0 || b > 0xf4 || s.size() < length) return 0;
  uint32_t code = b & (0x7f >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3f);
  }
  // Overlong forms, surrogates, beyond Unicode, and the C1 controls.
  static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kLeast[length] || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff) return 0;
  if (code >= 0x80 && code <= 0x9f) return 0;
  return length;
}

// A shell gives these a meaning anywhere in a word.
bool IsShellSpecial(char c) {
  switch (c) {
    case ' ':
    case '!':
    case '"':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case ';':
    case '<':
    case '=':
    case '>':
    case '?':
    case '[':
    case '\\':
    case '^':
    case '`':
    case '|':
    case '\t':
      return true;
    default:
      return false;
  }
}

std::string Escaped(uint8_t b) {
  switch (b) {
    case '\a':
      return "\\a";
    case '\b':
      return "\\b";
    case '\f':
      return "\\f";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    case '\v':
      return "\\v";
    default: {
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", b);
      return octal;
    }
  }
}

}  // namespace

std::string ShellQuoted(std::string_view name, char separator) {
  // Most names are plain: letters, digits and a few marks that mean nothing to a shell.
  bool plain = !name.empty() && name[0] != '#' && name[0] != '~';
  for (char c : name) {
    bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '.' || c == '_' || c == '-' || c == '/' || c == ':' || c == '+' || c == ',' ||
                c == '%' || c == '@' || c == separator;
    if (!safe) {
      plain = false;
      break;
    }
  }
  if (plain) return std::string(name);
  bool quote = name.empty(), unprintable = false, singleQuote = false, doubleSpecial = false;
  for (size_t i = 0; i < name.size();) {
    size_t n = PrintableLength(name.substr(i));
    if (n == 0) {
      unprintable = true;
      ++i;
      continue;
    }
    char c = name[i];
    if (n == 1) {
      if (IsShellSpecial(c) && c != separator) quote = true;
      // Special only where a word begins, or alone.
      if ((c == '#' || c == '~') && i == 0) quote = true;
      if ((c == '{' || c == '}') && name.size() == 1) quote = true;
      if (c == '\'') singleQuote = true;
      if (c == '"' || c == '$' || c == '`' || (c == '\\' && c != separator) || c == '!') {
        doubleSpecial = true;
      }
    }
    i += n;
  }
  if (!quote && !unprintable) return std::string(name);
  if (!unprintable && singleQuote && !doubleSpecial) return "\"" + std::string(name) + "\"";
  // Printable runs in single quotes, the rest in $'...'; a quote closes, is escaped, reopens.
  std::string out;
  bool inEscape = false;
  out += '\'';
  for (size_t i = 0; i < name.size();) {
    size_t n = PrintableLength(name.substr(i));
    if (n == 0) {
      if (!inEscape) out += "'$'";
      inEscape = true;
      out += Escaped(static_cast<uint8_t>(name[i]));
      ++i;
      continue;
    }
    if (inEscape) out += "''";
    inEscape = false;
    if (name[i] == '\'') {
      out += "'\\''";
    } else {
      out.append(name.substr(i, n));
    }
    i += n;
  }
  out += '\'';
  return out;
}

}  // namespace drospikr
