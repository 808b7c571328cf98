#include "core/files/style_mapping.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace vg {
namespace {

constexpr std::array<std::pair<int, std::string_view>, 19> kBuiltIn{{
    {1, "0"},
    {2, "0.00"},
    {3, "#,##0"},
    {4, "#,##0.00"},
    {9, "0%"},
    {10, "0.00%"},
    {11, "0.00E+00"},
    {14, "mm/dd/yy"},
    {15, "d-mmm-yy"},
    {16, "d-mmm"},
    {17, "mmm-yy"},
    {18, "h:mm AM/PM"},
    {19, "h:mm:ss AM/PM"},
    {20, "h:mm"},
    {21, "h:mm:ss"},
    {22, "m/d/yy h:mm"},
    {37, "#,##0 ;(#,##0)"},
    {38, "#,##0 ;[Red](#,##0)"},
    {49, "@"},
}};

// The remaining ids the file format itself defines.
constexpr std::array<std::pair<int, std::string_view>, 8> kStandardExtra{{
    {12, "# ?/?"},
    {13, "# ?\?/?\?"},
    {39, "#,##0.00;(#,##0.00)"},
    {40, "#,##0.00;[Red](#,##0.00)"},
    {45, "mm:ss"},
    {46, "[h]:mm:ss"},
    {47, "mmss.0"},
    {48, "##0.0E+0"},
}};

std::string hashColor(std::string_view rgb) {
  return "#" + std::string(rgb.size() > 6 ? rgb.substr(rgb.size() - 6) : rgb);
}

BorderSpec borderFromSide(const RawBorderSide& side) {
  BorderSpec b;
  b.width = side.style == "thick" ? 2 : 1;
  b.color = side.color ? hashColor(*side.color) : std::string("#000000");
  b.style = side.style == "dashed" || side.style == "dotted" ? side.style : std::string("solid");
  return b;
}

std::optional<RawBorderSide> sideFromBorder(const std::optional<BorderSpec>& b) {
  if (!b) return std::nullopt;
  RawBorderSide side;
  const std::string style = b->style.value_or("solid");
  if (style == "dashed" || style == "dotted") {
    side.style = style;
  } else {
    // Solid lines are named by their weight.
    side.style = b->width.value_or(1) >= 2 ? "thick" : "thin";
  }
  if (b->color) side.color = xlsxColor(*b->color);
  return side;
}

}  // namespace

std::optional<std::string_view> builtInNumberFormats(int id) {
  for (const auto& [key, code] : kBuiltIn) {
    if (key == id) return code;
  }
  return std::nullopt;
}

std::optional<std::string_view> standardNumberFormatCode(int id) {
  if (auto code = builtInNumberFormats(id)) return code;
  for (const auto& [key, code] : kStandardExtra) {
    if (key == id) return code;
  }
  return std::nullopt;
}

std::optional<CellStyle> cellStyleFromXlsx(const RawStyle& raw, bool exact) {
  CellStyle s;
  if (raw.font) {
    const RawFont& f = *raw.font;
    if (f.bold) s.set<StyleMember::bold>(true);
    if (f.italic) s.set<StyleMember::italic>(true);
    if (f.underline) s.set<StyleMember::underline>(true);
    if (f.strike) s.set<StyleMember::strikethrough>(true);
    if (f.sz) s.set<StyleMember::fontSize>(*f.sz);
    if (f.name) s.set<StyleMember::fontFamily>(*f.name);
    if (f.color) s.set<StyleMember::textColor>(hashColor(*f.color));
  }
  if (raw.fill && raw.fill->fgColor) {
    const std::string& rgb = *raw.fill->fgColor;
    // A reader that reports fills it did not find in the file uses these two as placeholders.
    const bool placeholder = !exact && !raw.fill->patternType && (rgb == "FFFFFF00" || rgb == "FF000000");
    if (!placeholder) s.set<StyleMember::bgColor>(hashColor(rgb));
  }
  if (raw.alignment) {
    const RawAlignment& a = *raw.alignment;
    if (a.horizontal && (*a.horizontal == "center" || *a.horizontal == "right" || *a.horizontal == "left")) {
      s.set<StyleMember::align>(*a.horizontal);
    }
    if (a.vertical) {
      if (*a.vertical == "top" || *a.vertical == "bottom") s.set<StyleMember::valign>(*a.vertical);
      if (*a.vertical == "center") s.set<StyleMember::valign>(std::string("middle"));
    }
    if (a.wrapText) s.set<StyleMember::wrap>(true);
  }
  if (raw.border) {
    if (raw.border->top) s.set<StyleMember::borderTop>(borderFromSide(*raw.border->top));
    if (raw.border->right) s.set<StyleMember::borderRight>(borderFromSide(*raw.border->right));
    if (raw.border->bottom) s.set<StyleMember::borderBottom>(borderFromSide(*raw.border->bottom));
    if (raw.border->left) s.set<StyleMember::borderLeft>(borderFromSide(*raw.border->left));
  }
  if (raw.numFmt) {
    s.set<StyleMember::numberFormat>(*raw.numFmt);
  } else if (raw.numFmtId && *raw.numFmtId > 0) {
    if (auto code = builtInNumberFormats(*raw.numFmtId)) s.set<StyleMember::numberFormat>(std::string(*code));
  }
  if (s.orderSize == 0) return std::nullopt;
  return s;
}

std::optional<std::string> xlsxColor(std::string_view color) {
  if (!color.empty() && color.front() == '#') color.remove_prefix(1);
  // Anything but hexadecimal digits (a theme variable) is left to the reader's automatic colour.
  if (color.empty() || color.size() > 8 ||
      !std::all_of(color.begin(), color.end(), [](unsigned char c) { return std::isxdigit(c); })) {
    return std::nullopt;
  }
  std::string out(color);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
  if (out.size() < 6) out.insert(0, 6 - out.size(), '0');
  return out;
}

RawStyle cellStyleToXlsx(const CellStyle& style) {
  RawStyle raw;
  RawFont font;
  font.bold = style.bold.value_or(false);
  font.italic = style.italic.value_or(false);
  font.underline = style.underline.value_or(false);
  font.strike = style.strikethrough.value_or(false);
  font.sz = style.fontSize;
  font.name = style.fontFamily;
  if (style.textColor) font.color = xlsxColor(*style.textColor);
  if (font.any()) raw.font = std::move(font);
  if (style.bgColor) {
    if (auto rgb = xlsxColor(*style.bgColor)) raw.fill = RawFill{std::string("solid"), std::move(rgb)};
  }
  RawAlignment align;
  align.horizontal = style.align;
  if (style.valign) align.vertical = *style.valign == "middle" ? std::string("center") : *style.valign;
  align.wrapText = style.wrap.value_or(false);
  if (align.horizontal || align.vertical || align.wrapText) raw.alignment = std::move(align);
  RawBorder border;
  border.top = sideFromBorder(style.borderTop);
  border.right = sideFromBorder(style.borderRight);
  border.bottom = sideFromBorder(style.borderBottom);
  border.left = sideFromBorder(style.borderLeft);
  if (border.any()) raw.border = std::move(border);
  if (style.numberFormat && !style.numberFormat->empty() && *style.numberFormat != "General") {
    raw.numFmt = style.numberFormat;
  }
  return raw;
}

}  // namespace vg
