/*
 * Decodes the raw text to code points, trims white space at both ends, folds ASCII capitals and
 * compares what is left with four accepted words; absent, malformed or other text gives false.
 */
#include "host/api_switch.h"

#include <string>

#include "core/support/utf.h"

namespace vg {
namespace {

// Every code point with the Unicode White_Space property.
bool isWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

bool isApiSwitchOn(std::optional<std::string_view> raw) {
  if (!raw) return false;
  if (!utf::isValid(*raw)) return false;
  std::u32string text;
  // decodeNext moves pos on itself, hence the loop's empty step; text that failed isValid never
  // gets here.
  for (size_t pos = 0; pos < raw->size();) text.push_back(utf::decodeNext(*raw, pos));
  size_t begin = 0, end = text.size();
  while (begin < end && isWhiteSpace(text[begin])) ++begin;
  while (end > begin && isWhiteSpace(text[end - 1])) --end;
  std::u32string value = text.substr(begin, end - begin);
  for (auto& c : value) {
    if (c >= U'A' && c <= U'Z') c += U'a' - U'A';
  }
  return value == U"1" || value == U"on" || value == U"yes" || value == U"true";
}

}  // namespace vg
