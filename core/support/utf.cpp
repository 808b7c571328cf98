#include "core/support/utf.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/stringpiece.h>

#include <cstdint>
#include <cstring>

namespace vg::utf {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Number of leading bytes that are ASCII. Checks eight bytes at a time: most cell texts are ASCII and
// this keeps every function here a plain byte loop for them.
size_t asciiPrefix(std::string_view s) {
  size_t i = 0;
  const size_t n = s.size();
  while (i + 8 <= n) {
    uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    if (word & 0x8080808080808080ULL) break;
    i += 8;
  }
  while (i < n && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

bool isTrail(unsigned char b) { return (b & 0xC0) == 0x80; }

// Decodes the non-ASCII sequence starting at s[pos]. Ill-formed input gives U+FFFD for each maximal
// subpart (the practice Unicode recommends and TextDecoder follows), so a truncated sequence costs
// one replacement character, not one per byte. Returns the code point and sets `len` (>= 1).
char32_t decodeMulti(std::string_view s, size_t pos, size_t& len) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + pos;
  const size_t avail = s.size() - pos;
  const unsigned char b0 = p[0];
  len = 1;
  if (b0 < 0xC2 || b0 > 0xF4) return kReplacement;  // trail byte, overlong 2-byte lead, or > U+10FFFF
  if (b0 < 0xE0) {
    if (avail < 2 || !isTrail(p[1])) return kReplacement;
    len = 2;
    return (char32_t(b0 & 0x1F) << 6) | (p[1] & 0x3F);
  }
  // The second byte's valid range depends on the lead (no overlongs, no surrogates, no > U+10FFFF).
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 == 0xE0) lo = 0xA0;
  if (b0 == 0xED) hi = 0x9F;
  if (b0 == 0xF0) lo = 0x90;
  if (b0 == 0xF4) hi = 0x8F;
  if (avail < 2 || p[1] < lo || p[1] > hi) return kReplacement;
  if (b0 < 0xF0) {
    if (avail < 3 || !isTrail(p[2])) {
      len = 2;
      return kReplacement;
    }
    len = 3;
    return (char32_t(b0 & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
  }
  if (avail < 3 || !isTrail(p[2])) {
    len = 2;
    return kReplacement;
  }
  if (avail < 4 || !isTrail(p[3])) {
    len = 3;
    return kReplacement;
  }
  len = 4;
  return (char32_t(b0 & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6) |
         (p[3] & 0x3F);
}

void appendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

// Copies UTF-16 units [from, to) of the text as UTF-8. A surrogate pair cut by either end leaves a
// lone half, which becomes U+FFFD (what converting such a JavaScript string to UTF-8 gives).
std::string sliceUnits(std::string_view s, size_t from, size_t to) {
  std::string out;
  if (from >= to) return out;
  const size_t ascii = asciiPrefix(s);
  if (to <= ascii) return std::string(s.substr(from, to - from));
  if (from < ascii) out.append(s.substr(from, ascii - from));
  size_t units = ascii;
  size_t pos = ascii;
  while (pos < s.size() && units < to) {
    const size_t start = pos;
    const char32_t cp = decodeNext(s, pos);
    const size_t width = cp >= 0x10000 ? 2 : 1;
    const size_t end = units + width;
    if (end > from) {
      if (units >= from && end <= to) {
        if (cp == kReplacement) {
          appendCodePoint(out, cp);
        } else {
          out.append(s.substr(start, pos - start));
        }
      } else {
        appendCodePoint(out, kReplacement);  // one half of a pair
      }
    }
    units = end;
  }
  return out;
}

template <bool kUpper>
std::string mapCase(std::string_view s) {
  const size_t ascii = asciiPrefix(s);
  if (ascii == s.size()) {
    std::string out(s);
    for (char& c : out) {
      if (kUpper ? (c >= 'a' && c <= 'z') : (c >= 'A' && c <= 'Z')) c ^= 0x20;
    }
    return out;
  }
  // ICU's UTF-8 case mapping passes ill-formed bytes through; read them as U+FFFD first.
  std::string cleaned;
  if (!isValid(s)) {
    cleaned = toUtf8(toUtf16(s));
    s = cleaned;
  }
  std::string out;
  out.reserve(s.size() + 8);
  icu::StringByteSink<std::string> sink(&out);
  UErrorCode status = U_ZERO_ERROR;
  // The root locale ("") gives the language-independent full mapping: "ß" -> "SS", final sigma.
  if (kUpper) {
    icu::CaseMap::utf8ToUpper("", 0, icu::StringPiece(s.data(), static_cast<int32_t>(s.size())), sink,
                              nullptr, status);
  } else {
    icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(s.data(), static_cast<int32_t>(s.size())), sink,
                              nullptr, status);
  }
  if (U_FAILURE(status)) return std::string(s);
  return out;
}

}  // namespace

std::u16string toUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  const size_t ascii = asciiPrefix(utf8);
  out.resize(ascii);
  for (size_t i = 0; i < ascii; ++i) out[i] = static_cast<char16_t>(utf8[i]);
  size_t pos = ascii;
  while (pos < utf8.size()) {
    const auto b = static_cast<unsigned char>(utf8[pos]);
    if (b < 0x80) {
      out.push_back(b);
      ++pos;
    } else {
      appendUtf16(out, decodeNext(utf8, pos));
    }
  }
  return out;
}

std::string toUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  const size_t n = utf16.size();
  for (size_t i = 0; i < n; ++i) {
    const char16_t u = utf16[i];
    if (u < 0x80) {
      out.push_back(static_cast<char>(u));
      continue;
    }
    char32_t cp = u;
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      cp = kReplacement;
    }
    appendCodePoint(out, cp);
  }
  return out;
}

