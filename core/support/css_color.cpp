#include "core/support/css_color.h"

#include <cstddef>

namespace vg {
namespace {

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (lower(text[i]) != prefix[i]) return false;
  return true;
}

// The inside of rgb(...) or hsl(...): one to four plain numbers, each with an optional % or deg unit,
// separated by commas, blanks or one slash.
bool isNumberList(std::string_view s) {
  std::size_t i = 0, numbers = 0;
  auto skipSeparators = [&] {
    while (i < s.size() && (s[i] == ' ' || s[i] == ',' || s[i] == '/')) ++i;
  };
  skipSeparators();
  while (i < s.size()) {
    if (s[i] == '+' || s[i] == '-') ++i;
    std::size_t digits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
      ++i;
      while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && s[i] == '%') {
      ++i;
    } else if (s.substr(i, 3) == "deg") {
      i += 3;
    }
    if (++numbers > 4) return false;
    if (i < s.size() && s[i] != ' ' && s[i] != ',' && s[i] != '/') return false;
    skipSeparators();
  }
  return numbers >= 1;
}

}  // namespace

bool isDrawableColor(std::string_view c) {
  if (c.empty() || c.size() > 64) return false;
  if (c[0] == '#') {
    const std::size_t digits = c.size() - 1;
    if (digits != 3 && digits != 4 && digits != 6 && digits != 8) return false;
    for (std::size_t i = 1; i < c.size(); ++i)
      if (!isHex(c[i])) return false;
    return true;
  }
  for (std::string_view fn : {"rgba(", "rgb(", "hsla(", "hsl("}) {
    if (!startsWithNoCase(c, fn)) continue;
    if (c.back() != ')') return false;
    return isNumberList(c.substr(fn.size(), c.size() - fn.size() - 1));
  }
  for (char ch : c)
    if (!isLetter(ch)) return false;
  return true;
}

}  // namespace vg
