/*
 * Turns an imported table into another one by running a list of user-configured steps over a
 * private copy of it. Steps arrive as JSON, are read into type and config text, and the pipeline
 * looks up each type in a table of functions that edit the copy in place, so a step sees the
 * headers and rows its predecessors left. Steps that can enlarge the table, and grouping, compare
 * the coming size with the cell limit before they build anything, and the finished table is
 * checked once more. Sorting reduces values to integer ranks, while formula columns parse their
 * expression once and evaluate it for each row.
 */
#include "core/files/import_steps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "core/support/collation.h"
#include "core/support/js_number.h"
#include "core/support/utf.h"

namespace vg {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Shared by rankTexts and compareDatasetValues, so that sorting rows and comparing two values
// order texts alike. Numeric collation puts "item 2" before "item 10".
const CollatorOptions kSortCollation{.numeric = true, .ignoreCase = true, .ignoreAccents = true};

std::string trimmed(std::string_view s) { return std::string(js::trimJs(s)); }

// Gives one part more than there are separators, empty ones included: "a,,b" gives "a", "" and
// "b". Empty text gives one empty part, so callers may read parts[0] without a check.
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
  // Only the wanted name is trimmed. A header with outer blanks, such as " Qty", is not found
  // until a trim step has run.
  const std::string wanted = utf::toLower(js::trimJs(name));
  for (size_t i = 0; i < headers.size(); ++i)
    if (utf::toLower(headers[i]) == wanted) return i;
  return std::nullopt;
}

// Rows may be shorter than the header list, so a column past the row's end reads as null. The null
// is static, which keeps the returned reference valid after the call.
const DatasetValue& at(DatasetRows::ConstRow row, size_t column) {
  static const DatasetValue kNull;
  return column < row.size() ? row[column] : kNull;
}

// Text made only of blanks counts as blank here, whereas fillEmptyStep fills only null and
// zero-length text.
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
  // Counts digits on both sides of the point together, so "5." and ".5" pass while "." alone
  // fails.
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
  // The whole text must have been consumed: "12px" stops after two characters and is refused. The
  // conversion below therefore only sees plain decimal forms.
  if (i != s.size()) return kNaN;
  return js::numberFromText(s);
}

// Numbers pass through unchanged, even when not finite, so callers test the result with isfinite.
// Null counts as 0, the same as blank text.
double numberOf(const DatasetValue& v) {
  if (const double* n = v.ifNumber()) return *n;
  if (const std::string* s = v.ifText()) return decimalNumber(*s);
  return v.isEmpty() ? 0 : kNaN;
}

// Counts the values the rows really hold, not rows times headers, so a short row adds only its own
// length.
double cellCount(const ImportDataset& data) {
  return static_cast<double>(data.headers.size()) + static_cast<double>(data.rows.valueCount());
}

// Meant to be called before a step changes or builds anything, so that a refusal costs no large
// allocation.
void refuseOver(bool over, double limit) {
  if (over) throw ImportCellBudgetError(limit, ImportStage::kPreflight);
}

// The right operand may also hold a point and a minus sign, which lets "Qty*-0.5" read as
// arithmetic.
bool isOperandChar(char c, bool right) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ' ' ||
         c == '\t' || (right && (c == '.' || c == '-'));
}

// The prefix must be given in lower case. Setting bit 0x20 folds ASCII capitals, and "(" already
// has that bit, so it compares as itself.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if ((s[i] | 0x20) != prefix[i]) return false;
  return true;
}

// An expression read once against the headers, then evaluated row by row: which form it has, and which
// column each name in it refers to (the row read as a record: with duplicate headers the later wins).
class ColumnExpression {
 public:
  // The forms are tried in a fixed order: arithmetic, concat, a column name, and last a constant,
  // which accepts whatever is left.
  ColumnExpression(std::string_view expression, const std::vector<std::string>& headers) {
    const std::string_view expr = js::trimJs(expression);
    if (readArithmetic(expr, headers)) return;
    if (startsWithNoCase(expr, "concat(") && expr.ends_with(')')) {
      kind_ = Kind::kConcat;
      // Cuts the 7 characters of "concat(" and the closing parenthesis: "concat(A,B)" has 11
      // characters, leaving the 3 of "A,B". nameList drops empty parts, so front() below has a
      // character to read.
      for (std::string& part : nameList(expr.substr(7, expr.size() - 8))) {
        const char q = part.front();
        // The length test keeps a lone quote from serving as both its opening and its closing
        // mark.
        if (part.size() >= 2 && (q == '"' || q == '\'') && part.back() == q) {
          parts_.push_back({part.substr(1, part.size() - 2), std::nullopt});
        } else {
          // Must be looked up before the next line moves the text out of part.
          std::optional<size_t> column = recordColumn(headers, part);
          parts_.push_back({std::move(part), column});
        }
      }
      return;
    }
    if ((column_ = recordColumn(headers, expr))) {
      kind_ = Kind::kColumn;
      return;
    }
    kind_ = Kind::kConstant;
    // Text that converts to a number becomes a numeric constant; otherwise the trimmed expression
    // itself is the value for every row.
    const double n = js::numberFromText(expr);
    constant_ = std::isnan(n) ? DatasetValue(std::string(expr)) : DatasetValue(n);
  }

