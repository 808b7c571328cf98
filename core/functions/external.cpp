// External, web and special functions: results from outside the workbook (through the engine hooks),
// links, pictures, in-cell charts and formula evaluation from text.
#include <cmath>

#include "core/formula/evaluator.h"
#include "core/formula/function_frame.h"
#include "core/formula/parser.h"
#include "core/formula/values.h"
#include "core/support/js_number.h"
#include "core/support/json.h"

namespace vg {

namespace {

// ---- EVALUATE ------------------------------------------------------------------------------------------
// Evaluates a text as a formula (without "=") in the current cell's context. Texts that do not parse give
// "#VALUE!"; one nested past the engine's limit fails the formula like any runaway nesting. The text is
// parsed outside the parse cache: it may change on every recalculation and must not grow the cache.
CellValue evaluateText(FunctionCall& call) {
  std::string text = call.text(0);
  if (text.empty() || text.front() == '#') return CellValue(err::kValue);
  FormulaTreePtr tree;
  try {
    tree = parseFormulaUncached(text);
  } catch (const FormulaParseError& failure) {
    if (std::string_view(failure.what()) == NestingLimitError().what()) throw NestingLimitError();
    return CellValue(err::kValue);
  }
  return evaluateNode(tree->root(), call.context());
}

// ---- HYPERLINK, IMAGE ---------------------------------------------------------------------------------
// The cell shows the label (or the address); the link target itself is taken from the formula text by
// the recalculation, which stores it on the cell.
CellValue hyperlink(FunctionCall& call) { return CellValue(call.has(1) ? call.text(1) : call.text(0)); }

// Only the address's text: the grid decides whether and how a picture is shown.
CellValue image(FunctionCall& call) { return CellValue(call.text(0)); }

// ---- SPARKLINE ------------------------------------------------------------------------------------------
// The in-cell chart as a marked text: "__SPARK__" and the JSON of its values, type and colour, which the
// grid draws in place of the text. A range gives its cells row by row (empty cells 0), anything else one
// number; type and colour are kept as written.
CellValue sparkline(FunctionCall& call) {
  std::string out = "__SPARK__{\"values\":[";
  auto add = [&](double v) {
    if (out.back() != '[') out += ',';
    out += std::isfinite(v) ? js::numberToString(v) : std::string("null");
  };
  if (call.range(0, false)) {
    const ArrayValue rows = call.grid(0);
    for (const auto& row : rows)
      for (const CellValue& v : row) add(toNumber(v));
  } else {
    add(toNumber(call.value(0)));
  }
  out += "],\"type\":";
  stringifyTo(out, Json(call.has(1) ? call.text(1) : std::string("line")));
  out += ",\"color\":";
  stringifyTo(out, Json(call.has(2) ? call.text(2) : std::string("#16a06d")));
  out += '}';
  return CellValue(std::move(out));
}

// ---- WEBSERVICE -----------------------------------------------------------------------------------------
// The text behind a web address, through the web import hook: "#BLOCKED!" while the workbook's external
// content is off, the fetched text once it landed, "#GETTING_DATA" until then.
CellValue webService(FunctionCall& call) {
  std::string url = call.text(0);
  if (url.empty()) return CellValue(err::kValue);
  std::optional<CellValue> answer = call.hooks().webImport(url, "text", std::nullopt);
  return answer ? std::move(*answer) : CellValue(err::kGettingData);
}

// ---- AI -------------------------------------------------------------------------------------------------
// One prompt to the AI provider through the AI hook, with an optional context: a range's rows joined by
// line feeds, their cells by tabs; any other value as its text.
CellValue ai(FunctionCall& call) {
  std::string prompt = call.text(0);
  if (prompt.empty()) return CellValue(err::kValue);
  std::string context;
  if (call.has(1)) {
    const ArrayValue rows = call.grid(1);
    for (size_t r = 0; r < rows.size(); ++r) {
      if (r > 0) context += '\n';
      for (size_t c = 0; c < rows[r].size(); ++c) {
        if (c > 0) context += '\t';
        appendText(context, rows[r][c]);
      }
    }
  }
  std::optional<CellValue> answer = call.hooks().ai(prompt, context);
  return answer ? std::move(*answer) : CellValue(err::kGettingData);
}

}  // namespace

FunctionTable externalFunctions() {
  static constexpr FunctionRow rows[] = {
      {"AI", 1, 2, 0, ai},
      {"EVALUATE", 1, 1, 0, evaluateText},
      {"HYPERLINK", 1, 2, 0, hyperlink},
      {"IMAGE", 1, 1, 0, image},
      {"SPARKLINE", 1, 3, 0, sparkline},
      {"WEBSERVICE", 1, 1, 0, webService},
  };
  return rows;
}

}  // namespace vg
