#include "core/formula/cell_reader.h"

#include <algorithm>

#include "core/formula/evaluator.h"
#include "core/formula/limits.h"
#include "core/formula/values.h"

namespace vg {

CellRect CellRect::spanning(int32_t rowA, int32_t colA, int32_t rowB, int32_t colB) {
  return {std::min(rowA, rowB), std::min(colA, colB), std::max(rowA, rowB), std::max(colA, colB)};
}

uint64_t CellRect::area() const {
  uint64_t r = rows();
  uint64_t c = cols();
  if (c != 0 && r > UINT64_MAX / c) return UINT64_MAX;
  return r * c;
}

void CellReader::forEachInRange(SheetIndex sheet, const CellRect& rect, CellVisit visit) const {
  if (rect.area() > kMaxArrayValues) throw EarlyResult{CellValue(err::kNum)};
  visitEachPosition(sheet, rect, visit);
}

void CellReader::visitEachPosition(SheetIndex sheet, const CellRect& rect, CellVisit visit) const {
  // Positions before row 1 or column A hold nothing.
  int32_t row0 = std::max(rect.row0, 0);
  int32_t col0 = std::max(rect.col0, 0);
  for (int32_t r = row0; r <= rect.row1; ++r) {
    for (int32_t c = col0; c <= rect.col1; ++c) {
      if (const CellValue* v = cell(sheet, r, c); v && !v->isEmpty()) {
        if (!visit(r, c, *v)) return;
      }
    }
  }
}

std::optional<CellRect> CellReader::spillRange(SheetIndex, int32_t, int32_t) const { return std::nullopt; }

std::optional<SheetIndex> CallbackCellReader::findSheet(std::string_view name) const {
  for (size_t i = 0; i < names_.size(); ++i) {
    if (textEqualsIgnoreCase(names_[i], name)) return static_cast<SheetIndex>(i);
  }
  names_.emplace_back(name);
  return static_cast<SheetIndex>(names_.size() - 1);
}

const CellValue* CallbackCellReader::cell(SheetIndex sheet, int32_t row, int32_t col) const {
  if (row < 0 || col < 0) return nullptr;
  std::optional<std::string_view> name;
  if (sheet >= 0 && static_cast<size_t>(sheet) < names_.size()) name = names_[sheet];
  scratch_ = getCell_(row, col, name);
  return scratch_.isEmpty() ? nullptr : &scratch_;
}

}  // namespace vg