  DatasetValue evaluate(DatasetRows::ConstRow row) const {
    switch (kind_) {
      case Kind::kArithmetic:
        return arithmetic(row);
      case Kind::kConcat: {
        std::string out;
        for (const Part& part : parts_) {
          // A null value falls back to the part's own text, as an unknown name does. With the
          // headers First and Last, concat(First," ",Last) on the row "Ann", null gives "Ann
          // Last".
          if (part.column && !at(row, *part.column).isEmpty())
            appendDatasetValueText(out, at(row, *part.column));
          else
            out += part.text;
        }
        return out;
      }
      case Kind::kColumn:
        return at(row, *column_);
      case Kind::kConstant:
        break;
    }
    return constant_;
  }

 private:
  enum class Kind { kArithmetic, kConcat, kColumn, kConstant };
  struct Operand {
    std::optional<size_t> column;  // a header of that name, whose non-null value is the operand
    double number = 0;             // otherwise the name's own numeric conversion
  };
  struct Part {
    std::string text;  // a quoted part's inside, or the part as written
    std::optional<size_t> column;
  };

  // Matches case and blanks exactly and keeps the last hit, unlike findColumn, which ignores case
  // and takes the first.
  static std::optional<size_t> recordColumn(const std::vector<std::string>& headers, std::string_view name) {
    std::optional<size_t> found;
    for (size_t i = 0; i < headers.size(); ++i)
      if (headers[i] == name) found = i;
    return found;
  }

  // Left operand, one of + - * /, right operand, each operand made of the characters it may hold.
  bool readArithmetic(std::string_view expr, const std::vector<std::string>& headers) {
    // The first operator character splits the expression. In "Qty*-2" that is the "*", and the
    // minus stays with the right operand; "A-B*2" is no arithmetic, because "*" may not occur in
    // an operand.
    const size_t op = expr.find_first_of("+-*/");
    if (op == std::string_view::npos) return false;
    const std::string_view leftText = js::trimJs(expr.substr(0, op)),
                           rightText = js::trimJs(expr.substr(op + 1));
    // A leading sign leaves the left side empty, so "-5" is not arithmetic and can end as the
    // constant -5.
    if (leftText.empty() || rightText.empty()) return false;
    if (!std::all_of(leftText.begin(), leftText.end(), [](char c) { return isOperandChar(c, false); }))
      return false;
    if (!std::all_of(rightText.begin(), rightText.end(), [](char c) { return isOperandChar(c, true); }))
      return false;
    // Members are set only after every check has passed, so a failed attempt leaves the object
    // untouched for the forms tried next.
    kind_ = Kind::kArithmetic;
    op_ = expr[op];
    // The number stands in when no such header exists or the row's value there is null. A name
    // such as "Price" converts to NaN, which sends arithmetic() to its text result.
    left_ = {recordColumn(headers, leftText), decimalNumber(leftText)};
    right_ = {recordColumn(headers, rightText), decimalNumber(rightText)};
    return true;
  }

  // Returns nullptr both for a missing column and for a null value, so the caller has a single
  // test for using the operand's own number.
  static const DatasetValue* columnValue(const Operand& operand, DatasetRows::ConstRow row) {
    if (!operand.column) return nullptr;
    const DatasetValue& v = at(row, *operand.column);
    return v.isEmpty() ? nullptr : &v;
  }

