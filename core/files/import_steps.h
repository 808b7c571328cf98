// The import wizard's transform steps over an ImportDataset: trim, removeBlankRows, uppercaseHeaders,
// selectColumns, renameColumns, fillEmpty, sortRows, filterRows, formulaColumn and groupBy, run in list
// order by applyImportPipeline. A step never fails on a bad config: an unknown type, a config that does
// not parse or names no column found leaves the data as it is. Only the cell budget fails, checked by
// each step before it builds its result and once more at the end.
//
// Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/import_dataset.h"
#include "core/support/json.h"

namespace vg {

struct ImportStep {
  std::string id;  // identity within its list; not read here
  std::string type;
  std::optional<std::string> config;
  bool configIsText = true;  // false when the saved config is not text: the step is skipped
};

// Most steps one pipeline runs.
inline constexpr size_t kMaxImportSteps = 200;
inline constexpr std::string_view kTooManySteps = "Too many transform steps (over 200).";

// The steps of a saved list ({id, type, config?} records); anything that is not a record is a step of no
// type (skipped).
std::vector<ImportStep> importStepsFromJson(const Json& steps);

// Runs the steps over a copy of `dataset`. Throws ImportCellBudgetError (preflight) when a result would
// pass `limit`, and std::invalid_argument with kTooManySteps for more than kMaxImportSteps steps.
// `storage` is rows no longer needed (an earlier result's) whose memory the copy may take.
ImportDataset applyImportPipeline(const ImportDataset& dataset, const std::vector<ImportStep>& steps,
                                  double limit = importCellBudget, DatasetRows storage = {});

// Sort order of two values: numbers by value, null after everything, any other pair by the text forms
// with a numeric-aware collation that ignores case and accents ("Item 2" before "Item 10").
int compareDatasetValues(const DatasetValue& a, const DatasetValue& b);

// Whether a value passes the filter `op` against `value` (the operator's spellings are matched ignoring
// case; an unknown operator passes nothing). Both sides read as decimal numbers (blank and null are 0)
// compare as numbers; otherwise their texts compare.
bool matchesFilter(const DatasetValue& cell, std::string_view op, std::string_view value);

// One row's value of a formula column: "A op B" with + - * / over columns or numbers, concat(...),
// a column's name, or a constant.
DatasetValue evaluateColumnExpression(std::string_view expression, const std::vector<std::string>& headers,
                                      DatasetRows::ConstRow row);

// Groups by the key columns and aggregates the value column (sum, count, average/avg, max, min).
ImportDataset groupBy(const ImportDataset& dataset, std::string_view config, double limit = importCellBudget);

}  // namespace vg
