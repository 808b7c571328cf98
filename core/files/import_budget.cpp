/*
 * Decides whether an import is small enough to go ahead, from byte sizes, grid dimensions, a
 * finished dataset or a workbook's used ranges. The check functions return a refusal text, while
 * assertDatasetWithinBudget throws an error carrying the limit and the stage. Counting is done in
 * doubles and stops early, so a count over the limit may be partial and serves only to show the
 * excess.
 */
#include "core/files/import_budget.h"

#include <cmath>
#include <limits>

#include "core/files/import_dataset.h"

namespace vg {
namespace {

// "5,000,000": whole numbers with comma groups, as en-US writes them.
std::string groupedNumber(double value) {
  // Fractions, negatives, infinities and NaN can't be grouped in threes and are printed with %g,
  // so 2.5 gives "2.5".
  if (!std::isfinite(value) || value < 0 || value >= 1e21 || value != std::floor(value)) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", value);
    return buf;
  }
  std::string digits = std::to_string(static_cast<unsigned long long>(value));
  std::string out;
  // The first group takes one to three digits so the rest splits evenly: "5000000" has 7 digits, 7
  // % 3 = 1, giving "5" then ",000" twice; six digits start with a full group of 3.
  const size_t lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
  out.append(digits, 0, lead);
  for (size_t i = lead; i < digits.size(); i += 3) {
    out += ',';
    out.append(digits, i, 3);
  }
  return out;
}

bool isWholeNonNegative(double x) { return std::isfinite(x) && x >= 0 && x == std::floor(x); }

}  // namespace

std::string importBudgetMessage(double limit) {
  return "This file has too many cells to import (over " + groupedNumber(limit) + ").";
}

ImportCellBudgetError::ImportCellBudgetError(double limit, ImportStage stage)
    : std::runtime_error(importBudgetMessage(limit)), limit_(limit), stage_(stage) {}

std::string_view ImportCellBudgetError::stageText() const {
  return stage_ == ImportStage::kPreflight ? "preflight" : "materialize";
}

Json ImportCellBudgetError::toJson() const { return Json{{"name", name}, {"message", what()}}; }

std::optional<std::string> checkWorkbookSize(double bytes) {
  // The figure in the text is written out, not derived from the constant, so the two must change
  // together. The same holds for the two checks below.
  if (bytes > static_cast<double>(maxWorkbookBytes))
    return "This workbook is too large to import (over 64 MB).";
  return std::nullopt;
}

std::optional<std::string> checkWorkbookCells(double cells) {
  if (cells > importCellBudget) return "This workbook has too many cells to import (over 5,000,000).";
  return std::nullopt;
}

std::optional<std::string> checkImportFileSize(double bytes) {
  if (bytes > static_cast<double>(maxImportFileBytes)) return "This file is too large to import (over 8 MB).";
  return std::nullopt;
}

bool gridExceedsBudget(double rows, double cols, double limit) {
  if (!isWholeNonNegative(rows) || !isWholeNonNegative(cols)) return true;
  // Must precede the division by rows; a grid with no rows or no columns fits whatever its other
  // side is.
  if (rows == 0 || cols == 0) return false;
  // With a limit of 5,000,000 and 3 rows the quotient is floored to 1,666,666, so 1,666,667
  // columns (5,000,001 cells) are refused.
  return cols > std::floor(limit / rows);
}

DatasetCellCount countDatasetCells(const ImportDataset& dataset, double limit) {
  DatasetCellCount count;
  count.cells = static_cast<double>(dataset.headers.size());
  if (count.cells > limit) {
    count.overBudget = true;
    return count;
  }
  for (const auto& row : dataset.rows) {
    count.cells += static_cast<double>(row.size());
    if (count.cells > limit) {
      count.overBudget = true;
      return count;
    }
  }
  return count;
}

void assertDatasetWithinBudget(const ImportDataset& dataset, double limit) {
  if (countDatasetCells(dataset, limit).overBudget)
    throw ImportCellBudgetError(limit, ImportStage::kPreflight);
}

double countWorkbookCells(const WorkbookUsedRanges& workbook) {
  double total = 0;
  for (size_t i = 0; i < workbook.sheetCount(); ++i) {
    const std::optional<UsedRange> range = workbook.usedRange(i);
    if (!range) continue;
    // Both ends are inclusive, hence the + 1: rows 1 to 9 and columns 1 to 3 make 9 x 3 = 27
    // cells.
    const double rows = range->lastRow - range->firstRow + 1;
    const double cols = range->lastCol - range->firstCol + 1;
    // Reversed, fractional or NaN ranges add nothing. The tests are written as !(x > 0) because
    // NaN fails every comparison.
    if (!(rows > 0) || !(cols > 0) || rows != std::floor(rows) || cols != std::floor(cols)) continue;
    // Infinity compares above the budget in checkWorkbookCells, so the caller needs no separate
    // case for it.
    if (gridExceedsBudget(rows, cols)) return std::numeric_limits<double>::infinity();
    total += rows * cols;
    if (total > importCellBudget) return total;
  }
  return total;
}

}  // namespace vg
