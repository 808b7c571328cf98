#include "host/utf8_strict.h"

namespace vg {
namespace {

// Decodes one code point at `pos`; returns false on an invalid sequence.
bool next(std::string_view s, size_t& pos, char32_t& out) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) {
    out = b0;
    ++pos;
    return true;
  }
  size_t extra;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1, min = 0x80, out = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, min = 0x800, out = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, min = 0x10000, out = b0 & 0x07;
  } else {
    return false;
  }
  for (size_t i = 1; i <= extra; ++i) {
    if (pos + i >= s.size()) return false;
    const unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return false;
    out = (out << 6) | (b & 0x3F);
  }
  if (out < min || out > 0x10FFFF || (out >= 0xD800 && out <= 0xDFFF)) return false;
  pos += extra + 1;
  return true;
}

}  // namespace

bool isStrictUtf8(std::string_view bytes) {
  size_t pos = 0;
  char32_t cp;
  while (pos < bytes.size()) {
    if (!next(bytes, pos, cp)) return false;
  }
  return true;
}

std::optional<std::u32string> decodeStrictUtf8(std::string_view bytes) {
  std::u32string out;
  size_t pos = 0;
  char32_t cp;
  while (pos < bytes.size()) {
    if (!next(bytes, pos, cp)) return std::nullopt;
    out.push_back(cp);
  }
  return out;
}

}  // namespace vg
