// Reading a pivot record into its typed form, and the calculated-value arithmetic.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "core/analysis/pivot_engine.h"
#include "core/support/js_number.h"

namespace vg {
namespace {

constexpr std::string_view kAggregations[] = {"sum", "average", "count", "min", "max", "countDistinct",
                                              "product", "stddev", "variance"};

const std::string* textOf(const Json& record, const char* name) {
  if (!record.is_object()) return nullptr;
  auto it = record.find(name);
  return it != record.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

const Json* listOf(const Json& record, const char* name) {
  if (!record.is_object()) return nullptr;
  auto it = record.find(name);
  return it != record.end() && it->is_array() ? &*it : nullptr;
}

bool isFalse(const Json& record, const char* name) {
  auto it = record.find(name);
  return it != record.end() && it->is_boolean() && !it->get<bool>();
}

std::optional<int64_t> wholeNumber(const Json& record, const char* name) {
  auto it = record.find(name);
  if (it == record.end()) return std::nullopt;
  if (it->is_number_unsigned()) {
    const uint64_t u = it->get<uint64_t>();
    return u <= uint64_t(std::numeric_limits<int32_t>::max()) ? std::optional<int64_t>(int64_t(u)) : std::nullopt;
  }
  if (it->is_number_integer()) return it->get<int64_t>();
  if (it->is_number_float()) {
    const double d = it->get<double>();
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9e15) return static_cast<int64_t>(d);
  }
  return std::nullopt;
}

std::optional<PivotSourceRange> sourceRangeOf(const Json& record) {
  auto it = record.find("sourceRange");
  if (it == record.end() || !it->is_object()) return std::nullopt;
  const Json& r = *it;
  PivotSourceRange range;
  if (const std::string* sheet = textOf(r, "sheet")) range.sheet = *sheet;
  else return std::nullopt;
  auto sr = wholeNumber(r, "startRow"), sc = wholeNumber(r, "startCol");
  auto er = wholeNumber(r, "endRow"), ec = wholeNumber(r, "endCol");
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  if (!sr || !sc || !er || !ec || *sr < 0 || *sc < 0 || *er > kMax || *ec > kMax || *sr > *er || *sc > *ec)
    return std::nullopt;
  range.startRow = *sr, range.startCol = *sc, range.endRow = *er, range.endCol = *ec;
  return range;
}

std::vector<PivotAxisField> axisFields(const Json& record, const char* name) {
  std::vector<PivotAxisField> out;
  const Json* list = listOf(record, name);
  if (!list) return out;
  for (const Json& entry : *list) {
    const std::string* field = textOf(entry, "field");
    if (!field) continue;
    PivotAxisField f{*field};
    if (const std::string* sort = textOf(entry, "sortOrder"); sort && *sort == "desc") f.sortOrder = PivotSort::kDesc;
    else if (sort && *sort == "none") f.sortOrder = PivotSort::kNone;
    if (const std::string* grouping = textOf(entry, "dateGrouping")) f.dateGrouping = dateGroupingFromText(*grouping);
    out.push_back(std::move(f));
  }
  return out;
}

ShowValuesAs showValuesAsFromText(const std::string* text) {
  if (!text) return ShowValuesAs::kNormal;
  static const std::pair<std::string_view, ShowValuesAs> kModes[] = {
      {"percentOfGrandTotal", ShowValuesAs::kPercentOfGrandTotal},
      {"percentOfColumnTotal", ShowValuesAs::kPercentOfColumnTotal},
      {"percentOfRowTotal", ShowValuesAs::kPercentOfRowTotal},
      {"runningTotal", ShowValuesAs::kRunningTotal},
      {"percentRunningTotal", ShowValuesAs::kPercentRunningTotal},
      {"differenceFrom", ShowValuesAs::kDifferenceFrom},
  };
  for (const auto& [name, mode] : kModes)
    if (*text == name) return mode;
  return ShowValuesAs::kNormal;
}

}  // namespace

PivotTableConfig pivotConfigFromJson(const Json& record) {
  PivotTableConfig config;
  if (!record.is_object()) return config;
  if (const std::string* id = textOf(record, "id")) config.id = *id;
  config.sourceRange = sourceRangeOf(record);
  config.rows = axisFields(record, "rows");
  config.columns = axisFields(record, "columns");
  if (const Json* list = listOf(record, "values")) {
    for (const Json& entry : *list) {
      const std::string* field = textOf(entry, "field");
      const std::string* aggregation = textOf(entry, "aggregation");
      if (!field || !aggregation) continue;
      if (std::find(std::begin(kAggregations), std::end(kAggregations), *aggregation) == std::end(kAggregations))
        continue;
      PivotValueField v{*field, *aggregation, "", ShowValuesAs::kNormal};
      if (const std::string* alias = textOf(entry, "alias")) v.alias = *alias;
      v.showValuesAs = showValuesAsFromText(textOf(entry, "showValuesAs"));
      config.values.push_back(std::move(v));
    }
  }
  if (const Json* list = listOf(record, "filters")) {
    for (const Json& entry : *list) {
      const std::string* field = textOf(entry, "field");
      if (!field) continue;
      PivotFilter f{*field, {}};
      if (const Json* values = listOf(entry, "values"))
        for (const Json& v : *values)
          if (v.is_string()) f.values.push_back(v.get<std::string>());
      config.filters.push_back(std::move(f));
    }
  }
  if (const std::string* target = textOf(record, "targetSheetId")) config.targetSheetId = *target;
  if (const std::string* layout = textOf(record, "layoutMode")) {
    if (*layout == "compact") config.layoutMode = PivotLayout::kCompact;
    else if (*layout == "outline") config.layoutMode = PivotLayout::kOutline;
  }
  if (const Json* list = listOf(record, "calculatedValues")) {
    for (const Json& entry : *list) {
      const std::string* name = textOf(entry, "name");
      const std::string* formula = textOf(entry, "formula");
      if (!name || !formula) continue;
      config.calculatedValues.push_back({*name, *formula});
    }
  }
  config.showGrandTotal = !isFalse(record, "showGrandTotal");
  config.showSubtotals = !isFalse(record, "showSubtotals");
  return config;
}

// ---- calculated values ----------------------------------------------------------------------------------

namespace {

constexpr std::size_t kMaxCalculationLength = 1000;
constexpr int kMaxCalculationDepth = 64;

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

struct Token {
  enum Kind { kNumber, kOperator } kind;
  double number = 0;
  char op = 0;
};

struct DepthExceeded {};

class Calculation {
 public:
  explicit Calculation(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  double expression(int depth) {
    if (depth > kMaxCalculationDepth) throw DepthExceeded{};
    double value = term(depth);
    while (isOperator('+') || isOperator('-')) {
      const char op = tokens_[at_++].op;
      const double rhs = term(depth);
      value = op == '+' ? value + rhs : value - rhs;
    }
    return value;
  }

 private:
  bool isOperator(char op) const {
    return at_ < tokens_.size() && tokens_[at_].kind == Token::kOperator && tokens_[at_].op == op;
  }

  double term(int depth) {
    double value = unary(depth);
    while (isOperator('*') || isOperator('/')) {
      const char op = tokens_[at_++].op;
      const double rhs = unary(depth);
      if (op == '*') value *= rhs;
      else value = rhs == 0 ? 0 : value / rhs;
    }
    return value;
  }

  double unary(int depth) {
    if (depth > kMaxCalculationDepth) throw DepthExceeded{};
    if (isOperator('-')) {
      ++at_;
      return -unary(depth + 1);
    }
    if (isOperator('+')) {
      ++at_;
      return unary(depth + 1);
    }
    return primary(depth);
  }

  double primary(int depth) {
    if (at_ >= tokens_.size()) return 0;
    const Token& t = tokens_[at_++];
    if (t.kind == Token::kNumber) return t.number;
    if (t.op == '(') {
      const double value = expression(depth + 1);
      if (isOperator(')')) ++at_;
      return value;
    }
    return 0;  // any other token stands for 0
  }

  std::vector<Token> tokens_;
  std::size_t at_ = 0;
};

}  // namespace

double evaluatePivotCalculation(std::string_view formula, const std::unordered_map<std::string, double>& scope) {
  if (formula.empty() || formula.size() > kMaxCalculationLength) return 0;
  for (char c : formula) {
    if (!isLetter(c) && !isDigit(c) && std::string_view(" _.+-*/()").find(c) == std::string_view::npos) return 0;
  }
  std::vector<Token> tokens;
  for (std::size_t i = 0; i < formula.size();) {
    const char c = formula[i];
    if (isLetter(c) || c == '_') {
      std::size_t j = i + 1;
      while (j < formula.size() && (isLetter(formula[j]) || isDigit(formula[j]) || formula[j] == '_')) ++j;
      auto it = scope.find(std::string(formula.substr(i, j - i)));
      tokens.push_back({Token::kNumber, it == scope.end() ? 0.0 : it->second});
      i = j;
    } else if (isDigit(c) || c == '.') {
      std::size_t j = i;
      while (j < formula.size() && (isDigit(formula[j]) || formula[j] == '.')) ++j;
      tokens.push_back({Token::kNumber, js::parseFloat(formula.substr(i, j - i))});
      i = j;
    } else if (c == ' ') {
      ++i;
    } else {
      tokens.push_back({Token::kOperator, 0, c});
      ++i;
    }
  }
  try {
    const double value = Calculation(std::move(tokens)).expression(0);
    return std::isfinite(value) ? value : 0;
  } catch (const DepthExceeded&) {
    return 0;
  }
}

}  // namespace vg