  DatasetValue arithmetic(DatasetRows::ConstRow row) const {
    const DatasetValue *left = columnValue(left_, row), *right = columnValue(right_, row);
    const double a = left ? numberOf(*left) : left_.number, b = right ? numberOf(*right) : right_.number;
    if (std::isfinite(a) && std::isfinite(b)) {
      switch (op_) {
        case '+':
          return a + b;
        case '-':
          return a - b;
        case '*':
          return a * b;
        default:
          // Division by zero gives a null cell instead of an infinity or NaN.
          return b == 0 ? DatasetValue() : DatasetValue(a / b);
      }
    }
    // When a side is not a finite number, the operation is written out instead of computed: the
    // texts "x" and "y" under A+B give "x+y".
    std::string text;
    appendDatasetValueText(text, left ? *left : DatasetValue(left_.number));
    text += op_;
    appendDatasetValueText(text, right ? *right : DatasetValue(right_.number));
    return text;
  }

  Kind kind_ = Kind::kConstant;
  char op_ = '+';
  Operand left_, right_;
  std::vector<Part> parts_;
  std::optional<size_t> column_;
  DatasetValue constant_;
};

// ---- the steps; each changes `data` (the pipeline's own copy) or leaves it alone ----

void trimStep(ImportDataset& data, std::string_view, double) {
  for (std::string& h : data.headers) h = trimmed(h);
  data.rows.forEachValue([](DatasetValue& v) {
    if (const std::string* s = v.ifText()) {
      const std::string_view t = js::trimJs(*s);
      // The view t points into the text v holds, so it is copied into a new string before v is
      // overwritten.
      if (t.size() != s->size()) v = std::string(t);
    }
  });
}

void removeBlankRowsStep(ImportDataset& data, std::string_view, double) {
  // all_of is true for a row without values, so such rows are removed too.
  data.rows.keepRows(
      [](DatasetRows::ConstRow row) { return !std::all_of(row.begin(), row.end(), isBlank); });
}

void uppercaseHeadersStep(ImportDataset& data, std::string_view, double) {
  for (std::string& h : data.headers) h = utf::toUpper(h);
}

void selectColumnsStep(ImportDataset& data, std::string_view config, double limit) {
  std::vector<size_t> columns;
  // Columns come out in the order of the config and may repeat: "Qty,Name,Qty" gives three
  // columns. Unknown names are skipped, and if none is found the table stays as it is.
  for (const std::string& name : nameList(config))
    if (auto column = findColumn(data.headers, name)) columns.push_back(*column);
  if (columns.empty()) return;
  // Repeated names can make the result larger than the input, so its full grid, with one row for
  // the headers, is checked before any copying.
  refuseOver(gridExceedsBudget(static_cast<double>(data.rows.size()) + 1, static_cast<double>(columns.size()),
                               limit),
             limit);
  std::vector<std::string> headers;
  for (size_t c : columns) headers.push_back(data.headers[c]);
  DatasetRows picked;
  picked.reserve(data.rows.size());
  for (const DatasetRows::ConstRow row : std::as_const(data.rows)) {
    // Each new row has the full selected width; values missing from a short source row are filled
    // with null by at().
    DatasetRows::Row out = picked.addRow(columns.size());
    for (size_t i = 0; i < columns.size(); ++i) out[i] = at(row, columns[i]);
  }
  data.rows = std::move(picked);
  data.headers = std::move(headers);
}

void renameColumnsStep(ImportDataset& data, std::string_view config, double) {
  std::map<std::string, std::string> renames;  // lower-cased old name -> new name
  for (const std::string& pair : splitAt(config, ',')) {
    const std::vector<std::string> sides = splitAt(pair, ':');
    // A pair without a colon is ignored, and text after a second colon is not used: "a:b:c"
    // renames a to b.
    if (sides.size() < 2) continue;
    std::string from = trimmed(sides[0]), to = trimmed(sides[1]);
    if (from.empty() || to.empty()) continue;
    // When an old name is given twice, the later pair wins.
    renames[utf::toLower(from)] = std::move(to);
  }
  // Each header is looked up once, under its name from before this step, so "a:b,b:a" swaps two
  // headers instead of chaining the renames.
  for (std::string& header : data.headers)
    if (auto it = renames.find(utf::toLower(header)); it != renames.end()) header = it->second;
}

void fillEmptyStep(ImportDataset& data, std::string_view config, double) {
  // The fill is stored as text even when it looks like a number; a filled "0" still counts as 0
  // wherever numberOf reads it.
  const std::string fill = trimmed(config);
  data.rows.forEachValue([&](DatasetValue& v) {
    if (v.isEmpty() || (v.ifText() && v.ifText()->empty())) v = fill;
  });
}

