/*
 * Turns delimited text or a JSON array into named columns and rows of normalised values, and turns
 * such a dataset into a sheet. Both readers test the budget before they fill in the dataset's
 * rows: the delimited one at the padded grid size, the JSON one at keys times elements or at the
 * sum of the inner lengths. The first row or inner array becomes the headers, except for arrays of
 * objects, whose keys do. Building the sheet counts the cells again, against its own limit, before
 * storing any.
 */
#include "core/files/import_dataset.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "core/files/delimited_text.h"
#include "core/support/js_number.h"

namespace vg {
namespace {

// Text of a JSON value as String(value) gives it.
void appendScriptText(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      out += "null";
      return;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case Json::value_t::string:
      out += value.get_ref<const std::string&>();
      return;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      // Integers pass through double as in a script, so 9007199254740993 prints as
      // 9007199254740992.
      js::appendNumber(out, value.get<double>());
      return;
    case Json::value_t::object:
      out += "[object Object]";
      return;
    case Json::value_t::array: {
      // Array.prototype.join: null entries are empty. An array holding itself cannot come from JSON.
      bool first = true;
      // Nested arrays flatten into the same comma list: [1,null,[2,3]] gives "1,,2,3". The
      // recursion goes as deep as the value is nested, which parseJSONDataset caps with
      // kMaxJsonDatasetDepth.
      for (const Json& item : value) {
        if (!first) out += ',';
        first = false;
        if (!item.is_null()) appendScriptText(out, item);
      }
      return;
    }
    default:
      return;
  }
}

std::string columnName(size_t index) { return "Column " + std::to_string(index + 1); }

// Only null gets a "Column N" name; an empty text stays an empty header, unlike in the delimited
// reader. Booleans keep the script spelling "true", not the "TRUE" used for data values.
std::string headerText(const Json& entry, size_t index) {
  if (entry.is_null()) return columnName(index);
  std::string out;
  appendScriptText(out, entry);
  return out;
}

}  // namespace

DatasetValue normalizeDatasetValue(const CellValue& value) {
  if (const bool* b = value.ifBool()) return std::string(*b ? "TRUE" : "FALSE");
  if (const std::string* s = value.ifText(); s && s->empty()) return {};
  return value;
}

DatasetValue normalizeDatasetValue(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      return {};
    case Json::value_t::boolean:
      return std::string(value.get<bool>() ? "TRUE" : "FALSE");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return value.get<double>();
    case Json::value_t::string:
      if (value.get_ref<const std::string&>().empty()) return {};
      return value.get<std::string>();
    default: {
      // Arrays and objects end up here. Booleans inside an array keep the script spelling, so
      // [true] becomes "true" while a bare true becomes "TRUE".
      std::string text;
      appendScriptText(text, value);
      return text;
    }
  }
}

// The boolean branch serves values that were not normalised first; an empty value appends nothing.
void appendDatasetValueText(std::string& out, const DatasetValue& value) {
  if (const double* n = value.ifNumber()) {
    js::appendNumber(out, *n);
  } else if (const std::string* s = value.ifText()) {
    out += *s;
  } else if (const bool* b = value.ifBool()) {
    out += *b ? "TRUE" : "FALSE";
  }
}

std::string datasetValueText(const DatasetValue& value) {
  std::string out;
  appendDatasetValueText(out, value);
  return out;
}

ImportDataset parseCSVDataset(std::string_view text, std::string sourceName) {
  // Needs its own statement: sourceName is moved in the call below, and the order in which
  // arguments are evaluated is not fixed.
  const char delimiter = chooseDelimiter(sourceName, text);
  return parseCSVDataset(text, std::move(sourceName), delimiter);
}

ImportDataset parseCSVDataset(std::string_view text, std::string sourceName, char delimiter,
                              DatasetRows storage) {
  ImportDataset dataset;
  dataset.sourceName = std::move(sourceName);
  DelimitedTable table = parseDelimitedTable(text, delimiter, importCellBudget, std::move(storage));
  // At least one row and one column are assumed, so empty input yields the single header "Column
  // 1" and no data rows.
  const size_t rows = static_cast<size_t>(std::max<int64_t>(table.extentRows, 1)),
               cols = static_cast<size_t>(std::max<int64_t>(table.extentCols, 1));
  // A ragged file is budgeted at its padded size.
  if (gridExceedsBudget(static_cast<double>(rows), static_cast<double>(cols)))
    throw ImportCellBudgetError(importCellBudget, ImportStage::kPreflight);
  DatasetRows& grid = table.rows;
  // The header loop reads row 0, so one must exist even when nothing was parsed.
  if (grid.empty()) grid.addRow(0);
  for (size_t r = 0; r < grid.size(); ++r) {
    // Brings each row to the full width, which lets the header loop index row 0 up to cols.
    grid.resizeRow(r, cols);
    for (DatasetValue& v : grid[r])
      if (v.isBool()) v = normalizeDatasetValue(v);
  }
  dataset.headers.reserve(cols);
  for (size_t c = 0; c < cols; ++c) {
    const DatasetValue& v = std::as_const(grid)[0][c];
    // A first row of "id,,7" gives the headers "id", "Column 2" and "7".
    dataset.headers.push_back(v.isEmpty() ? columnName(c) : datasetValueText(v));
  }
  // Row 0 may go only now that its texts have been copied into the headers.
  grid.dropFront(1);
  dataset.rows = std::move(grid);
  return dataset;
}

