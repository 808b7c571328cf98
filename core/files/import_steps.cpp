#include "core/files/import_steps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <stdexcept>
#include <unordered_map>

#include "core/support/collation.h"
#include "core/support/js_number.h"
#include "core/support/utf.h"

namespace vg {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const CollatorOptions kSortCollation{.numeric = true, .ignoreCase = true, .ignoreAccents = true};

std::string trimmed(std::string_view s) { return std::string(js::trimJs(s)); }

std::vector<std::string> splitAt(std::string_view text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    parts.emplace_back(
        text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// Names split at commas, trimmed, empty ones dropped.
std::vector<std::string> nameList(std::string_view text) {
  std::vector<std::string> names;
  for (const std::string& part : splitAt(text, ',')) {
    std::string name = trimmed(part);
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

// The first header equal to the trimmed name, ignoring case.
std::optional<size_t> findColumn(const std::vector<std::string>& headers, std::string_view name) {
  const std::string wanted = utf::toLower(js::trimJs(name));
  for (size_t i = 0; i < headers.size(); ++i)
    if (utf::toLower(headers[i]) == wanted) return i;
  return std::nullopt;
}

const DatasetValue& at(const DatasetRow& row, size_t column) {
  static const DatasetValue kNull;
  return column < row.size() ? row[column] : kNull;
}

bool isBlank(const DatasetValue& v) {
  if (v.isEmpty()) return true;
  const std::string* s = v.ifText();
  return s && js::trimJs(*s).empty();
}

// Decimal numbers only: optional blanks around, a sign, digits with a fraction, an exponent. Blank text
// and null are 0; anything else (hex, "Infinity", words) is not a number.
double decimalNumber(std::string_view text) {
  const std::string_view s = js::trimJs(text);
  if (s.empty()) return 0;
  size_t i = 0;
  if (s[i] == '+' || s[i] == '-') ++i;
  size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return kNaN;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exponent = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exponent;
    if (exponent == 0) return kNaN;
  }
  if (i != s.size()) return kNaN;
  return js::numberFromText(s);
}

double numberOf(const DatasetValue& v) {
  if (const double* n = v.ifNumber()) return *n;
  if (const std::string* s = v.ifText()) return decimalNumber(*s);
  return v.isEmpty() ? 0 : kNaN;
}

double cellCount(const ImportDataset& data) {
  double cells = static_cast<double>(data.headers.size());
  for (const DatasetRow& row : data.rows) cells += static_cast<double>(row.size());
  return cells;
}

void refuseOver(bool over, double limit) {
  if (over) throw ImportCellBudgetError(limit, ImportStage::kPreflight);
}

// ---- the steps; each changes `data` (the pipeline's own copy) or leaves it alone ----

void trimStep(ImportDataset& data, std::string_view, double) {
  for (std::string& h : data.headers) h = trimmed(h);
  for (DatasetRow& row : data.rows)
    for (DatasetValue& v : row)
      if (const std::string* s = v.ifText()) {
        const std::string_view t = js::trimJs(*s);
        if (t.size() != s->size()) v = std::string(t);
      }
}

void removeBlankRowsStep(ImportDataset& data, std::string_view, double) {
  std::erase_if(data.rows,
                [](const DatasetRow& row) { return std::all_of(row.begin(), row.end(), isBlank); });
}

void uppercaseHeadersStep(ImportDataset& data, std::string_view, double) {
  for (std::string& h : data.headers) h = utf::toUpper(h);
}

void selectColumnsStep(ImportDataset& data, std::string_view config, double limit) {
  std::vector<size_t> columns;
  for (const std::string& name : nameList(config))
    if (auto column = findColumn(data.headers, name)) columns.push_back(*column);
  if (columns.empty()) return;
  refuseOver(gridExceedsBudget(static_cast<double>(data.rows.size()) + 1, static_cast<double>(columns.size()),
                               limit),
             limit);
  std::vector<std::string> headers;
  for (size_t c : columns) headers.push_back(data.headers[c]);
  for (DatasetRow& row : data.rows) {
    DatasetRow picked;
    picked.reserve(columns.size());
    for (size_t c : columns) picked.push_back(at(row, c));
    row = std::move(picked);
  }
  data.headers = std::move(headers);
}

void renameColumnsStep(ImportDataset& data, std::string_view config, double) {
  std::map<std::string, std::string> renames;  // lower-cased old name -> new name
  for (const std::string& pair : splitAt(config, ',')) {
    const std::vector<std::string> sides = splitAt(pair, ':');
    if (sides.size() < 2) continue;
    std::string from = trimmed(sides[0]), to = trimmed(sides[1]);
    if (from.empty() || to.empty()) continue;
    renames[utf::toLower(from)] = std::move(to);
  }
  for (std::string& header : data.headers)
    if (auto it = renames.find(utf::toLower(header)); it != renames.end()) header = it->second;
}

void fillEmptyStep(ImportDataset& data, std::string_view config, double) {
  const std::string fill = trimmed(config);
  for (DatasetRow& row : data.rows)
    for (DatasetValue& v : row)
      if (v.isEmpty() || (v.ifText() && v.ifText()->empty())) v = fill;
}

void sortRowsStep(ImportDataset& data, std::string_view config, double) {
  const std::vector<std::string> parts = splitAt(config, ':');
  const std::string name = trimmed(parts[0]);
  if (name.empty()) return;
  const auto column = findColumn(data.headers, name);
  if (!column) return;
  const bool descending = parts.size() > 1 && utf::toLower(trimmed(parts[1])) == "desc";
  // Rows are ordered by index; each row's key is made once. Numbers need a text key only when they meet
  // texts (a number and a text compare by their texts).
  const size_t n = data.rows.size();
  std::vector<const DatasetValue*> values(n);
  bool anyText = false;
  for (size_t i = 0; i < n; ++i) {
    values[i] = &at(data.rows[i], *column);
    anyText = anyText || values[i]->isText();
  }
  std::vector<std::string> keys(anyText ? n : 0);
  // The first eight bytes of each key as one number, so most comparisons never reach the key itself.
  std::vector<uint64_t> heads(anyText ? n : 0);
  if (anyText) {
    for (size_t i = 0; i < n; ++i) {
      if (values[i]->isEmpty()) continue;
      keys[i] = collationSortKey(datasetValueText(*values[i]), kSortCollation);
      for (size_t b = 0; b < 8; ++b)
        heads[i] = (heads[i] << 8) | (b < keys[i].size() ? static_cast<unsigned char>(keys[i][b]) : 0u);
    }
  }
  std::vector<uint32_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(i);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t i, uint32_t j) {
    const DatasetValue &x = *values[i], &y = *values[j];
    if (x.isEmpty() || y.isEmpty()) return !x.isEmpty() && y.isEmpty();
    if (x.isNumber() && y.isNumber()) return x.number() < y.number();
    if (heads[i] != heads[j]) return heads[i] < heads[j];
    if (x == y) return false;
    return keys[i] < keys[j];
  });
  if (descending) std::reverse(order.begin(), order.end());
  std::vector<DatasetRow> sorted;
  sorted.reserve(n);
  for (uint32_t index : order) sorted.push_back(std::move(data.rows[index]));
  data.rows = std::move(sorted);
}

void filterRowsStep(ImportDataset& data, std::string_view config, double) {
  const std::vector<std::string> parts = splitAt(config, ':');
  if (parts.size() < 2) return;
  const std::string name = trimmed(parts[0]), op = trimmed(parts[1]);
  if (name.empty() || op.empty()) return;
  const auto column = findColumn(data.headers, name);
  if (!column) return;
  std::string value;
  for (size_t i = 2; i < parts.size(); ++i) value += (i > 2 ? ":" : "") + parts[i];
  value = trimmed(value);
  std::erase_if(data.rows,
                [&](const DatasetRow& row) { return !matchesFilter(at(row, *column), op, value); });
}

void formulaColumnStep(ImportDataset& data, std::string_view config, double limit) {
  const size_t colon = config.find(':');
  if (colon == std::string_view::npos) return;
  std::string name = trimmed(config.substr(0, colon));
  const std::string expression = trimmed(config.substr(colon + 1));
  if (name.empty() || expression.empty()) return;
  refuseOver(cellCount(data) + 1 + static_cast<double>(data.rows.size()) > limit, limit);
  std::vector<DatasetValue> values;
  values.reserve(data.rows.size());
  for (const DatasetRow& row : data.rows)
    values.push_back(evaluateColumnExpression(expression, data.headers, row));
  data.headers.push_back(std::move(name));
  for (size_t i = 0; i < data.rows.size(); ++i) data.rows[i].push_back(std::move(values[i]));
}

void groupByStep(ImportDataset& data, std::string_view config, double limit) {
  data = groupBy(data, config, limit);
}

struct StepKind {
  std::string_view type;
  void (*apply)(ImportDataset& data, std::string_view config, double limit);
};

constexpr StepKind kSteps[] = {
    {"trim", trimStep},
    {"removeBlankRows", removeBlankRowsStep},
    {"uppercaseHeaders", uppercaseHeadersStep},
    {"selectColumns", selectColumnsStep},
    {"renameColumns", renameColumnsStep},
    {"fillEmpty", fillEmptyStep},
    {"sortRows", sortRowsStep},
    {"filterRows", filterRowsStep},
    {"formulaColumn", formulaColumnStep},
    {"groupBy", groupByStep},
};

// The row read as a record from header text to value (a later duplicate header wins).
const DatasetValue* recordValue(const std::vector<std::string>& headers, const DatasetRow& row,
                                std::string_view name) {
  const DatasetValue* found = nullptr;
  for (size_t i = 0; i < headers.size(); ++i)
    if (headers[i] == name) found = &at(row, i);
  return found;
}

bool isOperandChar(char c, bool right) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ' ' ||
         c == '\t' || (right && (c == '.' || c == '-'));
}

std::optional<DatasetValue> arithmetic(std::string_view expr, const std::vector<std::string>& headers,
                                       const DatasetRow& row) {
  const size_t op = expr.find_first_of("+-*/");
  if (op == std::string_view::npos) return std::nullopt;
  const std::string_view leftText = js::trimJs(expr.substr(0, op)),
                         rightText = js::trimJs(expr.substr(op + 1));
  if (leftText.empty() || rightText.empty()) return std::nullopt;
  if (!std::all_of(leftText.begin(), leftText.end(), [](char c) { return isOperandChar(c, false); }))
    return std::nullopt;
  if (!std::all_of(rightText.begin(), rightText.end(), [](char c) { return isOperandChar(c, true); }))
    return std::nullopt;
  auto operand = [&](std::string_view text) -> DatasetValue {
    const DatasetValue* v = recordValue(headers, row, text);
    if (v && !v->isEmpty()) return *v;
    return decimalNumber(text);
  };
  const DatasetValue left = operand(leftText), right = operand(rightText);
  const double a = numberOf(left), b = numberOf(right);
  if (std::isfinite(a) && std::isfinite(b)) {
    switch (expr[op]) {
      case '+':
        return DatasetValue(a + b);
      case '-':
        return DatasetValue(a - b);
      case '*':
        return DatasetValue(a * b);
      default:
        return b == 0 ? DatasetValue() : DatasetValue(a / b);
    }
  }
  std::string text;
  appendDatasetValueText(text, left);
  text += expr[op];
  appendDatasetValueText(text, right);
  return DatasetValue(std::move(text));
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if ((s[i] | 0x20) != prefix[i]) return false;
  return true;
}

}  // namespace