// Sets each non-empty key's rank: the place of its value's text among the column's distinct texts in
// collation order, equal for texts the collation holds equal.
template <class Key>
void rankTexts(const DatasetRows& rows, size_t column, std::vector<Key>& keys) {
  std::vector<std::string> numberTexts;  // the texts of the numbers, which the values do not hold
  // The map and the list below hold views into these strings. Reserving one slot per key rules out
  // a reallocation, which could move short strings and leave those views dangling.
  numberTexts.reserve(keys.size());
  std::unordered_map<std::string_view, uint32_t> distinct;
  distinct.reserve(keys.size() / 4 + 16);
  std::vector<std::string_view> texts;
  for (Key& key : keys) {
    if (key.empty) continue;
    const DatasetValue& v = at(rows[key.row], column);
    std::string_view text;
    if (const std::string* s = v.ifText()) {
      text = *s;
    } else {
      text = numberTexts.emplace_back(datasetValueText(v));
    }
    auto [it, added] = distinct.emplace(text, static_cast<uint32_t>(texts.size()));
    if (added) texts.push_back(text);
    // For now rank holds the index of the distinct text; the last loop replaces it with the place
    // in collation order.
    key.rank = it->second;
  }
  std::vector<std::string> sortKeys(texts.size());
  for (size_t d = 0; d < texts.size(); ++d) sortKeys[d] = collationSortKey(texts[d], kSortCollation);
  std::vector<uint32_t> byKey(texts.size());
  for (size_t d = 0; d < texts.size(); ++d) byKey[d] = static_cast<uint32_t>(d);
  std::sort(byKey.begin(), byKey.end(), [&](uint32_t a, uint32_t b) { return sortKeys[a] < sortKeys[b]; });
  std::vector<uint32_t> rank(texts.size());
  uint32_t next = 0;
  for (size_t i = 0; i < byKey.size(); ++i) {
    // The rank rises only when the sort key changes, so "a", "A" and "b" get 0, 0 and 1. The
    // stable sort then leaves rows with "a" and "A" in their incoming order.
    if (i > 0 && sortKeys[byKey[i]] != sortKeys[byKey[i - 1]]) ++next;
    rank[byKey[i]] = next;
  }
  for (Key& key : keys)
    if (!key.empty) key.rank = rank[key.rank];
}

void sortRowsStep(ImportDataset& data, std::string_view config, double) {
  const std::vector<std::string> parts = splitAt(config, ':');
  const std::string name = trimmed(parts[0]);
  if (name.empty()) return;
  const auto column = findColumn(data.headers, name);
  if (!column) return;
  // Anything other than "desc" in the second part, or no second part, sorts ascending.
  const bool descending = parts.size() > 1 && utf::toLower(trimmed(parts[1])) == "desc";
  // Each row's value becomes a small key, made once: its number, and for a column that holds texts the
  // rank of its text among the column's distinct texts in collation order (a number meeting a text
  // compares by its text). Collation keys are made once per distinct text, so the sort itself compares
  // integers.
  const size_t n = data.rows.size();
  struct Key {
    uint32_t row;
    uint32_t rank;
    double number;
    bool empty, isNumber;
  };
  std::vector<Key> keys(n);
  bool anyText = false;
  for (size_t i = 0; i < n; ++i) {
    const DatasetValue& v = at(std::as_const(data.rows)[i], *column);
    const double* number = v.ifNumber();
    keys[i] = {static_cast<uint32_t>(i), 0, number ? *number : 0, v.isEmpty(), number != nullptr};
    // A column of only numbers and nulls never has its ranks compared, so rankTexts is skipped for
    // it.
    anyText = anyText || (!number && !v.isEmpty());
  }
  if (anyText) rankTexts(data.rows, *column, keys);
  std::stable_sort(keys.begin(), keys.end(), [](const Key& x, const Key& y) {
    // Empty values go after the others, and two empty ones tie, as a strict ordering requires.
    if (x.empty || y.empty) return !x.empty && y.empty;
    if (x.isNumber && y.isNumber) return x.number < y.number;
    return x.rank < y.rank;
  });
  // Descending is the ascending order reversed.
  if (descending) std::reverse(keys.begin(), keys.end());
  // Lists old row indexes in their new sequence. After a descending reversal, empty values lead
  // and rows with equal keys stand in the opposite of their incoming order.
  std::vector<uint32_t> order;
  order.reserve(n);
  for (const Key& key : keys) order.push_back(key.row);
  data.rows.reorder(order);
}

