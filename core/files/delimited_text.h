// Delimited text (CSV, TSV and the like) to cells and cells to CSV text.
//
// Grammar, shared by every reader here: a field that starts with a double quote runs to the next lone
// double quote ("" inside stands for one quote; delimiters and line breaks inside belong to the field; an
// unterminated quote runs to the end of the text), and text after the closing quote up to the next
// delimiter or line break joins the field; any other field runs to the next delimiter, CR or LF. CR, LF
// and CR LF end a row. A leading byte-order mark is dropped, a line break at the very end starts no row,
// and a last row that is one empty field (a blank last line) is dropped.
//
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/dataset_rows.h"
#include "core/files/import_budget.h"
#include "core/model/cell.h"
#include "core/model/cell_style.h"
#include "core/support/ordered_cell_map.h"

namespace vg {

struct DelimitedFieldCount {
  int64_t fields = 0;
  int64_t rows = 0;
  int64_t cols = 0;  // the widest row's field count
  bool overBudget = false;
  double limit = importCellBudget;
};
// Walks the text with the grammar above without building any field; stops as soon as the field count
// passes the limit.
DelimitedFieldCount countDelimitedFields(std::string_view text, char delimiter = ',',
                                         double limit = importCellBudget);

// The rows' field texts. Throws ImportCellBudgetError (materialize) once more fields than the limit
// have been produced.
std::vector<std::vector<std::string>> splitDelimitedRows(std::string_view text, char delimiter = ',',
                                                         double limit = importCellBudget);

struct ParsedCells {
  OrderedCellMap<Cell> cells;  // row-major; each cell holds only a typed value
  int64_t rows = 0;
  int64_t cols = 0;
};
// The text's fields typed as a user's entries (numbers, percentages, amounts, dates, booleans; never a
// formula), an empty field giving no cell and a field of blanks a cell without value. A text over the
// limit is refused by the counting pass (ImportCellBudgetError, preflight) before any cell exists.
ParsedCells parseCSVCells(std::string_view text, char delimiter = ',', double limit = importCellBudget);

// The same typing, as rows of values for readers that want a table rather than cells. A row holds its
// fields up to its last one that gives a cell (an empty field is Empty; so is a field of blanks, which
// does give a cell); `extentRows` and `extentCols` cover the fields that give cells, and rows past them
// are not kept. When the widest row's width over every row stays within the limit, each row keeps room
// for that many values. `storage` is a table no longer needed whose memory the rows may take. Refused as
// parseCSVCells refuses.
struct DelimitedTable {
  DatasetRows rows;
  int64_t extentRows = 0;
  int64_t extentCols = 0;
};
DelimitedTable parseDelimitedTable(std::string_view text, char delimiter = ',',
                                   double limit = importCellBudget, DatasetRows storage = {});

// Where a text's name comes from: a file path, or a web address whose query and fragment are not part of
// the name.
enum class DelimitedSource { kFile, kUrl };
// The delimiter for a text: a name ending in ".tsv" (any case) gives a tab; otherwise the first line
// decides: a tab, else ";", else "|" when the line holds it and no comma; anything else is a comma.
char chooseDelimiter(std::string_view name, std::string_view text,
                     DelimitedSource source = DelimitedSource::kFile);

// How a cell's field is written: the shown value (a formula's or a spilled cell's result, never the
// formula), a number under a date or time format as the format shows it, booleans as TRUE/FALSE, nothing
// for no cell. `styles` is the workbook's style table (may be null).
std::string csvFieldText(const Cell* cell, const std::vector<CellStyle>* styles = nullptr);

// The rectangle from A1 to (lastRow, lastCol) as CSV: fields quoted (quotes doubled) when they hold a
// comma, a quote, CR or LF; commas between fields, LF between rows, no break after the last row and no
// byte-order mark. `write` receives the text in pieces and may answer false to stop; answers false when
// it was stopped.
bool writeCSV(const OrderedCellMap<Cell>& cells, int32_t lastRow, int32_t lastCol,
              const std::vector<CellStyle>* styles, const std::function<bool(std::string_view)>& write);
// The same text whole.
std::string cellsToCSV(const OrderedCellMap<Cell>& cells, int32_t lastRow, int32_t lastCol,
                       const std::vector<CellStyle>* styles = nullptr);

}  // namespace vg
