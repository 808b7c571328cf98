/*
 * Collects the font, number format, cell format and palette records of a workbook and turns them
 * into the program's own styles. The record methods only store what they read, keeping colours as
 * palette indexes and fonts and formats as numbers. StyleTables::styles resolves those references,
 * so it must run after all these records have been read; the order in which they came then does
 * not matter.
 */
#include "core/files/xls/biff_styles.h"

#include <array>

#include "core/files/style_mapping.h"

namespace vg::biff {
namespace {

// Colours 0 to 63 before the workbook's PALETTE changes 8 to 63.
constexpr std::array<uint32_t, 64> kDefaultPalette{
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,  // 0-7
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,  // 8-15
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,  // 16-23
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,  // 24-31
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,  // 32-39
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,  // 40-47
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,  // 48-55
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,  // 56-63
};
// The system's window text and window background colours.
constexpr uint32_t kSystemText = 64;
constexpr uint32_t kSystemBackground = 65;
// A PALETTE record's first colour is index 8, so its entry i stands for index i + 8, up to 63.
constexpr std::size_t kPaletteFirst = 8;
constexpr std::size_t kPaletteSize = 56;

// The position is the line number in the file, so the order is fixed. The empty name at 0 means no
// line; numbers 14 and 15 also fit the four-bit field but have no name and are treated the same.
constexpr std::array<std::string_view, 14> kLineNames{"",
                                                      "thin",
                                                      "medium",
                                                      "dashed",
                                                      "dotted",
                                                      "thick",
                                                      "double",
                                                      "hair",
                                                      "mediumDashed",
                                                      "dashDot",
                                                      "mediumDashDot",
                                                      "dashDotDot",
                                                      "mediumDashDotDot",
                                                      "slantDashDot"};

// Indexed by the six-bit pattern number of a cell format. Position 0 is empty for no fill, and
// numbers above 18 are read as no fill too.
constexpr std::array<std::string_view, 19> kPatternNames{"",
                                                         "solid",
                                                         "mediumGray",
                                                         "darkGray",
                                                         "lightGray",
                                                         "darkHorizontal",
                                                         "darkVertical",
                                                         "darkDown",
                                                         "darkUp",
                                                         "darkGrid",
                                                         "darkTrellis",
                                                         "lightHorizontal",
                                                         "lightVertical",
                                                         "lightDown",
                                                         "lightUp",
                                                         "lightGrid",
                                                         "lightTrellis",
                                                         "gray125",
                                                         "gray0625"};

// Eight names cover every value of the three-bit horizontal field. The vertical field is as wide
// but has only five names, so 5 to 7 stay unnamed.
constexpr std::array<std::string_view, 8> kHorizontal{
    "general", "left", "center", "right", "fill", "justify", "centerContinuous", "distributed"};
constexpr std::array<std::string_view, 5> kVertical{"top", "center", "bottom", "justify", "distributed"};
constexpr uint8_t kDefaultHorizontal = 0;
// Position 2 of kVertical, "bottom", is the default; 0 is "top" and has to be written out as a
// real setting.
constexpr uint8_t kDefaultVertical = 2;

constexpr uint16_t kBoldWeight = 700;
// Font 4 does not exist: the file skips that index.
constexpr uint16_t kMissingFont = 4;

// Gives FF and then six digits of red, green and blue: 0xFF9900 becomes FFFF9900.
std::string hexColor(uint32_t rgb) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "FF";
  for (int shift = 20; shift >= 0; shift -= 4) out += kHex[(rgb >> shift) & 0xF];
  return out;
}

}  // namespace

std::string_view borderLineName(uint8_t line) { return line < kLineNames.size() ? kLineNames[line] : ""; }
std::string_view fillPatternName(uint8_t pattern) {
  return pattern < kPatternNames.size() ? kPatternNames[pattern] : "";
}

// Fonts are kept in file order because cell formats refer to them by number. The colour stays an
// index in icv, as the palette may still change.
void StyleTables::font(const Record& record) {
  if (fonts_.size() >= kMaxForeignStyles) corrupt(record.type, "too many fonts");
  Cursor c(record);
  Font f;
  const uint16_t height = c.u16();
  const uint16_t flags = c.u16();
  f.icv = c.u16();
  const uint16_t weight = c.u16();
  c.u16();  // super- or subscript
  const uint8_t underline = c.u8();
  c.skip(3);  // family, character set, reserved
  f.raw.name = c.shortUnicodeString();
  // The height is in twentieths of a point: 220 is 11 points.
  f.raw.sz = height / 20.0;
  // The file stores a weight instead of a bold flag, so anything from 700 up counts as bold.
  f.raw.bold = weight >= kBoldWeight;
  f.raw.italic = flags & 0x02;
  f.raw.strike = flags & 0x08;
  f.raw.underline = underline != 0;
  fonts_.push_back(std::move(f));
}

// A later record with the same id replaces the earlier one.
void StyleTables::format(const Record& record) {
  Cursor c(record);
  const uint16_t id = c.u16();
  formats_[id] = c.unicodeString();
}