ImportDataset parseJSONDataset(std::string_view text, std::string sourceName) {
  JsonParseOptions options;
  options.maxDepth = kMaxJsonDatasetDepth;
  JsonParseResult parsed = parseJson(text, options);
  if (!parsed.value) throw JsonSyntaxError(parsed.error);
  const Json& root = *parsed.value;
  ImportDataset dataset;
  dataset.sourceName = std::move(sourceName);
  if (!root.is_array()) throw std::runtime_error(std::string(kJsonShapeError));

  if (!root.empty() && root[0].is_object()) {
    // The keys are views into the parsed JSON, which stays unchanged while the map lives. Views
    // into dataset.headers would dangle when that vector grows.
    std::unordered_map<std::string_view, size_t> column;
    for (const Json& element : root) {
      // Elements that are not objects add no columns, but they still count as rows and get one
      // below.
      if (!element.is_object()) continue;
      for (const auto& member : element.items()) {
        // The header count before the push is the new column's index, and a known key leaves the
        // map alone. For [{"a":1},{"b":2,"a":3}], a gets 0 and b gets 1, so the second row reads
        // 3, 2.
        if (column.emplace(member.key(), dataset.headers.size()).second) {
          dataset.headers.push_back(member.key());
          // Tested at each new key so the header list itself can't run far past the budget before
          // the grid test below.
          if (static_cast<double>(dataset.headers.size()) > importCellBudget)
            throw ImportCellBudgetError(importCellBudget, ImportStage::kPreflight);
        }
      }
    }
    if (gridExceedsBudget(static_cast<double>(root.size()), static_cast<double>(dataset.headers.size())))
      throw ImportCellBudgetError(importCellBudget, ImportStage::kPreflight);
    dataset.rows.reserve(root.size());
    for (const Json& element : root) {
      // Each row has the full header width, and keys an object lacks keep the value addRow gave
      // them. The at() lookup finds each key because the first pass went over the same objects.
      DatasetRows::Row row = dataset.rows.addRow(dataset.headers.size());
      if (element.is_object())
        for (const auto& member : element.items())
          row[column.at(member.key())] = normalizeDatasetValue(member.value());
    }
    return dataset;
  }

  // An empty array passes this test and becomes a dataset without headers or rows.
  if (!std::all_of(root.begin(), root.end(), [](const Json& e) { return e.is_array(); }))
    throw std::runtime_error(std::string(kJsonShapeError));
  // Rows keep their own lengths here, so the sum of the real lengths is budgeted, headers
  // included, not a padded rectangle.
  double total = 0;
  for (const Json& inner : root) {
    total += static_cast<double>(inner.size());
    if (total > importCellBudget) throw ImportCellBudgetError(importCellBudget, ImportStage::kPreflight);
  }
  // Must come before root[0] is read and before size() - 1, which would wrap around for an empty
  // array.
  if (root.empty()) return dataset;
  for (size_t i = 0; i < root[0].size(); ++i) dataset.headers.push_back(headerText(root[0][i], i));
  dataset.rows.reserve(root.size() - 1);
  for (size_t r = 1; r < root.size(); ++r) {
    DatasetRows::Row row = dataset.rows.addRow(root[r].size());
    for (size_t i = 0; i < root[r].size(); ++i) row[i] = normalizeDatasetValue(root[r][i]);
  }
  return dataset;
}

Sheet datasetToSheet(const ImportDataset& dataset, SheetIdGenerator& ids, double limit) {
  assertDatasetWithinBudget(dataset, limit);
  // The check above has passed, so this count ran to the end and is the full total. It is an upper
  // bound for the reservation, as empty values are skipped below.
  const DatasetCellCount count = countDatasetCells(dataset, limit);
  OrderedCellMap<Cell> cells;
  cells.reserve(static_cast<size_t>(count.cells));
  for (size_t c = 0; c < dataset.headers.size(); ++c)
    cells.appendUnindexed(packKey(0, static_cast<uint32_t>(c)), Cell(CellValue(dataset.headers[c])));
  // Cells are appended row by row from left to right and each position is visited once, so no key
  // is appended twice.
  for (size_t r = 0; r < dataset.rows.size(); ++r) {
    const DatasetRows::ConstRow row = dataset.rows[r];
    for (size_t c = 0; c < row.size(); ++c) {
      const DatasetValue& v = row[c];
      if (v.isEmpty()) continue;
      if (const std::string* s = v.ifText(); s && s->empty()) continue;
      // Row 0 holds the headers, so data row r goes to sheet row r + 1: the first data row's third
      // value is keyed (1, 2).
      cells.appendUnindexed(packKey(static_cast<uint32_t>(r + 1), static_cast<uint32_t>(c)), Cell(v));
    }
  }
  // Indexes the cells appended above in one go; it has to run before the map is handed over to the
  // new sheet.
  cells.indexAppended();
  return ids.createSheetFromCells(std::move(cells),
                                  dataset.sourceName.empty() ? "Import" : dataset.sourceName);
}

}  // namespace vg
