// Measures the width of a line of text in a CSS font, for column auto-fit. The page measures with its
// canvas while it is attached; without a page (start-up, automation only, tests) the fallback gives every
// character the same advance at the font's size, so widths are deterministic. Core thread only.
#pragma once

#include <string_view>

namespace vg {

class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  // Width in CSS pixels of `text` drawn in `font` (a CSS font shorthand such as "13px sans-serif").
  virtual double measureText(std::string_view text, std::string_view font) const = 0;
};

// Every UTF-16 unit of the text advances by kAdvance times the font's pixel size (12 px when the font
// names none). Wide enough for digits and most Latin letters in common sans-serif faces.
class FixedAdvanceMeasurer : public TextMeasurer {
 public:
  static constexpr double kAdvance = 0.6;
  double measureText(std::string_view text, std::string_view font) const override;
};

}  // namespace vg
