// The cell budget every import is held to, and the size checks made before a file is read. An import
// that would pass the budget fails with ImportCellBudgetError, whose stage says whether a count made
// before any cell existed refused it ("preflight") or the building of rows did ("materialize"). Counts
// stop at the first excess and grids are tested by dividing, so no size can overflow a product.
//
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/support/json.h"

namespace vg {

struct ImportDataset;

// Most cells any import may produce; the default limit of every check below.
inline constexpr double importCellBudget = 5'000'000;
// Largest workbook file that is read (exactly this size passes).
inline constexpr uint64_t maxWorkbookBytes = 64ull << 20;
// Largest CSV, TSV or JSON file the import wizard takes (exactly this size passes).
inline constexpr uint64_t maxImportFileBytes = 8ull << 20;

enum class ImportStage { kPreflight, kMaterialize };

class ImportCellBudgetError : public std::runtime_error {
 public:
  explicit ImportCellBudgetError(double limit = importCellBudget,
                                 ImportStage stage = ImportStage::kMaterialize);

  static constexpr std::string_view name = "ImportCellBudgetError";
  double limit() const { return limit_; }
  ImportStage stage() const { return stage_; }
  // "preflight" or "materialize".
  std::string_view stageText() const;
  // {name, message}: what an automation client or the page is told.
  Json toJson() const;

 private:
  double limit_;
  ImportStage stage_;
};

// "This file has too many cells to import (over 5,000,000)." for the limit given.
std::string importBudgetMessage(double limit);

// Each answers the message that refuses the size, or nothing.
std::optional<std::string> checkWorkbookSize(double bytes);
std::optional<std::string> checkWorkbookCells(double cells);
std::optional<std::string> checkImportFileSize(double bytes);

// True when a rows x cols grid would pass the limit; sizes that are negative or not whole are over.
bool gridExceedsBudget(double rows, double cols, double limit = importCellBudget);

struct DatasetCellCount {
  double cells = 0;
  bool overBudget = false;
};
// The headers, then each row's length, stopping at the first excess.
DatasetCellCount countDatasetCells(const ImportDataset& dataset, double limit = importCellBudget);
// Throws ImportCellBudgetError (preflight) when the dataset passes the limit.
void assertDatasetWithinBudget(const ImportDataset& dataset, double limit = importCellBudget);

// One sheet's used range as a format reader decodes it (0-based, inclusive).
struct UsedRange {
  double firstRow = 0, firstCol = 0, lastRow = 0, lastCol = 0;
};
// What a parsed workbook tells the budget: its sheets in order and each one's used range, none when the
// sheet has none or it cannot be decoded.
class WorkbookUsedRanges {
 public:
  virtual ~WorkbookUsedRanges() = default;
  virtual size_t sheetCount() const = 0;
  virtual std::optional<UsedRange> usedRange(size_t sheet) const = 0;
};
// Cells of all used ranges; infinity when one sheet alone passes the budget. Stops once over the budget.
double countWorkbookCells(const WorkbookUsedRanges& workbook);

}  // namespace vg
