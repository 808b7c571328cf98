// An in-memory cell reader over a few named sheets of plain values: for evaluating formulas where no
// workbook store is around (tests of the function families, benchmarks, what-if tools that try values).
// Sheet 0 is the sheet being calculated. Range visits cost the cells present when a rectangle is larger
// than the sheet's contents, and the positions otherwise.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/formula/cell_reader.h"
#include "core/support/cell_key.h"

namespace vg {

class GridReader final : public CellReader {
 public:
  explicit GridReader(std::string currentSheetName = "Sheet1");

  // Adds a sheet; answers its index.
  SheetIndex addSheet(std::string name);
  // Sets a cell of sheet `sheet` (kCurrentSheet: sheet 0); an empty value removes it.
  void set(SheetIndex sheet, int32_t row, int32_t col, CellValue value);
  // Sets a cell by its A1 text ("B3"); answers false when the text is not a reference.
  bool set(std::string_view a1, CellValue value, SheetIndex sheet = kCurrentSheet);
  // Marks (row, col) as the anchor of a spill covering `rect`.
  void setSpill(SheetIndex sheet, int32_t row, int32_t col, const CellRect& rect);

  std::optional<SheetIndex> findSheet(std::string_view name) const override;
  const CellValue* cell(SheetIndex sheet, int32_t row, int32_t col) const override;
  void forEachInRange(SheetIndex sheet, const CellRect& rect, CellVisit visit) const override;
  std::optional<CellRect> spillRange(SheetIndex sheet, int32_t row, int32_t col) const override;

 private:
  struct Sheet {
    std::string name;
    std::unordered_map<PackedKey, CellValue> cells;
    std::unordered_map<PackedKey, CellRect> spills;
  };
  const Sheet* sheetAt(SheetIndex sheet) const;

  std::vector<Sheet> sheets_;
};

}  // namespace vg
