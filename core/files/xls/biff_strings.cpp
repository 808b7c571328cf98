/*
 * Turns the strings of a record into UTF-8, whether they are stored one or two bytes to a
 * character. The public reads take the count and flags, then hand over to Cursor::characters,
 * which follows the text across CONTINUE boundaries and passes wide units to appendUtf16. The
 * shared string table is read by repeating this, so each string must be consumed to its last byte
 * for the next to start in the right place.
 */
#include "core/files/xls/biff_strings.h"

#include <algorithm>

#include "core/support/utf.h"

namespace vg::biff {
namespace {

constexpr uint8_t kHighByte = 0x01;
constexpr uint8_t kExtended = 0x04;
constexpr uint8_t kRich = 0x08;

}  // namespace

// A high surrogate is held in pendingHigh until its partner arrives, even across a CONTINUE; 0
// means none is held. A half without its partner becomes U+FFFD.
void appendUtf16(std::string& out, uint32_t unit, uint32_t& pendingHigh) {
  if (unit >= 0xD800 && unit < 0xDC00) {
    if (pendingHigh) utf::appendCodePoint(out, 0xFFFD);
    pendingHigh = unit;
    return;
  }
  if (unit >= 0xDC00 && unit < 0xE000) {
    if (pendingHigh) {
      // D83D then DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      utf::appendCodePoint(out, 0x10000 + ((pendingHigh - 0xD800) << 10) + (unit - 0xDC00));
      pendingHigh = 0;
    } else {
      utf::appendCodePoint(out, 0xFFFD);
    }
    return;
  }
  if (pendingHigh) {
    utf::appendCodePoint(out, 0xFFFD);
    pendingHigh = 0;
  }
  utf::appendCodePoint(out, unit);
}

void Cursor::characters(std::size_t cch, bool wide, std::string& out) {
  uint32_t pendingHigh = 0;
  const std::vector<uint32_t>* bounds = record_.boundaries;
  while (cch > 0) {
    // Characters run up to the next CONTINUE, which starts with the width of the ones after it.
    std::size_t stop = data_.size();
    if (bounds && !bounds->empty()) {
      auto it = std::lower_bound(bounds->begin(), bounds->end(), static_cast<uint32_t>(pos_));
      // Reached only while characters remain. A string that ends exactly on a boundary leaves the
      // next byte alone, since it belongs to whatever follows.
      if (it != bounds->end() && *it == pos_) {
        wide = (u8() & kHighByte) != 0;
        ++it;
      }
      if (it != bounds->end()) stop = *it;
    }
    const std::size_t width = wide ? 2 : 1;
    // With 10 wide characters to read and 6 bytes before the boundary, 3 are taken here and 7
    // after the new width byte. Zero means not even one whole character is left, and without the
    // check below the loop would never end.
    std::size_t fit = (stop - pos_) / width;
    if (fit == 0) corrupt(record_.type, "string longer than its record");
    fit = std::min(fit, cch);
    const auto* p = reinterpret_cast<const unsigned char*>(data_.data() + pos_);
    if (wide) {
      for (std::size_t i = 0; i < fit; ++i) appendUtf16(out, p[2 * i] | (p[2 * i + 1] << 8), pendingHigh);
    } else {
      for (std::size_t i = 0; i < fit; ++i) {
        const unsigned char c = p[i];
        if (c < 0x80) {
          out += static_cast<char>(c);
        } else {
          // The byte is a code point from 0x80 to 0xFF, so two UTF-8 bytes suffice: E9 becomes C3
          // A9.
          out += static_cast<char>(0xC0 | (c >> 6));
          out += static_cast<char>(0x80 | (c & 0x3F));
        }
      }
    }
    pos_ += fit * width;
    cch -= fit;
  }
  if (pendingHigh) appendUtf16(out, 0xFFFD, pendingHigh);
}

// Appends to `out` without clearing it. The run count and extra size stand before the characters
// but their data comes after, so both are kept and skipped last.
void Cursor::unicodeString(std::string& out) {
  const std::size_t cch = u16();
  const uint8_t flags = u8();
  std::size_t runs = 0, ext = 0;
  if (flags & kRich) runs = u16();
  if (flags & kExtended) ext = u32();
  characters(cch, flags & kHighByte, out);
  skip(runs * 4);
  skip(ext);
}

std::string Cursor::unicodeString() {
  std::string out;
  unicodeString(out);
  return out;
}

std::string Cursor::shortUnicodeString() {
  const std::size_t cch = u8();
  return unicodeStringNoCch(cch);
}

std::string Cursor::unicodeStringNoCch(std::size_t cch) {
  const uint8_t flags = u8();
  std::string out;
  characters(cch, flags & kHighByte, out);
  return out;
}

std::vector<std::string> readSharedStrings(const Record& sst) {
  Cursor c(sst);
  c.u32();  // references in the workbook
  const uint32_t unique = c.u32();
  std::vector<std::string> out;
  // A string takes at least three bytes, two of count and one of flags, so a huge announced count
  // cannot reserve more than the data could hold.
  out.reserve(std::min<std::size_t>(unique, c.left() / 3));
  // May stop early when the data runs out, so the result can be shorter than announced and an
  // index into it needs checking.
  for (uint32_t i = 0; i < unique && c.left() > 0; ++i) {
    out.emplace_back();
    c.unicodeString(out.back());
  }
  return out;
}

}  // namespace vg::biff