// Unpacks one cell format. Its place in xfs_ is the number by which cells refer to it, so none may
// be dropped or reordered.
void StyleTables::xf(const Record& record) {
  if (xfs_.size() >= kMaxForeignStyles) corrupt(record.type, "too many cell formats");
  Cursor c(record);
  Xf x;
  x.font = c.u16();
  x.format = c.u16();
  c.u16();  // protection, style flag, parent
  const uint8_t align = c.u8();
  // For 0x2A the horizontal value is 2, center, the wrap bit is set and the vertical value is 2,
  // bottom.
  x.horizontal = align & 0x07;
  x.wrap = align & 0x08;
  x.vertical = (align >> 4) & 0x07;
  c.skip(3);  // rotation, indent, used-attribute flags
  const uint32_t lines = c.u32();
  x.left = lines & 0x0F;
  x.right = (lines >> 4) & 0x0F;
  x.top = (lines >> 8) & 0x0F;
  x.bottom = (lines >> 12) & 0x0F;
  x.leftColor = (lines >> 16) & 0x7F;
  x.rightColor = (lines >> 23) & 0x7F;
  const uint32_t more = c.u32();
  x.topColor = more & 0x7F;
  x.bottomColor = (more >> 7) & 0x7F;
  // The pattern is in the top six bits, so 0x04000000 is pattern 1, solid. The bits between it and
  // the bottom colour are not used.
  x.pattern = (more >> 26) & 0x3F;
  const uint16_t fill = c.u16();
  x.patternColor = fill & 0x7F;
  xfs_.push_back(x);
}

void StyleTables::palette(const Record& record) {
  Cursor c(record);
  const std::size_t count = std::min<std::size_t>(c.u16(), kPaletteSize);
  // A new palette replaces the former one entirely. If it holds fewer than 56 colours, the
  // remaining indexes fall back to the defaults in color().
  palette_.clear();
  for (std::size_t i = 0; i < count && c.left() >= 4; ++i) {
    const uint32_t r = c.u8(), g = c.u8(), b = c.u8();
    c.u8();
    palette_.push_back((r << 16) | (g << 8) | b);
  }
}

// Looks in the workbook's palette first, then in the defaults, then at the two system colours.
// Other indexes, such as 0x7FFF in a font, give no colour at all rather than a guess.
std::optional<std::string> StyleTables::color(uint32_t icv) const {
  // The lower limit is tested first because the subtraction is unsigned and would wrap for indexes
  // 0 to 7.
  if (icv >= kPaletteFirst && icv - kPaletteFirst < palette_.size())
    return hexColor(palette_[icv - kPaletteFirst]);
  if (icv < kDefaultPalette.size()) return hexColor(kDefaultPalette[icv]);
  if (icv == kSystemText) return hexColor(0x000000);
  if (icv == kSystemBackground) return hexColor(0xFFFFFF);
  return std::nullopt;
}

// A side exists only if its line has a name; a colour without a line is ignored.
std::optional<RawBorderSide> StyleTables::side(uint8_t line, uint8_t icv) const {
  const std::string_view name = borderLineName(line);
  if (name.empty()) return std::nullopt;
  return RawBorderSide{std::string(name), color(icv)};
}

// Returns one style for each cell format in the same order, even when it has nothing to say, so a
// format number can be used directly as an index into the result.
std::vector<ForeignStyle> StyleTables::styles() const {
  std::vector<ForeignStyle> out;
  out.reserve(xfs_.size());
  for (const Xf& x : xfs_) {
    ForeignStyle style;
    style.exact = false;
    RawStyle& raw = style.raw;
    // Font 0 is the workbook's normal font; like the default font of other formats it is no style.
    if (x.font != 0 && x.font != kMissingFont) {
      // Numbers above the skipped one are one ahead of fonts_: font 3 is entry 3, but font 5 is
      // entry 4. A number past the table leaves the style without a font.
      const std::size_t index = x.font < kMissingFont ? x.font : x.font - 1u;
      if (index < fonts_.size()) {
        RawFont font = fonts_[index].raw;
        // The colour goes into a copy, so the stored font keeps its index and styles() can stay
        // const.
        font.color = color(fonts_[index].icv);
        raw.font = std::move(font);
      }
    }
    const std::string_view pattern = fillPatternName(x.pattern);
    if (!pattern.empty()) raw.fill = RawFill{std::string(pattern), color(x.patternColor)};
    RawBorder border;
    border.left = side(x.left, x.leftColor);
    border.right = side(x.right, x.rightColor);
    border.top = side(x.top, x.topColor);
    border.bottom = side(x.bottom, x.bottomColor);
    if (border.any()) raw.border = std::move(border);
    // Format 0 adds nothing. A code from the workbook wins over the standard meaning of the same
    // id; without one the id itself is kept, and the code is added only if it is a known standard
    // one.
    if (x.format != 0) {
      if (auto it = formats_.find(x.format); it != formats_.end()) {
        std::string lower = it->second;
        // Lower case serves the comparison alone, and the code is stored as written. The cast
        // matters because tolower is undefined for the negative values that bytes of UTF-8 text
        // can have as char.
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (lower != "general") {
          raw.numFmt = it->second;
          style.numberFormat = it->second;
        }
      } else {
        raw.numFmtId = x.format;
        if (auto code = standardNumberFormatCode(x.format)) style.numberFormat = *code;
      }
    }
    // Alignment is set only when something differs from the defaults, and only the differing
    // directions are named: a wrapped cell at the bottom gets wrapText and no vertical value.
    if (x.horizontal != kDefaultHorizontal || x.vertical != kDefaultVertical || x.wrap) {
      RawAlignment a;
      if (x.horizontal != kDefaultHorizontal && x.horizontal < kHorizontal.size())
        a.horizontal = std::string(kHorizontal[x.horizontal]);
      if (x.vertical != kDefaultVertical && x.vertical < kVertical.size())
        a.vertical = std::string(kVertical[x.vertical]);
      a.wrapText = x.wrap;
      raw.alignment = std::move(a);
    }
    out.push_back(std::move(style));
  }
  return out;
}

}  // namespace vg::biff
