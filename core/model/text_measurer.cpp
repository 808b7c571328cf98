/*
 * Estimates text width without a canvas by multiplying the text's UTF-16 length, a fixed advance
 * and the pixel size found in the font string. Ten units in "13px Arial" give 10 * 0.6 * 13 = 78.
 */
#include "core/model/text_measurer.h"

#include <charconv>

#include "core/support/utf.h"

namespace vg {
namespace {

constexpr double kFallbackFontSize = 12;

// The number in front of "px" in a CSS font shorthand ("bold 13px Arial" -> 13).
double fontPixelSize(std::string_view font) {
  for (std::size_t px = font.find("px"); px != std::string_view::npos; px = font.find("px", px + 2)) {
    std::size_t start = px;
    while (start > 0 && ((font[start - 1] >= '0' && font[start - 1] <= '9') || font[start - 1] == '.'))
      --start;
    if (start == px) continue;
    double size = 0;
    auto [end, ec] = std::from_chars(font.data() + start, font.data() + px, size);
    // The number must fill the whole run before "px": in "1.2.3px" parsing stops at the second
    // dot, so the search moves on to the next "px".
    if (ec == std::errc() && end == font.data() + px && size > 0) return size;
  }
  return kFallbackFontSize;
}

}  // namespace

double FixedAdvanceMeasurer::measureText(std::string_view text, std::string_view font) const {
  return static_cast<double>(utf::length16(text)) * kAdvance * fontPixelSize(font);
}

}  // namespace vg
