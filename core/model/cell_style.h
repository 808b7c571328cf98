// Cell styles: one entry of the workbook's style table, its borders, the named styles offered to the user
// and the JSON form that files and style identity use. Two styles are the same style exactly when their
// JSON texts are equal: the same members with the same values in the same order, colours in their own
// letter case. So a style remembers the order its members were given in, and the JSON writer, the reader
// and the comparison all follow that order. Plain data; the functions are pure.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/support/json.h"

namespace vg {

// The members of a style, in declaration order. A style's own order is the order its members were given.
enum class StyleMember : uint8_t {
  bold,
  italic,
  underline,
  strikethrough,
  fontFamily,
  fontSize,
  textColor,
  bgColor,
  align,
  valign,
  wrap,
  indent,
  textRotation,
  shrinkToFit,
  numberFormat,
  borderTop,
  borderRight,
  borderBottom,
  borderLeft,
};
inline constexpr std::size_t kStyleMemberCount = 19;

// The member's name in JSON, and back (none for a name that is not a style member).
std::string_view styleMemberName(StyleMember member);
std::optional<StyleMember> styleMemberNamed(std::string_view name);

// A border keeps its member order the same way (files may name them in any order); borders built in code
// take `width`, `color`, `style`.
struct BorderSpec {
  std::optional<double> width;       // px; the program's own styles use 1 and 2 (thick)
  std::optional<std::string> color;  // "#rrggbb"
  std::optional<std::string> style;  // "solid", "dashed" or "dotted"

  // Member order read from a file: indexes 0 width, 1 color, 2 style. Members missing from it follow in
  // declaration order.
  std::array<uint8_t, 3> order{};
  uint8_t orderSize = 0;

  // Equal JSON texts: present members, in order, with equal values.
  friend bool operator==(const BorderSpec& a, const BorderSpec& b);
};

// Every member is optional; an absent member means the plain default.
//
// Member order: `order` lists members in the order they were first given, through set() or the JSON
// reader. A listed member without a value was given "no value": it keeps its place, so giving it a value
// again puts it back there, but it is not part of the style (nor of its text). Members that code assigns
// directly, without set(), are not listed; they follow the listed ones in declaration order.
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

  std::array<StyleMember, kStyleMemberCount> order{};
  uint8_t orderSize = 0;

  // Gives member M a value, or no value (std::nullopt): a new member goes after the others, a known one
  // keeps its place.
  template <StyleMember M, class V>
  CellStyle& set(V&& value);
  // Lists `member` in the order when it is not listed yet (its value is left as it is).
  void give(StyleMember member);
  bool listed(StyleMember member) const;
  // The members present, in JSON order.
  std::vector<StyleMember> members() const;
  // Lists the members that were assigned directly, after the listed ones in declaration order, so that
  // members given later go after them.
  void settleOrder();

  // Equal JSON texts: present members, in the same order, with equal values.
  friend bool operator==(const CellStyle& a, const CellStyle& b);
};

namespace detail {
// The members in declaration order, as member pointers.
inline constexpr auto kStyleMemberPointers = std::make_tuple(
    &CellStyle::bold, &CellStyle::italic, &CellStyle::underline, &CellStyle::strikethrough,
    &CellStyle::fontFamily, &CellStyle::fontSize, &CellStyle::textColor, &CellStyle::bgColor,
    &CellStyle::align, &CellStyle::valign, &CellStyle::wrap, &CellStyle::indent, &CellStyle::textRotation,
    &CellStyle::shrinkToFit, &CellStyle::numberFormat, &CellStyle::borderTop, &CellStyle::borderRight,
    &CellStyle::borderBottom, &CellStyle::borderLeft);
static_assert(std::tuple_size_v<decltype(kStyleMemberPointers)> == kStyleMemberCount);
}  // namespace detail

template <StyleMember M, class V>
CellStyle& CellStyle::set(V&& value) {
  give(M);
  this->*std::get<static_cast<std::size_t>(M)>(detail::kStyleMemberPointers) = std::forward<V>(value);
  return *this;
}

// `changes` laid over `old` (none for a cell without a style): the old members first, in their order;
// each member the changes give replaces the old value in place or, when new, follows in the changes'
// order. A member the changes give with no value keeps its place but drops out of the style.
CellStyle mergeStyle(const std::optional<CellStyle>& old, const CellStyle& changes);

// Font size used by computations when a style names none.
inline constexpr double defaultComputedFontSize = 12;

// The JSON object of a style: present members in the style's order.
Json styleToJson(const CellStyle& style);
Json borderToJson(const BorderSpec& border);
// Reads a style object, recording its member order. A style member whose value is null or of the wrong
// type is read as given with no value (so a changes record can remove a member with null); unknown
// members are dropped; anything that is not an object reads as the empty style.
CellStyle styleFromJson(const Json& json);
BorderSpec borderFromJson(const Json& json);
// The compact JSON text of a style: the identity the style table is deduplicated by.
std::string styleKey(const CellStyle& style);

struct NamedCellStyle {
  std::string name;
  CellStyle style;
  bool builtIn = false;
};

// The 29 built-in named styles in menu order, each marked built-in, members in the order they are applied.
const std::vector<NamedCellStyle>& builtInCellStyles();

}  // namespace vg
