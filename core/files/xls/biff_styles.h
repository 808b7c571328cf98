// Cell styles of a BIFF8 workbook: FONT, FORMAT, XF and PALETTE records from the workbook globals, turned
// into the raw style records every foreign reader reports (one per XF, in file order, so a cell's XF index
// is its style index). Colours come from the workbook's palette (the default one where it says nothing);
// border lines and fill patterns are named as XLSX names them.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/files/foreign_workbook.h"
#include "core/files/xls/biff_stream.h"

namespace vg::biff {

class StyleTables {
 public:
  void font(const Record& record);
  void format(const Record& record);
  void xf(const Record& record);
  void palette(const Record& record);

  std::size_t xfCount() const { return xfs_.size(); }
  // One style per XF record; a record naming a font or format that is not there gets none of it.
  std::vector<ForeignStyle> styles() const;

  // "FF" and RRGGBB of a colour index; none for automatic and unknown indexes.
  std::optional<std::string> color(uint32_t icv) const;

 private:
  struct Font {
    RawFont raw;
    uint16_t icv = 0x7FFF;
  };
  struct Xf {
    uint16_t font = 0, format = 0;
    uint8_t horizontal = 0, vertical = 2;
    bool wrap = false;
    uint8_t left = 0, right = 0, top = 0, bottom = 0;  // line styles
    uint8_t leftColor = 0, rightColor = 0, topColor = 0, bottomColor = 0;
    uint8_t pattern = 0, patternColor = 64;
  };
  std::optional<RawBorderSide> side(uint8_t line, uint8_t icv) const;

  std::vector<Font> fonts_;
  std::map<uint16_t, std::string> formats_;
  std::vector<Xf> xfs_;
  std::vector<uint32_t> palette_;  // colours 8 to 63 as 0xRRGGBB, when the file gives them
};

// The name XLSX gives a border line style (1 "thin" ... 13 "slantDashDot"); empty for none.
std::string_view borderLineName(uint8_t line);
// The name XLSX gives a fill pattern (1 "solid" ... 18 "gray0625"); empty for none.
std::string_view fillPatternName(uint8_t pattern);

}  // namespace vg::biff