size_t length16(std::string_view utf8) {
  size_t pos = asciiPrefix(utf8);
  size_t units = pos;
  while (pos < utf8.size()) {
    const auto b = static_cast<unsigned char>(utf8[pos]);
    if (b < 0x80) {
      ++pos;
      ++units;
    } else {
      units += decodeNext(utf8, pos) >= 0x10000 ? 2 : 1;
    }
  }
  return units;
}

std::string slice16(std::string_view utf8, long long start, long long end) {
  size_t from, to;
  if (start >= 0 && end >= 0) {
    // Non-negative bounds need no length: sliceUnits stops at the end of the text.
    from = static_cast<size_t>(start);
    to = static_cast<size_t>(end);
  } else {
    const auto len = static_cast<long long>(length16(utf8));
    auto clamp = [len](long long v) { return v < 0 ? std::max(0LL, len + v) : std::min(v, len); };
    from = static_cast<size_t>(clamp(start));
    to = static_cast<size_t>(clamp(end));
  }
  return sliceUnits(utf8, from, to);
}

std::string left16(std::string_view utf8, size_t count) { return sliceUnits(utf8, 0, count); }

std::string toUpper(std::string_view utf8) { return mapCase<true>(utf8); }
std::string toLower(std::string_view utf8) { return mapCase<false>(utf8); }

bool isValid(std::string_view bytes) {
  size_t pos = asciiPrefix(bytes);
  while (pos < bytes.size()) {
    if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
      ++pos;
      continue;
    }
    size_t len;
    if (decodeMulti(bytes, pos, len) == kReplacement) {
      // U+FFFD itself is valid (EF BF BD); anything else that decoded to it was not.
      if (len != 3 || bytes.compare(pos, 3, "\xEF\xBF\xBD") != 0) return false;
    }
    pos += len;
  }
  return true;
}

char32_t decodeNext(std::string_view utf8, size_t& pos) {
  if (pos >= utf8.size()) return kReplacement;
  const auto b = static_cast<unsigned char>(utf8[pos]);
  if (b < 0x80) {
    ++pos;
    return b;
  }
  size_t len;
  const char32_t cp = decodeMulti(utf8, pos, len);
  pos += len;
  return cp;
}

void appendCodePoint(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace vg::utf
