// Pixel layout of a sheet: row heights and column widths, and cached running sums of them (per sheet id)
// that turn a row or column into a pixel offset and an offset back into a row or column for hit-testing.
// Offsets are measured from the top-left corner of A1, without the header strips. The tables cover the
// first 10,000 rows and 1,000 columns; past them positions are summed on from the table's end. Hidden rows
// take no height; columns are all summed. The core owns one LayoutCache; it is not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/model/records.h"

namespace vg {

inline constexpr int32_t kLayoutRowCount = 10'000;
inline constexpr int32_t kLayoutColumnCount = 1'000;

struct LayoutOffsets {
  std::vector<double> rowSums;  // kLayoutRowCount + 1 entries; entry i: visible height of rows 0..i-1
  int32_t rowCount = kLayoutRowCount;
  std::vector<double> colSums;  // kLayoutColumnCount + 1 entries; entry j: width of columns 0..j-1
  int32_t colCount = kLayoutColumnCount;
  int64_t rowsVersion = 0;
  int64_t colsVersion = 0;
  std::size_t hiddenRowsSize = 0;
};

// A column's width: its ColumnInfo width or defaultColumnWidth.
double getColumnWidth(const Sheet& sheet, int64_t col);
// A row's height: its RowInfo height or defaultRowHeight; a hidden row still reports its height.
double getRowHeight(const Sheet& sheet, int64_t row);

enum class LayoutKind { Rows, Columns, Both };

class LayoutCache {
 public:
  // Store actions that change heights, widths or hidden rows call this for their sheet.
  void bumpLayoutVersion(const std::string& sheetId, LayoutKind kind = LayoutKind::Both);
  // Drops every table and every counter (a whole workbook was loaded).
  void clearLayoutCache();

  // The sheet's table, rebuilt when its counters or hidden-row count changed since it was built. The
  // reference stays valid until the next call for the same sheet or clearLayoutCache.
  const LayoutOffsets& getLayoutOffsets(const Sheet& sheet);

  // Top edge of a row / left edge of a column.
  double rowTop(const Sheet& sheet, int64_t row);
  double columnLeft(const Sheet& sheet, int64_t col);
  // The row / column under an offset, searching no further than `limit`. An offset on a boundary belongs
  // to the row below; an offset past the last row gives min(limit, table size) or the limit. Callers clamp.
  int32_t rowAtOffset(const Sheet& sheet, double y, int32_t limit);
  int32_t columnAtOffset(const Sheet& sheet, double x, int32_t limit);
  // Rows / columns to draw from `first` to fill `extent` pixels, plus 5 rows / 3 columns of margin.
  int32_t visibleRowCount(const Sheet& sheet, int32_t firstRow, double height, int32_t limit);
  int32_t visibleColumnCount(const Sheet& sheet, int32_t firstCol, double width, int32_t limit);

 private:
  std::unordered_map<std::string, std::unique_ptr<LayoutOffsets>> tables_;
  std::unordered_map<std::string, int64_t> rowsVersion_;
  std::unordered_map<std::string, int64_t> colsVersion_;
};

}  // namespace vg
