// Dynamic array functions that group values by key texts and aggregate them: GROUPBY and PIVOTBY. The
// aggregation is named by a text (aggregateByName); the keys keep their order of first appearance.
#include <unordered_map>

#include "core/functions/aggregate.h"
#include "core/functions/array_args.h"
#include "core/support/utf.h"

namespace vg {

namespace {

using Row = std::vector<CellValue>;

// Key texts in order of first appearance, each with its index.
class KeyOrder {
 public:
  size_t indexOf(std::string key) {
    auto [it, added] = index_.try_emplace(key, keys_.size());
    if (added) keys_.push_back(std::move(key));
    return it->second;
  }
  const std::vector<std::string>& keys() const { return keys_; }

 private:
  std::unordered_map<std::string, size_t> index_;
  std::vector<std::string> keys_;
};

// A value joins its group as its number when it is one, else as 0.
double groupedNumber(const std::vector<CellValue>& values, size_t i) {
  if (i >= values.size()) return 0;
  const double* n = values[i].ifNumber();
  return n ? *n : 0;
}

std::string aggregationName(FunctionCall& call, size_t i) { return utf::toUpper(call.text(i)); }

// ---- GROUPBY -------------------------------------------------------------------------------------------
// One row per key of row_fields: [key text, aggregate of its values]; with field headers the first pair
// is the header ([header, function name] when the header is not empty); total_depth > 0 adds a "Total"
// row over all values.
ArrayValue groupby(FunctionCall& call) {
  const std::string function = aggregationName(call, 2);
  const std::vector<CellValue> fields = arrays::cellsOf(call.grid(0));
  const std::vector<CellValue> values = arrays::cellsOf(call.grid(1));
  const bool headers = call.numberOr(3, 1) >= 1;
  const bool total = call.numberOr(4, 0) > 0;
  ArrayValue out;
  size_t first = 0;
  if (headers) {
    first = 1;
    if (!fields.empty() && !fields.front().isEmpty()) out.push_back(Row{fields.front(), CellValue(function)});
  }
  KeyOrder keys;
  std::vector<std::vector<double>> groups;
  std::vector<double> all;
  for (size_t i = first; i < fields.size(); ++i) {
    const size_t g = keys.indexOf(toText(fields[i]));
    if (g == groups.size()) groups.emplace_back();
    groups[g].push_back(groupedNumber(values, i));
    all.push_back(groups[g].back());
  }
  for (size_t g = 0; g < groups.size(); ++g) {
    out.push_back(Row{CellValue(keys.keys()[g]), aggregateByName(groups[g], function)});
  }
  if (total) out.push_back(Row{CellValue("Total"), aggregateByName(all, function)});
  return out;
}

// ---- PIVOTBY -------------------------------------------------------------------------------------------
// One row per row key: [row key, aggregate for each column key]; a combination without values gives the
// aggregate of nothing, 0. With field headers the first element of each list is its header, and the
// header row is the row_fields header over the row keys followed by the column keys, each over its own
// column of aggregates.
ArrayValue pivotby(FunctionCall& call) {
  const std::vector<CellValue> rowFields = arrays::cellsOf(call.grid(0));
  const std::vector<CellValue> colFields = arrays::cellsOf(call.grid(1));
  const std::vector<CellValue> values = arrays::cellsOf(call.grid(2));
  const std::string function = aggregationName(call, 3);
  const bool headers = call.numberOr(4, 1) >= 1;
  const size_t first = headers ? 1 : 0;
  KeyOrder rowKeys, colKeys;
  struct Entry {
    size_t row, col;
    double value;
  };
  std::vector<Entry> entries;
  for (size_t i = first; i < rowFields.size(); ++i) {
    const size_t r = rowKeys.indexOf(toText(rowFields[i]));
    const size_t c = colKeys.indexOf(i < colFields.size() ? toText(colFields[i]) : std::string());
    entries.push_back({r, c, groupedNumber(values, i)});
  }
  const size_t width = colKeys.keys().size();
  arrays::checkGridSize(static_cast<double>(rowKeys.keys().size()), static_cast<double>(width));
  std::vector<std::vector<double>> cells(rowKeys.keys().size() * width);
  for (const Entry& e : entries) cells[e.row * width + e.col].push_back(e.value);

  ArrayValue out;
  if (headers && !rowFields.empty() && !rowFields.front().isEmpty()) {
    Row header{rowFields.front()};
    for (const std::string& key : colKeys.keys()) header.emplace_back(key);
    out.push_back(std::move(header));
  }
  for (size_t r = 0; r < rowKeys.keys().size(); ++r) {
    Row row{CellValue(rowKeys.keys()[r])};
    for (size_t c = 0; c < width; ++c) row.emplace_back(aggregateByName(cells[r * width + c], function));
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace

FunctionTable arraysGroupFunctions() {
  static constexpr FunctionRow rows[] = {
      // name    min max flags scalar form array form
      {"GROUPBY", 3, 5, 0, nullptr, groupby},
      {"PIVOTBY", 4, 5, 0, nullptr, pivotby},
  };
  return rows;
}

}  // namespace vg
