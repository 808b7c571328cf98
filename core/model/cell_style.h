// Cell styles: one entry of the workbook's style table, its borders, the named styles offered to the user
// and the JSON form that files and style identity use. Two styles are the same style exactly when their
// JSON texts are equal, so colours keep their letter case and members are written in one fixed order
// (the order of the struct below). Plain data; the functions are pure.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/support/json.h"

namespace vg {

struct BorderSpec {
  std::optional<double> width;       // px; the program's own styles use 1 and 2 (thick)
  std::optional<std::string> color;  // "#rrggbb"
  std::optional<std::string> style;  // "solid", "dashed" or "dotted"

  friend bool operator==(const BorderSpec&, const BorderSpec&) = default;
};

// Every member is optional; an absent member means the plain default.
struct CellStyle {
  std::optional<bool> bold;
  std::optional<bool> italic;
  std::optional<bool> underline;
  std::optional<bool> strikethrough;
  std::optional<std::string> fontFamily;
  std::optional<double> fontSize;  // px
  std::optional<std::string> textColor;
  std::optional<std::string> bgColor;
  std::optional<std::string> align;   // "left", "center", "right"
  std::optional<std::string> valign;  // "top", "middle", "bottom"
  std::optional<bool> wrap;
  std::optional<double> indent;        // steps of 8 px, 0 to 15
  std::optional<double> textRotation;  // degrees; 0 is stored as absent
  std::optional<bool> shrinkToFit;
  std::optional<std::string> numberFormat;  // "" and "General" are General, "@" is Text
  std::optional<BorderSpec> borderTop;
  std::optional<BorderSpec> borderRight;
  std::optional<BorderSpec> borderBottom;
  std::optional<BorderSpec> borderLeft;

  friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

// Font size used by computations when a style names none.
inline constexpr double defaultComputedFontSize = 12;

// The JSON object of a style, members in struct order, absent members left out.
Json styleToJson(const CellStyle& style);
Json borderToJson(const BorderSpec& border);
// Reads a style object. Members of the wrong type and unknown members are dropped; anything that is not an
// object reads as the empty style.
CellStyle styleFromJson(const Json& json);
BorderSpec borderFromJson(const Json& json);
// The compact JSON text of a style: the identity the style table is deduplicated by.
std::string styleKey(const CellStyle& style);

struct NamedCellStyle {
  std::string name;
  CellStyle style;
  bool builtIn = false;
};

// The 29 built-in named styles in menu order, each marked built-in.
const std::vector<NamedCellStyle>& builtInCellStyles();

}  // namespace vg
