// Information functions: what kind a value is (the IS functions, TYPE, N, T, ERROR.TYPE, NA), what a
// reference is (ISREF, ISFORMULA, FORMULATEXT, CELL), and where the formula runs (SHEET, SHEETS, INFO).
//
// Error values are texts beginning with "#": they are errors for ISERROR and friends and texts for the
// tests that look only at the kind (TYPE gives 2, T returns them).
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "core/formula/function_frame.h"
#include "core/formula/values.h"
#include "core/model/addressing.h"

namespace vg {

namespace {

// The program's own answers to INFO.
constexpr std::string_view kSystemName = "Vellumgrid";
constexpr std::string_view kRelease = "0.2.0";

std::string lowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool isExactly(const CellValue& value, std::string_view text) {
  const std::string* t = value.ifText();
  return t && *t == text;
}

// ---- IS functions -----------------------------------------------------------------------------------------
CellValue isblank(FunctionCall& call) {
  CellValue v = call.value(0);
  return v.isEmpty() || isExactly(v, "");
}

CellValue istext(FunctionCall& call) {
  CellValue v = call.value(0);
  return v.isText() && !v.isError();
}

CellValue isnontext(FunctionCall& call) {
  CellValue v = call.value(0);
  return !v.isText() || v.isError();
}

CellValue isnumber(FunctionCall& call) { return call.value(0).isNumber(); }

CellValue islogical(FunctionCall& call) { return call.value(0).isBool(); }

CellValue iserror(FunctionCall& call) { return call.value(0).isError(); }

CellValue iserr(FunctionCall& call) {
  std::string t = call.text(0);
  return !t.empty() && t[0] == '#' && t != err::kNA;
}

CellValue isna(FunctionCall& call) { return isExactly(call.value(0), err::kNA); }

// The number rounded down toward minus infinity: -2.5 becomes -3, which is odd.
CellValue iseven(FunctionCall& call) { return std::fmod(std::floor(call.number(0)), 2) == 0; }

CellValue isodd(FunctionCall& call) { return std::fmod(std::floor(call.number(0)), 2) != 0; }

// Looks at how the argument is written, not at its value: a cell or a rectangle reference, with or
// without a sheet. Names and 3-D references are not references here.
CellValue isref(FunctionCall& call) {
  if (!call.has(0)) return false;
  NodeType type = call.node(0).type;
  return type == NodeType::kCell || type == NodeType::kRange || type == NodeType::kSpillRef;
}

// The cell a reference argument points at: the cell itself, or the first corner of a range as written.
struct ReferencedCell {
  int32_t row;
  int32_t col;
  std::optional<std::string_view> sheet;
};

std::optional<ReferencedCell> referencedCell(const FunctionCall& call, size_t i) {
  if (!call.has(i)) return std::nullopt;
  const FormulaNode& node = call.node(i);
  if (node.type != NodeType::kCell && node.type != NodeType::kRange) return std::nullopt;
  std::optional<std::string_view> sheet;
  if (node.hasSheet()) sheet = node.sheet;
  return ReferencedCell{node.row, node.col, sheet};
}

CellValue isformula(FunctionCall& call) {
  std::optional<ReferencedCell> cell = referencedCell(call, 0);
  return cell && call.hooks().isFormula(cell->row, cell->col, cell->sheet);
}

// ---- TYPE, N, T, NA, ERROR.TYPE ---------------------------------------------------------------------------
CellValue type(FunctionCall& call) {
  CellValue v = call.value(0);
  if (v.isNumber()) return 1.0;
  if (v.isText()) return 2.0;
  if (v.isBool()) return 4.0;
  return 0.0;
}

CellValue n(FunctionCall& call) {
  CellValue v = call.value(0);
  if (const double* d = v.ifNumber()) return *d;
  if (const bool* b = v.ifBool(); b && *b) return 1.0;
  return 0.0;
}

CellValue t(FunctionCall& call) {
  CellValue v = call.value(0);
  if (v.isText()) return v;
  return std::string();
}

CellValue na(FunctionCall&) { return CellValue(err::kNA); }

// Errors without a code ("#SPILL!", "#CALC!", "#ERROR!") and non-errors give "#N/A".
CellValue errorType(FunctionCall& call) {
  static constexpr std::string_view kCodes[] = {err::kNull, err::kDiv0, err::kValue, err::kRef,
                                                err::kName, err::kNum,  err::kNA};
  CellValue v = call.value(0);
  if (const std::string* t = v.ifText()) {
    for (size_t i = 0; i < std::size(kCodes); ++i) {
      if (*t == kCodes[i]) return static_cast<double>(i + 1);
    }
  }
  return CellValue(err::kNA);
}

// ---- FORMULATEXT ------------------------------------------------------------------------------------------
// The formula of the referenced cell (a range: its first corner as written), with its "=". A cell that holds
// no formula gives its value's text when that begins with "=", else "#N/A".
CellValue formulatext(FunctionCall& call) {
  if (std::optional<ReferencedCell> cell = referencedCell(call, 0)) {
    if (std::optional<std::string> formula = call.hooks().formulaText(cell->row, cell->col, cell->sheet)) {
      if (formula->empty() || (*formula)[0] != '=') formula->insert(0, "=");
      return std::move(*formula);
    }
  }
  std::string text = call.text(0);
  if (!text.empty() && text[0] == '=') return text;
  return CellValue(err::kNA);
}

// ---- CELL -------------------------------------------------------------------------------------------------
// The second argument must be written as one cell; its value comes from the sheet it names.
CellValue cell(FunctionCall& call) {
  std::string info = lowerAscii(call.text(0));
  if (!call.has(1) || call.node(1).type != NodeType::kCell) return CellValue(err::kValue);
  const FormulaNode& ref = call.node(1);
  if (info == "type") {
    CellValue v = call.value(1);
    if (v.isNumber()) return "v";
    if (const std::string* t = v.ifText()) return t->empty() ? "b" : "l";
    return "b";
  }
  if (info == "contents") {
    CellValue v = call.value(1);
    if (v.isEmpty()) return std::string();
    return v;
  }
  if (info == "col") return static_cast<double>(ref.col) + 1;
  if (info == "row") return static_cast<double>(ref.row) + 1;
  if (info == "address") {
    return "$" + columnToLetters(ref.col) + "$" + std::to_string(static_cast<int64_t>(ref.row) + 1);
  }
  return CellValue(err::kValue);
}

// ---- INFO, SHEET, SHEETS ----------------------------------------------------------------------------------
CellValue info(FunctionCall& call) {
  std::string type = lowerAscii(call.text(0));
  if (type == "osversion") return std::string(kSystemName) + " " + std::string(kRelease);
  if (type == "system") return kSystemName;
  if (type == "release") return kRelease;
  return CellValue(err::kValue);
}

// Positions count among the visible sheets, from 1; without a sheet list every answer is 1.
CellValue sheet(FunctionCall& call) {
  if (!call.has(0)) {
    std::optional<SheetList> list = call.hooks().sheetList();
    return list ? static_cast<double>(list->activeIndex) + 1 : 1.0;
  }
  std::string name = call.text(0);
  std::optional<SheetList> list = call.hooks().sheetList();
  if (!list) return 1.0;
  for (size_t i = 0; i < list->names.size(); ++i) {
    if (textEqualsIgnoreCase(list->names[i], name)) return static_cast<double>(i) + 1;
  }
  return CellValue(err::kNA);
}

CellValue sheets(FunctionCall& call) {
  std::optional<SheetList> list = call.hooks().sheetList();
  return list ? static_cast<double>(list->count) : 1.0;
}

}  // namespace

FunctionTable infoFunctions() {
  static constexpr FunctionRow rows[] = {
      // name        min max flags scalar form
      {"ISBLANK", 1, 1, 0, isblank},
      {"ISTEXT", 1, 1, 0, istext},
      {"ISNONTEXT", 1, 1, 0, isnontext},
      {"ISNUMBER", 1, 1, 0, isnumber},
      {"ISLOGICAL", 1, 1, 0, islogical},
      {"ISERROR", 1, 1, 0, iserror},
      {"ISERR", 1, 1, 0, iserr},
      {"ISNA", 1, 1, 0, isna},
      {"ISEVEN", 1, 1, 0, iseven},
      {"ISODD", 1, 1, 0, isodd},
      {"ISREF", 0, 1, 0, isref},
      {"ISFORMULA", 0, 1, 0, isformula},
      {"TYPE", 1, 1, 0, type},
      {"N", 1, 1, 0, n},
      {"T", 1, 1, 0, t},
      {"NA", 0, 0, 0, na},
      {"ERROR.TYPE", 1, 1, 0, errorType},
      {"FORMULATEXT", 1, 1, 0, formulatext},
      {"CELL", 1, 2, 0, cell},
      {"INFO", 1, 1, 0, info},
      {"SHEET", 0, 1, 0, sheet},
      {"SHEETS", 0, 0, 0, sheets},
  };
  return rows;
}

}  // namespace vg
