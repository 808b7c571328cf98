// Dynamic array functions that reshape grids (FLATTEN, TRANSPOSE, TAKE, DROP, the stacking, wrapping,
// choosing and expanding functions, TOCOL, TOROW) and that split texts into grids (TEXTSPLIT, SPLIT),
// with the one-value forms the reshaping names have inside a larger formula. Rows may differ in length;
// nothing here pads a row unless the function says so.
#include <cmath>

#include "core/functions/array_args.h"
#include "core/support/utf.h"

namespace vg {

namespace {

using arrays::oneCell;
using Row = std::vector<CellValue>;

// The part [begin, end) of a list that a count keeps: n >= 0 the first n items, a negative n the last -n.
template <class List>
List keepCount(List&& list, double n) {
  const double size = static_cast<double>(list.size());
  const double count = std::min(std::fabs(std::trunc(n)), size);
  const size_t begin = n >= 0 ? 0 : static_cast<size_t>(size - count);
  const size_t end = n >= 0 ? static_cast<size_t>(count) : list.size();
  return List(std::make_move_iterator(list.begin() + begin), std::make_move_iterator(list.begin() + end));
}

// What is left of a list after a count removes: n >= 0 the first n items, a negative n the last -n.
template <class List>
List dropCount(List&& list, double n) {
  const double size = static_cast<double>(list.size());
  const double count = std::min(std::fabs(std::trunc(n)), size);
  const size_t begin = n >= 0 ? static_cast<size_t>(count) : 0;
  const size_t end = n >= 0 ? list.size() : static_cast<size_t>(size - count);
  return List(std::make_move_iterator(list.begin() + begin), std::make_move_iterator(list.begin() + end));
}

// ---- FLATTEN, TRANSPOSE --------------------------------------------------------------------------------
ArrayValue flatten(FunctionCall& call) {
  ArrayValue out;
  for (CellValue& v : arrays::cellsOf(call.grid(0))) out.push_back(Row{std::move(v)});
  return out;
}

// Rows become columns over the longest row; cells a row lacks become empty.
ArrayValue transpose(FunctionCall& call) {
  ArrayValue grid = call.grid(0);
  ArrayValue out(arrays::longestRow(grid), Row(grid.size()));
  for (size_t r = 0; r < grid.size(); ++r) {
    for (size_t c = 0; c < grid[r].size(); ++c) out[c][r] = std::move(grid[r][c]);
  }
  return out;
}

// ---- TAKE, DROP ----------------------------------------------------------------------------------------
// Rows, then columns of every row, from the start (a count >= 0) or the end (a negative count). Without
// a column count every row keeps the first row's width.
ArrayValue take(FunctionCall& call) {
  ArrayValue grid = call.grid(0);
  if (grid.empty()) return grid;
  const size_t width = arrays::firstRowWidth(grid);
  if (call.has(1)) grid = keepCount(std::move(grid), arrays::strictCount(call, 1, 0, false));
  const std::optional<double> cols =
      call.has(2) ? std::optional(arrays::strictCount(call, 2, 0, false)) : std::nullopt;
  for (Row& row : grid) row = keepCount(std::move(row), cols.value_or(static_cast<double>(width)));
  return grid;
}

ArrayValue drop(FunctionCall& call) {
  ArrayValue grid = call.grid(0);
  grid = dropCount(std::move(grid), arrays::strictCount(call, 1, 0, false));
  const double cols = arrays::strictCount(call, 2, 0, false);
  for (Row& row : grid) row = dropCount(std::move(row), cols);
  return grid;
}

// Nested: the first value (rows > 0) or the value -rows places from the end (rows < 0) of the first
// argument's values.
CellValue takeScalar(FunctionCall& call) {
  const double n = std::floor(call.numberOr(1, 1));
  std::vector<CellValue> values = call.flatten(0, 1);
  if (n == 0 || values.empty()) return CellValue(err::kValue);
  if (n > 0) return values.front();
  const double at = static_cast<double>(values.size()) + n;
  return at >= 0 ? values[static_cast<size_t>(at)] : values.front();
}

// Nested: the value at 0-based position rows of the first argument's values.
CellValue dropScalar(FunctionCall& call) {
  const double n = std::floor(call.numberOr(1, 1));
  std::vector<CellValue> values = call.flatten(0, 1);
  if (!(n >= 0) || n >= static_cast<double>(values.size())) return CellValue(err::kValue);
  return values[static_cast<size_t>(n)];
}

// ---- VSTACK, HSTACK ------------------------------------------------------------------------------------
ArrayValue vstack(FunctionCall& call) {
  ArrayValue out;
  for (size_t i = 0; i < call.count(); ++i) {
    for (Row& row : call.grid(i)) out.push_back(std::move(row));
  }
  return out;
}

// Row i joins row i of every argument that has one; a shorter argument adds nothing to the rows it
// lacks, so the later arguments' cells move left there.
ArrayValue hstack(FunctionCall& call) {
  ArrayValue out;
  for (size_t i = 0; i < call.count(); ++i) {
    ArrayValue grid = call.grid(i);
    if (grid.size() > out.size()) out.resize(grid.size());
    for (size_t r = 0; r < grid.size(); ++r) {
      for (CellValue& v : grid[r]) out[r].push_back(std::move(v));
    }
  }
  return out;
}

// ---- WRAPROWS, WRAPCOLS --------------------------------------------------------------------------------
// The cells row by row, cut into rows (or columns) of wrap_count cells; the last one is filled up with
// pad_with.
struct Wrapping {
  std::vector<CellValue> cells;
  size_t count = 1;  // cells per row (WRAPROWS) or per column (WRAPCOLS)
  size_t lines = 0;  // rows (WRAPROWS) or columns (WRAPCOLS)
  CellValue pad;
};

Wrapping wrapping(FunctionCall& call) {
  Wrapping w;
  w.cells = arrays::cellsOf(call.grid(0));
  const double count = std::max(1.0, std::floor(arrays::strictCount(call, 1, 1, true)));
  const double lines = std::ceil(static_cast<double>(w.cells.size()) / count);
  arrays::checkGridSize(lines, count);
  w.count = static_cast<size_t>(count);
  w.lines = static_cast<size_t>(lines);
  w.pad = call.valueOr(2, CellValue(err::kNA));
  return w;
}

ArrayValue wraprows(FunctionCall& call) {
  Wrapping w = wrapping(call);
  ArrayValue out(w.lines);
  for (size_t r = 0; r < w.lines; ++r) {
    out[r].reserve(w.count);
    for (size_t c = 0; c < w.count; ++c) {
      const size_t i = r * w.count + c;
      out[r].push_back(i < w.cells.size() ? std::move(w.cells[i]) : w.pad);
    }
  }
  return out;
}

ArrayValue wrapcols(FunctionCall& call) {
  Wrapping w = wrapping(call);
  if (w.lines == 0) return {};
  ArrayValue out(w.count);
  for (size_t r = 0; r < w.count; ++r) {
    out[r].reserve(w.lines);
    for (size_t c = 0; c < w.lines; ++c) {
      const size_t i = c * w.count + r;
      out[r].push_back(i < w.cells.size() ? std::move(w.cells[i]) : w.pad);
    }
  }
  return out;
}

// ---- TOCOL, TOROW --------------------------------------------------------------------------------------
// What ignore drops: 1 empty cells and empty texts, 2 error values, 3 both, anything else nothing.
bool ignored(const CellValue& v, double ignore) {
  const bool blanks = ignore == 1 || ignore == 3;
  const bool errors = ignore == 2 || ignore == 3;
  if (blanks && (v.isEmpty() || (v.isText() && v.text().empty()))) return true;
  return errors && v.isError();
}

// The cells row by row, or with scan_by_column column by column over the first row's width, less those
// that ignore drops.
std::vector<CellValue> lineOfCells(FunctionCall& call) {
  ArrayValue grid = call.grid(0);
  const double ignore = arrays::strictCount(call, 1, 0, true);
  std::optional<CellValue> byColumn = arrays::optionalValue(call, 2, true);
  std::vector<CellValue> cells;
  if (byColumn && isTruthy(*byColumn)) {
    const size_t width = arrays::firstRowWidth(grid);
    for (size_t c = 0; c < width; ++c) {
      for (Row& row : grid) cells.push_back(c < row.size() ? std::move(row[c]) : CellValue());
    }
  } else {
    cells = arrays::cellsOf(std::move(grid));
  }
  std::erase_if(cells, [ignore](const CellValue& v) { return ignored(v, ignore); });
  return cells;
}

ArrayValue tocol(FunctionCall& call) {
  ArrayValue out;
  for (CellValue& v : lineOfCells(call)) out.push_back(Row{std::move(v)});
  return out;
}

ArrayValue torow(FunctionCall& call) {
  std::vector<CellValue> cells = lineOfCells(call);
  if (cells.empty()) return {};
  return ArrayValue{std::move(cells)};
}

// Nested: the first of the first argument's values that ignore (floored) keeps.
CellValue lineScalar(FunctionCall& call) {
  const double ignore = std::floor(call.numberOr(1, 0));
  for (CellValue& v : call.flatten(0, 1)) {
    if (!ignored(v, ignore)) return std::move(v);
  }
  return CellValue(std::string());
}

// ---- CHOOSECOLS, CHOOSEROWS ----------------------------------------------------------------------------
// The position a choice k names in a list of `size` items: k > 0 counts from the start, k < 0 from the
// end; nothing for 0, a fraction or a position outside the list.
std::optional<size_t> chosen(double k, size_t size) {
  const double at = k > 0 ? k - 1 : static_cast<double>(size) + k;
  if (k == 0 || at != std::floor(at) || at < 0 || at >= static_cast<double>(size)) return std::nullopt;
  return static_cast<size_t>(at);
}

std::vector<double> choices(FunctionCall& call) {
  std::vector<double> list;
  for (size_t i = 1; i < call.count(); ++i) list.push_back(arrays::strictCount(call, i, 0, false));
  return list;
}

// For every row, the listed columns; one the row lacks is an empty cell.
ArrayValue choosecols(FunctionCall& call) {
  ArrayValue grid = call.grid(0);
  const std::vector<double> list = choices(call);
  arrays::checkGridSize(static_cast<double>(grid.size()), static_cast<double>(list.size()));
  ArrayValue out(grid.size());
  for (size_t r = 0; r < grid.size(); ++r) {
    for (double k : list) {
      std::optional<size_t> c = chosen(k, grid[r].size());
      out[r].push_back(c ? grid[r][*c] : CellValue());
    }
  }
  return out;
}

// The listed rows; one the grid lacks is a row without cells.
ArrayValue chooserows(FunctionCall& call) {
  ArrayValue grid = call.grid(0);
  const std::vector<double> list = choices(call);
  arrays::checkGridSize(static_cast<double>(arrays::longestRow(grid)), static_cast<double>(list.size()));
  ArrayValue out;
  for (double k : list) {
    std::optional<size_t> r = chosen(k, grid.size());
    out.push_back(r ? grid[*r] : Row{});
  }
  return out;
}

// ---- EXPAND --------------------------------------------------------------------------------------------
// Pads the grid with pad_with to at least rows x columns (counts below 1 count as 1, fractions round
// up); never cuts.
ArrayValue expand(FunctionCall& call) {
  ArrayValue grid = call.grid(0);
  if (grid.empty()) return grid;
  const double rows = std::max(1.0, std::ceil(call.number(1)));
  const double cols = std::max(1.0, std::ceil(call.numberOr(2, std::max<double>(1, grid.front().size()))));
  if (std::isnan(rows) || std::isnan(cols)) return grid;
  const double height = std::max(rows, static_cast<double>(grid.size()));
  const double width = std::max(cols, static_cast<double>(arrays::longestRow(grid)));
  arrays::checkGridSize(height, width);
  const CellValue pad = call.valueOr(3, CellValue(err::kNA));
  grid.resize(static_cast<size_t>(height));
  for (Row& row : grid) row.resize(static_cast<size_t>(width), pad);
  return grid;
}

// ---- TEXTSPLIT, SPLIT ----------------------------------------------------------------------------------
// Where the character that starts at byte i ends.
size_t characterEnd(std::string_view text, size_t i) {
  utf::decodeNext(text, i);
  return i;
}

// The text cut at every occurrence of a literal delimiter; the empty delimiter cuts between every two
// characters.
std::vector<std::string> cutText(std::string_view text, std::string_view delimiter) {
  std::vector<std::string> pieces;
  if (delimiter.empty()) {
    for (size_t i = 0, end; i < text.size(); i = end) {
      end = characterEnd(text, i);
      pieces.emplace_back(text.substr(i, end - i));
    }
    return pieces;
  }
  size_t start = 0;
  for (size_t at; (at = text.find(delimiter, start)) != std::string_view::npos;
       start = at + delimiter.size()) {
    pieces.emplace_back(text.substr(start, at - start));
  }
  pieces.emplace_back(text.substr(start));
  return pieces;
}

Row textRow(std::vector<std::string>&& pieces) {
  Row row;
  row.reserve(pieces.size());
  for (std::string& piece : pieces) row.emplace_back(std::move(piece));
  return row;
}

// The text cut into rows at row_delimiter and every row into cells at col_delimiter (default ",").
ArrayValue textsplit(FunctionCall& call) {
  const std::string text = call.text(0);
  std::optional<CellValue> colArg = arrays::optionalValue(call, 1, true);
  const std::string colDelimiter = colArg ? toText(*colArg) : std::string(",");
  std::optional<CellValue> rowArg = arrays::optionalValue(call, 2, true);
  const std::string rowDelimiter = rowArg ? toText(*rowArg) : std::string();
  if (rowDelimiter.empty()) return ArrayValue{textRow(cutText(text, colDelimiter))};
  ArrayValue out;
  for (const std::string& line : cutText(text, rowDelimiter))
    out.push_back(textRow(cutText(line, colDelimiter)));
  return out;
}

// One row of pieces: with split_by_each every character of the delimiter separates, otherwise the whole
// delimiter does; remove_empty_text drops the empty pieces.
ArrayValue split(FunctionCall& call) {
  const std::string text = call.text(0);
  const std::string delimiter = call.text(1);
  const bool byEach = arrays::switchOr(call, 2, true);
  const bool removeEmpty = arrays::switchOr(call, 3, true);
  std::vector<std::string> pieces;
  if (!byEach) {
    pieces = cutText(text, delimiter);
  } else if (delimiter.empty()) {
    pieces.push_back(text);
  } else {
    const std::vector<std::string> separators = cutText(delimiter, "");
    size_t start = 0;
    for (size_t i = 0; i < text.size();) {
      const std::string* hit = nullptr;
      for (const std::string& s : separators) {
        if (text.compare(i, s.size(), s) == 0) hit = &s;
      }
      if (hit) {
        pieces.push_back(text.substr(start, i - start));
        i += hit->size();
        start = i;
      } else {
        i = characterEnd(text, i);
      }
    }
    pieces.push_back(text.substr(start));
  }
  if (removeEmpty) std::erase_if(pieces, [](const std::string& p) { return p.empty(); });
  if (pieces.empty()) return {};
  return ArrayValue{textRow(std::move(pieces))};
}

}  // namespace

FunctionTable arraysReshapeFunctions() {
  static constexpr FunctionRow rows[] = {
      // name        min max        flags scalar form                     array form
      {"FLATTEN", 1, 1, 0, nullptr, flatten},
      {"TRANSPOSE", 1, 1, 0, nullptr, transpose},
      {"TAKE", 1, 3, 0, takeScalar, take},
      {"DROP", 1, 3, 0, dropScalar, drop},
      {"VSTACK", 0, kAnyCount, 0, arrays::firstOfAllArguments, vstack},
      {"HSTACK", 0, kAnyCount, 0, arrays::firstOfAllArguments, hstack},
      {"WRAPROWS", 1, 3, 0, arrays::firstOfFirstArgument, wraprows},
      {"WRAPCOLS", 1, 3, 0, arrays::firstOfFirstArgument, wrapcols},
      {"TOCOL", 1, 3, 0, lineScalar, tocol},
      {"TOROW", 1, 3, 0, lineScalar, torow},
      {"CHOOSECOLS", 1, kAnyCount, 0, arrays::firstOfFirstArgument, choosecols},
      {"CHOOSEROWS", 1, kAnyCount, 0, arrays::firstOfFirstArgument, chooserows},
      {"EXPAND", 2, 4, 0, arrays::firstOfFirstArgument, expand},
      {"TEXTSPLIT", 1, kAnyCount, 0, nullptr, textsplit},
      {"SPLIT", 2, 4, 0, nullptr, split},
  };
  return rows;
}

}  // namespace vg
