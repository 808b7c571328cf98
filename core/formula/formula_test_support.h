// Test support for formula tests of every function family: a small workbook of plain values (several
// sheets, workbook names, spills) with engine hooks wired to it, and readable printing of values. Header
// only; included by *_test.cpp files.
#pragma once

#include <cmath>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/formula/evaluator.h"
#include "core/formula/grid_reader.h"
#include "core/formula/parser.h"
#include "core/formula/values.h"
#include "core/model/cell.h"

namespace vg {

// Writes what a user types into a cell record: text starting with "=" becomes its formula, anything else
// its value, with any earlier formula and computed value dropped.
inline void typeIntoCell(Cell& cell, CellValue value) {
  if (const std::string* text = value.ifText(); text && text->starts_with('=')) {
    cell.value = CellValue();
    cell.setFormula(text->substr(1));
  } else {
    cell.setFormula(std::nullopt);
    cell.setComputedValue(std::nullopt);
    cell.value = std::move(value);
  }
}

inline void PrintTo(const CellValue& value, std::ostream* os) {
  if (value.isEmpty()) {
    *os << "<empty>";
  } else if (value.isText()) {
    *os << '"' << value.text() << '"';
  } else if (value.isBool()) {
    *os << (value.boolean() ? "TRUE" : "FALSE");
  } else {
    *os << toText(value);
  }
}

class TestBook {
 public:
  TestBook() {
    hooks.setNamedRangeResolver([this](std::string_view name) -> std::optional<NamedRangeEntry> {
      std::string upper(name);
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      auto it = names.find(upper);
      if (it == names.end()) return std::nullopt;
      return it->second;
    });
    hooks.setSheetListProvider([this]() -> std::optional<SheetList> {
      return SheetList{static_cast<int>(sheetNames.size()), 0, sheetNames};
    });
  }

  // Adds a sheet after Sheet1; answers its index for set().
  SheetIndex addSheet(const std::string& name) {
    sheetNames.push_back(name);
    return reader.addSheet(name);
  }
  void set(std::string_view a1, CellValue value, SheetIndex sheet = kCurrentSheet) {
    reader.set(a1, std::move(value), sheet);
  }
  // A workbook name for a cell or range given as A1 text ("B2", "B2:B5"), optionally on a sheet.
  void name(const std::string& upperName, std::string_view a1, std::optional<std::string> sheet = {}) {
    NamedRangeEntry entry;
    if (auto range = parsePlainA1Range(a1)) {
      entry.start = {range->start.row, range->start.col};
      entry.end = {range->end.row, range->end.col};
    } else if (auto cell = parsePlainA1(a1)) {
      entry.start = entry.end = {cell->row, cell->col};
    }
    entry.sheetName = std::move(sheet);
    names[upperName] = entry;
  }
  // A workbook name holding a formula ("=LAMBDA(x, x*2)").
  void formulaName(const std::string& upperName, std::string formula) {
    NamedRangeEntry entry;
    entry.formula = std::move(formula);
    names[upperName] = entry;
  }

  EvalResult result(std::string_view formula) const { return evaluateFormula(formula, reader, hooks); }
  CellValue eval(std::string_view formula) const { return result(formula).value; }

  GridReader reader;
  EngineHooks hooks;
  std::map<std::string, NamedRangeEntry> names;
  std::vector<std::string> sheetNames{"Sheet1"};
};

// Values compare as the engine sees them, except that NaN equals NaN so tables can expect it.
inline bool sameValue(const CellValue& a, const CellValue& b) {
  if (a.isNumber() && b.isNumber() && std::isnan(a.number()) && std::isnan(b.number())) return true;
  return a == b;
}

}  // namespace vg
