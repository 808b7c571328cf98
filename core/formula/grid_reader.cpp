#include "core/formula/grid_reader.h"

#include <algorithm>

#include "core/formula/parser.h"
#include "core/formula/values.h"

namespace vg {

GridReader::GridReader(std::string currentSheetName) { addSheet(std::move(currentSheetName)); }

SheetIndex GridReader::addSheet(std::string name) {
  sheets_.push_back(Sheet{std::move(name), {}, {}});
  return static_cast<SheetIndex>(sheets_.size() - 1);
}

const GridReader::Sheet* GridReader::sheetAt(SheetIndex sheet) const {
  if (sheet == kCurrentSheet) sheet = 0;
  if (sheet < 0 || static_cast<size_t>(sheet) >= sheets_.size()) return nullptr;
  return &sheets_[sheet];
}

void GridReader::set(SheetIndex sheet, int32_t row, int32_t col, CellValue value) {
  if (row < 0 || col < 0) return;
  Sheet& s = sheets_.at(sheet == kCurrentSheet ? 0 : sheet);
  PackedKey key = packKey(static_cast<uint32_t>(row), static_cast<uint32_t>(col));
  if (value.isEmpty()) {
    s.cells.erase(key);
  } else {
    s.cells[key] = std::move(value);
  }
}

bool GridReader::set(std::string_view a1, CellValue value, SheetIndex sheet) {
  std::optional<PlainCell> pos = parsePlainA1(a1);
  if (!pos) return false;
  set(sheet, pos->row, pos->col, std::move(value));
  return true;
}

void GridReader::setSpill(SheetIndex sheet, int32_t row, int32_t col, const CellRect& rect) {
  Sheet& s = sheets_.at(sheet == kCurrentSheet ? 0 : sheet);
  s.spills[packKey(static_cast<uint32_t>(row), static_cast<uint32_t>(col))] = rect;
}

std::optional<SheetIndex> GridReader::findSheet(std::string_view name) const {
  for (size_t i = 0; i < sheets_.size(); ++i) {
    if (textEqualsIgnoreCase(sheets_[i].name, name)) return static_cast<SheetIndex>(i);
  }
  return std::nullopt;
}

const CellValue* GridReader::cell(SheetIndex sheet, int32_t row, int32_t col) const {
  const Sheet* s = sheetAt(sheet);
  if (!s || row < 0 || col < 0) return nullptr;
  auto it = s->cells.find(packKey(static_cast<uint32_t>(row), static_cast<uint32_t>(col)));
  return it == s->cells.end() ? nullptr : &it->second;
}

void GridReader::forEachInRange(SheetIndex sheet, const CellRect& rect, CellVisit visit) const {
  const Sheet* s = sheetAt(sheet);
  if (!s) return;
  if (rect.area() <= s->cells.size()) {
    visitEachPosition(sheet, rect, visit);
    return;
  }
  std::vector<std::pair<PackedKey, const CellValue*>> inside;
  for (const auto& [key, value] : s->cells) {
    auto row = static_cast<int32_t>(keyRow(key));
    auto col = static_cast<int32_t>(keyCol(key));
    if (row >= rect.row0 && row <= rect.row1 && col >= rect.col0 && col <= rect.col1) {
      inside.emplace_back(key, &value);
    }
  }
  std::sort(inside.begin(), inside.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [key, value] : inside) {
    if (!visit(static_cast<int32_t>(keyRow(key)), static_cast<int32_t>(keyCol(key)), *value)) return;
  }
}

std::optional<CellRect> GridReader::spillRange(SheetIndex sheet, int32_t row, int32_t col) const {
  const Sheet* s = sheetAt(sheet);
  if (!s || row < 0 || col < 0) return std::nullopt;
  auto it = s->spills.find(packKey(static_cast<uint32_t>(row), static_cast<uint32_t>(col)));
  if (it == s->spills.end()) return std::nullopt;
  return it->second;
}

}  // namespace vg
