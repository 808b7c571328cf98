// The native workbook file (".vgw"): one JSON text, version 1, written with two-space indentation. The
// same text is what autosave, the recovery draft and version history keep. The writer fixes the member
// order and the short cell keys; the reader rebuilds sheets and the workbook-level lists, keeping only
// what the writer writes. Reading takes text from anywhere, so it bounds what it builds (nesting depth,
// sheets, cells, styles) and answers every malformed file with an error text instead of failing later.
// Pure functions; callable from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/records.h"
#include "core/support/json.h"

namespace vg {

inline constexpr int workbookFileVersion = 1;

// Limits on what a file may make the reader build.
inline constexpr std::size_t kMaxWorkbookTextBytes = std::size_t{1} << 30;
inline constexpr int kMaxWorkbookJsonDepth = 64;
inline constexpr std::size_t kMaxWorkbookSheets = 10'000;
inline constexpr std::size_t kMaxWorkbookCells = 20'000'000;
inline constexpr std::size_t kMaxWorkbookStyles = 1'000'000;

// The workbook as the store hands it to the writer and gets it back from the reader. The workbook-level
// records owned by other subsystems (pivot configurations, slicers, scenarios, import queries) are kept
// as ordered JSON.
struct WorkbookData {
  std::vector<Sheet> sheets;  // tab order
  std::vector<CellStyle> styles;
  // Position of the active sheet in `sheets`. Writers pass it as they know it (version snapshots write -1
  // when the active sheet is not found); the reader always answers a position that names a sheet, or 0.
  int64_t activeSheetIndex = 0;
  std::vector<Json> pivotConfigs;
  std::vector<Json> slicers;
  std::vector<Json> scenarios;
  std::vector<Json> importQueries;  // only file saves pass these
  // Hidden columns belong to the workbook but are never written to the file.
  std::set<int32_t> hiddenColumns;
};

// The file text: stringify(buildWorkbookFile(workbook), 2), written without building the cell objects.
std::string serializeWorkbook(const WorkbookData& workbook);
// The WorkbookFile object before it becomes text.
Json buildWorkbookFile(const WorkbookData& workbook);
// One SheetFileEntry.
Json serializeSheet(const Sheet& sheet);

struct WorkbookParseResult {
  std::optional<WorkbookData> contents;  // set on success
  std::string error;                     // set on failure
};

// Reads a file text: JSON syntax errors, a version above workbookFileVersion and structural faults fail
// with their messages.
WorkbookParseResult parseWorkbook(std::string_view text);
// Reads an already parsed WorkbookFile.
WorkbookParseResult readWorkbookFile(const Json& file);

// Integer-keyed maps to objects whose member names are the keys in decimal, and back. The reader keeps
// only members named by a canonical non-negative integer within the 32-bit range.
Json mapToKeyedObject(const std::map<int32_t, ColumnInfo>& columns);
Json mapToKeyedObject(const std::map<int32_t, RowInfo>& rows);
std::map<int32_t, Json> keyedObjectToMap(const Json& object);

// Texts of the reader's failures.
inline constexpr std::string_view kUnsupportedVersionPrefix = "Unsupported .vgw version: ";

}  // namespace vg