std::vector<ImportStep> importStepsFromJson(const Json& steps) {
  std::vector<ImportStep> out;
  if (!steps.is_array()) return out;
  for (const Json& s : steps) {
    ImportStep step;
    if (s.is_object()) {
      if (auto id = s.find("id"); id != s.end() && id->is_string()) step.id = id->get<std::string>();
      if (auto type = s.find("type"); type != s.end() && type->is_string())
        step.type = type->get<std::string>();
      if (auto config = s.find("config"); config != s.end() && !config->is_null()) {
        if (config->is_string())
          step.config = config->get<std::string>();
        else
          step.configIsText = false;
      }
    }
    out.push_back(std::move(step));
  }
  return out;
}

ImportDataset applyImportPipeline(const ImportDataset& dataset, const std::vector<ImportStep>& steps,
                                  double limit) {
  if (steps.size() > kMaxImportSteps) throw std::invalid_argument(std::string(kTooManySteps));
  ImportDataset data = dataset;
  for (const ImportStep& step : steps) {
    if (!step.configIsText) continue;
    for (const StepKind& kind : kSteps) {
      if (kind.type != step.type) continue;
      kind.apply(data, step.config ? std::string_view(*step.config) : std::string_view(), limit);
      break;
    }
  }
  assertDatasetWithinBudget(data, limit);
  return data;
}