void filterRowsStep(ImportDataset& data, std::string_view config, double) {
  const std::vector<std::string> parts = splitAt(config, ':');
  if (parts.size() < 2) return;
  const std::string name = trimmed(parts[0]), op = trimmed(parts[1]);
  if (name.empty() || op.empty()) return;
  const auto column = findColumn(data.headers, name);
  if (!column) return;
  std::string value;
  // Joins the remaining parts again, so the value may contain colons: "Time:=:12:30" compares with
  // "12:30". With only "Qty:>" the value is empty, which reads as 0 in the ordering comparisons.
  for (size_t i = 2; i < parts.size(); ++i) value += (i > 2 ? ":" : "") + parts[i];
  value = trimmed(value);
  data.rows.keepRows([&](DatasetRows::ConstRow row) { return matchesFilter(at(row, *column), op, value); });
}

void formulaColumnStep(ImportDataset& data, std::string_view config, double limit) {
  // Only the first colon separates, so the expression may contain more of them.
  const size_t colon = config.find(':');
  if (colon == std::string_view::npos) return;
  std::string name = trimmed(config.substr(0, colon));
  const std::string expression = trimmed(config.substr(colon + 1));
  if (name.empty() || expression.empty()) return;
  // The step adds one header and one value per row. Two headers and three rows of two values make
  // 8 cells, and 12 after it; the check comes before the first append.
  refuseOver(cellCount(data) + 1 + static_cast<double>(data.rows.size()) > limit, limit);
  // Each row's value reads only that row's values before it, so it can go on the row at once.
  const ColumnExpression compiled(expression, data.headers);
  // evaluate returns its result by value before appendToRow runs, so nothing still points into the
  // row when an append moves it.
  for (size_t r = 0; r < data.rows.size(); ++r)
    data.rows.appendToRow(r, compiled.evaluate(std::as_const(data.rows)[r]));
  data.headers.push_back(std::move(name));
}

void groupByStep(ImportDataset& data, std::string_view config, double limit) {
  data = groupBy(data, config, limit);
}

// All steps share one signature so that the pipeline can call them alike; a step that needs no
// config or limit leaves that parameter unnamed.
struct StepKind {
  std::string_view type;
  void (*apply)(ImportDataset& data, std::string_view config, double limit);
};

// Types are matched exactly, case included. A new step takes effect only once it is listed here.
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

}  // namespace

