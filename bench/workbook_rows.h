// Shared by the workbook file benchmarks: the 3-column rows workbook (a text, an integer, a decimal) and
// the import's path into a store. Header only.
#pragma once

#include <string>
#include <utility>

#include "core/files/workbook_import.h"
#include "core/store/workbook_store.h"

namespace vg::bench {

inline Sheet makeRowsSheet(int rows) {
  Sheet sheet = createSheet("sheet_1", "Data");
  for (int r = 0; r < rows; ++r) {
    sheet.cells.set(packKey(r, 0), Cell(CellValue("Item " + std::to_string(r % 100'000))));
    sheet.cells.set(packKey(r, 1), Cell(CellValue(static_cast<double>(r))));
    sheet.cells.set(packKey(r, 2), Cell(CellValue(r * 1.25 + 0.01)));
  }
  return sheet;
}

// The import's path: parse, ids, load into the store.
inline void importInto(WorkbookStore& store, const std::string& bytes) {
  ImportedWorkbook wb = readForeignWorkbook(bytes);
  for (Sheet& sheet : wb.sheets) sheet.id = store.sheetIds().newSheetId();
  store.loadSheets(std::move(wb.sheets), std::move(wb.styles), 0);
}

}  // namespace vg::bench