int compareDatasetValues(const DatasetValue& a, const DatasetValue& b) {
  if (a == b) return 0;
  if (a.isEmpty()) return 1;
  if (b.isEmpty()) return -1;
  if (a.isNumber() && b.isNumber()) return a.number() < b.number() ? -1 : (a.number() > b.number() ? 1 : 0);
  const int c = collate(datasetValueText(a), datasetValueText(b), kSortCollation);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool matchesFilter(const DatasetValue& cell, std::string_view op, std::string_view value) {
  const double a = numberOf(cell), b = decimalNumber(value);
  const bool numeric = std::isfinite(a) && std::isfinite(b);
  std::string o(op);
  for (char& c : o)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (o == "=" || o == "eq") return numeric ? a == b : datasetValueText(cell) == value;
  if (o == "!=" || o == "<>" || o == "neq") return numeric ? a != b : datasetValueText(cell) != value;
  // NaN on either side makes every ordering false.
  if (o == ">") return a > b;
  if (o == ">=") return a >= b;
  if (o == "<") return a < b;
  if (o == "<=") return a <= b;
  const std::string text = datasetValueText(cell);
  if (o == "contains") return utf::toLower(text).find(utf::toLower(value)) != std::string::npos;
  if (o == "startswith") return utf::toLower(text).starts_with(utf::toLower(value));
  if (o == "endswith") return utf::toLower(text).ends_with(utf::toLower(value));
  return false;
}

DatasetValue evaluateColumnExpression(std::string_view expression, const std::vector<std::string>& headers,
                                      const DatasetRow& row) {
  const std::string_view expr = js::trimJs(expression);
  if (auto result = arithmetic(expr, headers, row)) return std::move(*result);
  if (startsWithNoCase(expr, "concat(") && expr.ends_with(')')) {
    std::string out;
    for (const std::string& part : nameList(expr.substr(7, expr.size() - 8))) {
      const char q = part.front();
      if (part.size() >= 2 && (q == '"' || q == '\'') && part.back() == q) {
        out.append(part, 1, part.size() - 2);
      } else if (const DatasetValue* v = recordValue(headers, row, part); v && !v->isEmpty()) {
        appendDatasetValueText(out, *v);
      } else {
        out += part;
      }
    }
    return out;
  }
  if (const DatasetValue* v = recordValue(headers, row, expr)) return *v;
  const double n = js::numberFromText(expr);
  if (!std::isnan(n)) return n;
  return std::string(expr);
}

ImportDataset groupBy(const ImportDataset& dataset, std::string_view config, double limit) {
  const std::vector<std::string> parts = splitAt(config, '|');
  if (parts.size() < 2) return dataset;
  const std::vector<std::string> keyNames = nameList(parts[0]);
  const std::string valueName = trimmed(parts[1]);
  std::string aggregator = parts.size() > 2 ? utf::toLower(trimmed(parts[2])) : std::string();
  if (aggregator.empty()) aggregator = "sum";
  if (keyNames.empty() || valueName.empty()) return dataset;
  std::vector<size_t> keyColumns;
  std::vector<std::string> keyHeaders;
  for (const std::string& name : keyNames) {
    if (auto column = findColumn(dataset.headers, name)) {
      keyColumns.push_back(*column);
      keyHeaders.push_back(name);
    }
  }
  const auto valueColumn = findColumn(dataset.headers, valueName);
  if (keyColumns.empty() || !valueColumn) return dataset;

  struct Group {
    size_t firstRow;
    std::vector<double> values;
  };
  std::vector<Group> groups;
  std::unordered_map<std::string, size_t> index;
  std::string tuple;
  for (size_t r = 0; r < dataset.rows.size(); ++r) {
    const DatasetRow& row = dataset.rows[r];
    // The tuple's identity as its JSON text would give it: 1 and "1" differ, null and NaN agree.
    tuple.clear();
    for (size_t c : keyColumns) {
      const DatasetValue& v = at(row, c);
      if (const double* n = v.ifNumber(); n && std::isfinite(*n)) {
        tuple += 'n';
        js::appendNumber(tuple, *n);
      } else if (const std::string* s = v.ifText()) {
        tuple += 's' + std::to_string(s->size()) + ':' + *s;
      } else {
        tuple += 'z';
      }
      tuple += '\x1f';
    }
    auto [it, added] = index.emplace(tuple, groups.size());
    if (added) groups.push_back({r, {}});
    const double n = numberOf(at(row, *valueColumn));
    if (std::isfinite(n)) groups[it->second].values.push_back(n);
  }
  refuseOver(gridExceedsBudget(static_cast<double>(groups.size()) + 1,
                               static_cast<double>(keyColumns.size() + 1), limit),
             limit);

  ImportDataset out;
  out.sourceName = dataset.sourceName;
  out.headers = keyHeaders;
  out.headers.push_back(utf::toUpper(aggregator) + "_" + valueName);
  out.rows.reserve(groups.size());
  for (const Group& g : groups) {
    DatasetRow row;
    for (size_t c : keyColumns) row.push_back(at(dataset.rows[g.firstRow], c));
    const std::vector<double>& v = g.values;
    double result = 0;
    if (aggregator == "count") {
      result = static_cast<double>(v.size());
    } else if (aggregator == "average" || aggregator == "avg") {
      for (double x : v) result += x;
      result = v.empty() ? 0 : result / static_cast<double>(v.size());
    } else if (aggregator == "max") {
      result = v.empty() ? 0 : *std::max_element(v.begin(), v.end());
    } else if (aggregator == "min") {
      result = v.empty() ? 0 : *std::min_element(v.begin(), v.end());
    } else {
      for (double x : v) result += x;
    }
    row.push_back(result);
    out.rows.push_back(std::move(row));
  }
  return out;
}

}  // namespace vg