// Yields one step per array element, malformed ones included, so these also count towards the
// pipeline's step limit. Anything but an array gives no steps.
std::vector<ImportStep> importStepsFromJson(const Json& steps) {
  std::vector<ImportStep> out;
  if (!steps.is_array()) return out;
  for (const Json& s : steps) {
    ImportStep step;
    if (s.is_object()) {
      if (auto id = s.find("id"); id != s.end() && id->is_string()) step.id = id->get<std::string>();
      if (auto type = s.find("type"); type != s.end() && type->is_string())
        step.type = type->get<std::string>();
      // A missing and a null config are treated alike, as no config. Any other value that is not
      // text marks the step, and the pipeline then passes over it.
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
                                  double limit, DatasetRows storage) {
  if (steps.size() > kMaxImportSteps) throw std::invalid_argument(std::string(kTooManySteps));
  // The copy leaves room in each row for the columns formula steps append, so they do not regrow it.
  const size_t appended = static_cast<size_t>(std::count_if(
      steps.begin(), steps.end(), [](const ImportStep& s) { return s.type == "formulaColumn"; }));
  ImportDataset data{dataset.sourceName, dataset.headers, std::move(storage)};
  // The storage is taken only for the memory it may bring; its old rows must go before the
  // dataset's are copied in.
  data.rows.clear();
  data.rows.reserve(dataset.rows.size());
  for (const DatasetRows::ConstRow row : dataset.rows) data.rows.appendRow(row, appended);
  for (const ImportStep& step : steps) {
    if (!step.configIsText) continue;
    // A type that is not in the table matches nothing, and the data passes on unchanged to the
    // next step.
    for (const StepKind& kind : kSteps) {
      if (kind.type != step.type) continue;
      kind.apply(data, step.config ? std::string_view(*step.config) : std::string_view(), limit);
      break;
    }
  }
  // Several steps, such as trimming and renaming, make no check of their own, so an input that was
  // already over the limit is refused here.
  assertDatasetWithinBudget(data, limit);
  return data;
}

// Null sorts last, numbers compare by value, and any other pair compares by text, the same rules
// sortRowsStep follows when ascending. A NaN against another number gives 0, since neither is
// smaller.
int compareDatasetValues(const DatasetValue& a, const DatasetValue& b) {
  if (a == b) return 0;
  if (a.isEmpty()) return 1;
  if (b.isEmpty()) return -1;
  if (a.isNumber() && b.isNumber()) return a.number() < b.number() ? -1 : (a.number() > b.number() ? 1 : 0);
  const int c = collate(datasetValueText(a), datasetValueText(b), kSortCollation);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool matchesFilter(const DatasetValue& cell, std::string_view op, std::string_view value) {
  // A null or blank cell counts as 0 here, so "= 0" also matches empty cells. Text is compared as
  // a number when both sides allow it: "10" is greater than "9".
  const double a = numberOf(cell), b = decimalNumber(value);
  const bool numeric = std::isfinite(a) && std::isfinite(b);
  std::string o(op);
  for (char& c : o)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // Without two finite numbers, equality compares the exact text, case included, while the three
  // text searches at the end ignore case.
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
  // An unknown operator matches nothing, so filterRowsStep then removes every row.
  return false;
}

// Parses the expression anew on each call; formulaColumnStep keeps one ColumnExpression for all
// rows instead.
DatasetValue evaluateColumnExpression(std::string_view expression, const std::vector<std::string>& headers,
                                      DatasetRows::ConstRow row) {
  return ColumnExpression(expression, headers).evaluate(row);
}

// The config has the form keys|value|aggregator: "Region,City|Qty|avg" gives the headers Region,
// City and AVG_Qty. Without a usable key or value column the result is an unchanged copy of the
// dataset.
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
    // Key names without a column are dropped. The output header takes the spelling of the config,
    // not that of the dataset.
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
  // Groups stand in the order of their first row; index maps a key tuple to its place in this
  // list.
  std::vector<Group> groups;
  std::unordered_map<std::string, size_t> index;
  std::string tuple;
  for (size_t r = 0; r < dataset.rows.size(); ++r) {
    const DatasetRows::ConstRow row = dataset.rows[r];
    // The tuple's identity as its JSON text would give it: 1 and "1" differ, null and NaN agree.
    tuple.clear();
    for (size_t c : keyColumns) {
      const DatasetValue& v = at(row, c);
      if (const double* n = v.ifNumber(); n && std::isfinite(*n)) {
        tuple += 'n';
        js::appendNumber(tuple, *n);
      } else if (const std::string* s = v.ifText()) {
        // The length in front keeps texts that contain the separator character from running into
        // the next key, so different tuples cannot build the same string.
        tuple += 's' + std::to_string(s->size()) + ':' + *s;
      } else {
        tuple += 'z';
      }
      tuple += '\x1f';
    }
    // emplace leaves an existing entry alone, so it->second is the group's place whether the tuple
    // is new or known.
    auto [it, added] = index.emplace(tuple, groups.size());
    if (added) groups.push_back({r, {}});
    const double n = numberOf(at(row, *valueColumn));
    // Values that are no finite number are left out of every aggregate, count included, while null
    // enters as 0. For 10, null, "x" and 20 the list is 10, 0, 20: count 3, sum 30, average 10.
    if (std::isfinite(n)) groups[it->second].values.push_back(n);
  }
  // The number of groups is known only now; the check covers the header row and the one aggregate
  // column beside the keys.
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
    // Key values come from the group's first row, so they keep their type instead of being rebuilt
    // from the tuple string.
    for (size_t c : keyColumns) row.push_back(at(dataset.rows[g.firstRow], c));
    const std::vector<double>& v = g.values;
    double result = 0;
    if (aggregator == "count") {
      result = static_cast<double>(v.size());
    } else if (aggregator == "average" || aggregator == "avg") {
      for (double x : v) result += x;
      result = v.empty() ? 0 : result / static_cast<double>(v.size());
    } else if (aggregator == "max") {
      // A group can have no numeric values at all; max_element would then return end(), which must
      // not be dereferenced, so the result is 0.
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
