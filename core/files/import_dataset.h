// The tabular form every import reader produces and every transform step consumes (ImportDataset), the
// readers for CSV/TSV and JSON text, and the sheet a finished dataset becomes.
//
// Pure functions; any thread, except datasetToSheet, which takes the workbook's sheet-id generator and so
// belongs to the core thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/files/dataset_rows.h"
#include "core/files/import_budget.h"
#include "core/model/cell_value.h"
#include "core/model/records.h"
#include "core/support/json.h"

namespace vg {

// A dataset value is a number, a text or null (Empty); booleans are normalised to "TRUE"/"FALSE".
using DatasetValue = CellValue;
using DatasetRow = std::vector<DatasetValue>;

struct ImportDataset {
  std::string sourceName;  // becomes the sheet's name
  std::vector<std::string> headers;
  DatasetRows rows;  // rows may differ in length (JSON sources)
};

// Null, a missing value and the empty text become null; numbers stay; booleans become "TRUE"/"FALSE";
// anything else becomes its text as a script would write it ([1,2] reads "1,2", an object
// "[object Object]").
DatasetValue normalizeDatasetValue(const CellValue& value);
DatasetValue normalizeDatasetValue(const Json& value);

// A value's text form: numbers as a script prints them, texts as they are, "" for null.
std::string datasetValueText(const DatasetValue& value);
void appendDatasetValueText(std::string& out, const DatasetValue& value);

// Parses delimited text (the delimiter chosen from `sourceName` and the first line) into a full grid of
// the cells' extent, typed as the CSV import types fields; the first row gives the headers ("Column N"
// for an empty one). Throws ImportCellBudgetError. `storage` is rows no longer needed whose memory the
// dataset may take.
ImportDataset parseCSVDataset(std::string_view text, std::string sourceName);
// The same at a given delimiter.
ImportDataset parseCSVDataset(std::string_view text, std::string sourceName, char delimiter,
                              DatasetRows storage = {});

// Parses JSON text that is an array of objects (headers: every key in first-seen order) or an array of
// arrays (headers: the first inner array). Throws JsonSyntaxError with the reader's message for bad
// JSON, std::runtime_error with "JSON input must be an array of objects or an array of arrays." for any other shape, and
// ImportCellBudgetError (preflight) for data past the budget.
ImportDataset parseJSONDataset(std::string_view text, std::string sourceName);

// The reader's refusal of text that is not JSON at all.
class JsonSyntaxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kJsonShapeError =
    "JSON input must be an array of objects or an array of arrays.";
// Deepest JSON nesting the reader follows.
inline constexpr int kMaxJsonDatasetDepth = 256;

// A new sheet named after the source ("Import" when empty): headers as texts in row 0, each data row
// below it, null and empty texts skipped, other values stored as they are. Throws ImportCellBudgetError
// (preflight) before building anything.
Sheet datasetToSheet(const ImportDataset& dataset, SheetIdGenerator& ids, double limit = importCellBudget);

}  // namespace vg
