// QUERY: selects, filters, orders and limits the rows of a table with a small query language of four
// clauses, SELECT, WHERE, ORDER BY and LIMIT. Columns are named by letters counted from the table's left
// edge (A is its first column). The language reports no errors of its own: what it does not recognise
// falls back to a default (column A, all columns, no condition).
//
// Keywords (the clause names and AND) count only outside quoted literals and only when white space (or
// the start or end of the query) separates them from their neighbours.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>

#include "core/functions/array_args.h"
#include "core/support/collation.h"
#include "core/support/js_number.h"
#include "core/support/js_regex.h"
#include "core/support/utf.h"

namespace vg {

namespace {

using Row = std::vector<CellValue>;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool equalsWordAt(std::string_view text, size_t at, std::string_view word) {
  if (at + word.size() > text.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (upperAscii(text[at + i]) != word[i]) return false;
  }
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Which bytes of the text lie inside a quoted literal ('...' or "..."), quotes included.
std::vector<bool> quotedBytes(std::string_view text) {
  std::vector<bool> quoted(text.size(), false);
  char open = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (open) {
      quoted[i] = true;
      if (text[i] == open) open = 0;
    } else if (text[i] == '\'' || text[i] == '"') {
      open = text[i];
      quoted[i] = true;
    }
  }
  return quoted;
}

// A keyword found in the text: [start, end) of its words.
struct KeywordAt {
  size_t start = std::string_view::npos;
  size_t end = std::string_view::npos;
  bool found() const { return start != std::string_view::npos; }
};

// The first occurrence at or after `from` of a keyword of one or two words ("ORDER BY": white space
// between them), outside quotes and bounded by white space or the ends of the text.
KeywordAt findKeyword(std::string_view text, const std::vector<bool>& quoted, std::string_view keyword,
                      size_t from) {
  const size_t space = keyword.find(' ');
  const std::string_view first = keyword.substr(0, space);
  for (size_t i = from; i < text.size(); ++i) {
    if (quoted[i] || (i > 0 && !isSpace(text[i - 1])) || !equalsWordAt(text, i, first)) continue;
    size_t end = i + first.size();
    if (space != std::string_view::npos) {
      const std::string_view second = keyword.substr(space + 1);
      size_t j = end;
      while (j < text.size() && isSpace(text[j])) ++j;
      if (j == end || !equalsWordAt(text, j, second)) continue;
      end = j + second.size();
    }
    if (end < text.size() && !isSpace(text[end])) continue;
    return {i, end};
  }
  return {};
}

// The text of the clause that `keyword` opens: up to the nearest following keyword of `enders`, or the
// end. Nothing when the keyword does not occur.
std::optional<std::string_view> clauseText(std::string_view text, const std::vector<bool>& quoted,
                                           std::string_view keyword,
                                           std::initializer_list<std::string_view> enders) {
  const KeywordAt at = findKeyword(text, quoted, keyword, 0);
  if (!at.found()) return std::nullopt;
  size_t end = text.size();
  for (std::string_view ender : enders) {
    const KeywordAt next = findKeyword(text, quoted, ender, at.end);
    if (next.found()) end = std::min(end, next.start);
  }
  return text.substr(at.end, end - at.end);
}

// Splits at every separator that lies outside quotes: "," for lists, the keyword AND for conditions.
std::vector<std::string_view> splitOutsideQuotes(std::string_view text, std::string_view keyword) {
  const std::vector<bool> quoted = quotedBytes(text);
  std::vector<std::string_view> parts;
  size_t start = 0;
  if (keyword == ",") {
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == ',' && !quoted[i]) {
        parts.push_back(text.substr(start, i - start));
        start = i + 1;
      }
    }
  } else {
    for (KeywordAt at; (at = findKeyword(text, quoted, keyword, start)).found(); start = at.end) {
      parts.push_back(text.substr(start, at.start - start));
    }
  }
  parts.push_back(text.substr(start));
  return parts;
}

// The column a letter names: A is 0.
int columnOfLetter(char letter) { return upperAscii(letter) - 'A'; }

// ---- SELECT --------------------------------------------------------------------------------------------
// The column an item selects: SUM(x), AVG(x), COUNT(x), MAX(x), MIN(x) and a single letter x give
// column x (no aggregation), a leading whole number n column n (1-based), anything else column A.
long selectedColumn(std::string_view item) {
  for (std::string_view fn : {"SUM", "AVG", "COUNT", "MAX", "MIN"}) {
    if (!equalsWordAt(item, 0, fn) || item.size() <= fn.size() || item[fn.size()] != '(' ||
        item.back() != ')') {
      continue;
    }
    std::string_view inner = trim(item.substr(fn.size() + 1, item.size() - fn.size() - 2));
    if (inner.size() == 1 && isLetter(inner[0])) return columnOfLetter(inner[0]);
  }
  if (item.size() == 1 && isLetter(item[0])) return columnOfLetter(item[0]);
  if (!item.empty() && isDigit(item[0])) {
    double n = 0;
    for (size_t i = 0; i < item.size() && isDigit(item[i]); ++i) n = n * 10 + (item[i] - '0');
    return n > 1e9 ? -1 : static_cast<long>(n) - 1;
  }
  return 0;
}

// ---- WHERE ---------------------------------------------------------------------------------------------
enum class Op { kGte, kLte, kNe, kGt, kLt, kEq, kContains, kLike };

struct Condition {
  int column = 0;
  Op op = Op::kEq;
  CellValue value;
  std::unique_ptr<JsRegex> pattern;  // LIKE only
};

// The number a cell or value stands for: a number itself, else the leading number of its text.
double numericForm(const CellValue& v) {
  if (const double* n = v.ifNumber()) return *n;
  return js::parseFloat(toText(v));
}

bool identical(const CellValue& a, const CellValue& b) {
  return a.raw().index() == b.raw().index() && a == b;
}

// A LIKE value as a whole-text, case-insensitive pattern: "%" any run of characters, "_" one character,
// every other character itself.
std::unique_ptr<JsRegex> likePattern(std::string_view value) {
  std::string source = "^";
  for (char c : value) {
    if (c == '%') {
      source += ".*";
    } else if (c == '_') {
      source += '.';
    } else {
      if (std::string_view("\\^$.|?*+()[]{}/").find(c) != std::string_view::npos) source += '\\';
      source += c;
    }
  }
  source += '$';
  return JsRegex::compile(source, "i");
}

// A literal: quoted gives the text between the first and last characters, a leading number that
// number, anything else the text as written.
CellValue literalValue(std::string_view text) {
  if (text.front() == '\'' || text.front() == '"') {
    return CellValue(text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string_view());
  }
  const double n = js::parseFloat(text);
  return std::isnan(n) ? CellValue(text) : CellValue(n);
}

// Reads "letter(s) [space] operator [space] value"; nothing for a condition of any other shape.
std::optional<Condition> parseCondition(std::string_view text) {
  static constexpr std::pair<std::string_view, Op> kOps[] = {
      {">=", Op::kGte},    {"<=", Op::kLte}, {"!=", Op::kNe}, {"<>", Op::kNe},
      {">", Op::kGt},      {"<", Op::kLt},   {"=", Op::kEq},  {"CONTAINS", Op::kContains},
      {"LIKE", Op::kLike},
  };
  text = trim(text);
  size_t letters = 0;
  while (letters < text.size() && isLetter(text[letters])) ++letters;
  // As a pattern would: the longest run of letters that an operator follows.
  for (size_t run = letters; run > 0; --run) {
    size_t at = run;
    while (at < text.size() && isSpace(text[at])) ++at;
    for (const auto& [word, op] : kOps) {
      if (!equalsWordAt(text, at, word)) continue;
      std::string_view rest = trim(text.substr(at + word.size()));
      if (rest.empty()) return std::nullopt;
      Condition c;
      c.column = columnOfLetter(text[0]);
      c.op = op;
      c.value = literalValue(rest);
      if (op == Op::kLike) c.pattern = likePattern(toText(c.value));
      return c;
    }
  }
  return std::nullopt;
}

bool holds(const Condition& c, const Row& row) {
  if (c.column < 0 || static_cast<size_t>(c.column) >= row.size() || row[c.column].isEmpty()) return false;
  const CellValue& e = row[c.column];
  switch (c.op) {
    case Op::kGt:
    case Op::kLt:
    case Op::kGte:
    case Op::kLte: {
      const double x = numericForm(e), y = numericForm(c.value);
      if (std::isnan(x) || std::isnan(y)) return false;
      return c.op == Op::kGt ? x > y : c.op == Op::kLt ? x < y : c.op == Op::kGte ? x >= y : x <= y;
    }
    case Op::kEq: {
      if (identical(e, c.value)) return true;
      const double x = numericForm(e), y = numericForm(c.value);
      return !std::isnan(x) && x == y;
    }
    case Op::kNe:
      return !identical(e, c.value);
    case Op::kContains:
      return utf::toLower(toText(e)).find(utf::toLower(toText(c.value))) != std::string::npos;
    case Op::kLike:
      return c.pattern && c.pattern->test(toText(e));
  }
  return false;
}

// ---- ORDER BY ------------------------------------------------------------------------------------------
struct OrderKey {
  int column = 0;
  bool descending = false;
};

// "letter(s) [ASC|DESC]"; any other key is column A ascending.
OrderKey parseOrderKey(std::string_view text) {
  text = trim(text);
  size_t letters = 0;
  while (letters < text.size() && isLetter(text[letters])) ++letters;
  if (letters == 0) return {};
  std::string_view rest = text.substr(letters);
  const std::string_view direction = trim(rest);
  if (direction.empty()) return {columnOfLetter(text[0]), false};
  if (rest.size() == direction.size()) return {};  // no white space before the direction
  if (direction.size() == 3 && equalsWordAt(direction, 0, "ASC")) return {columnOfLetter(text[0]), false};
  if (direction.size() == 4 && equalsWordAt(direction, 0, "DESC")) return {columnOfLetter(text[0]), true};
  return {};
}

const CellValue* cellOf(const Row& row, int column) {
  if (column < 0 || static_cast<size_t>(column) >= row.size() || row[column].isEmpty()) return nullptr;
  return &row[column];
}

// <0 when row a goes first. Identical cells defer to the next key; an empty cell goes after every other
// whatever the direction.
int compareRows(const Row& a, const Row& b, const std::vector<OrderKey>& keys) {
  for (const OrderKey& key : keys) {
    const CellValue* x = cellOf(a, key.column);
    const CellValue* y = cellOf(b, key.column);
    if (!x || !y) {
      if (!x && !y) continue;
      return !x ? 1 : -1;
    }
    if (identical(*x, *y)) continue;
    double c;
    if (x->isNumber() && y->isNumber()) {
      c = x->number() - y->number();
    } else {
      c = collate(toText(*x), toText(*y));
    }
    if (key.descending) c = -c;
    if (c < 0) return -1;
    if (c > 0) return 1;
  }
  return 0;
}

// ---- QUERY ---------------------------------------------------------------------------------------------
ArrayValue query(FunctionCall& call) {
  ArrayValue grid = call.grid(0);
  if (grid.empty()) return arrays::oneCell(CellValue());
  const std::string text = call.has(1) ? call.text(1) : std::string("SELECT *");
  const bool headers = arrays::switchOr(call, 2, true);
  const std::vector<bool> quoted = quotedBytes(text);
  const size_t width = arrays::firstRowWidth(grid);

  std::optional<Row> header;
  if (headers) header = std::move(grid.front());
  ArrayValue rows(std::make_move_iterator(grid.begin() + (headers ? 1 : 0)),
                  std::make_move_iterator(grid.end()));

  if (auto where = clauseText(text, quoted, "WHERE", {"ORDER BY", "LIMIT"})) {
    std::vector<Condition> conditions;
    for (std::string_view part : splitOutsideQuotes(*where, "AND")) {
      if (std::optional<Condition> c = parseCondition(part)) conditions.push_back(std::move(*c));
    }
    std::erase_if(rows, [&](const Row& row) {
      return !std::all_of(conditions.begin(), conditions.end(),
                          [&](const Condition& c) { return holds(c, row); });
    });
  }
  if (auto order = clauseText(text, quoted, "ORDER BY", {"LIMIT"})) {
    std::vector<OrderKey> keys;
    for (std::string_view part : splitOutsideQuotes(*order, ",")) keys.push_back(parseOrderKey(part));
    std::stable_sort(rows.begin(), rows.end(),
                     [&keys](const Row& a, const Row& b) { return compareRows(a, b, keys) < 0; });
  }
  const KeywordAt limit = findKeyword(text, quoted, "LIMIT", 0);
  if (limit.found()) {
    size_t i = limit.end;
    while (i < text.size() && isSpace(text[i])) ++i;
    double n = 0;
    bool digits = false;
    for (; i < text.size() && isDigit(text[i]); ++i, digits = true)
      n = std::min(n * 10 + (text[i] - '0'), 1e18);
    if (digits && n > 0 && n < static_cast<double>(rows.size())) rows.resize(static_cast<size_t>(n));
  }
  if (rows.empty()) return arrays::oneCell(CellValue());

  std::vector<long> columns;
  std::optional<std::string_view> select = clauseText(text, quoted, "SELECT", {"WHERE", "ORDER BY", "LIMIT"});
  if (!select || trim(*select) == "*") {
    columns.resize(width);
    std::iota(columns.begin(), columns.end(), 0L);
  } else {
    for (std::string_view item : splitOutsideQuotes(*select, ","))
      columns.push_back(selectedColumn(trim(item)));
  }
  auto project = [&columns](const Row& row) {
    Row out;
    out.reserve(columns.size());
    for (long c : columns)
      out.push_back(c >= 0 && static_cast<size_t>(c) < row.size() ? row[c] : CellValue());
    return out;
  };
  ArrayValue out;
  if (header) out.push_back(project(*header));
  for (const Row& row : rows) out.push_back(project(row));
  return out;
}

}  // namespace

FunctionTable queryFunctions() {
  static constexpr FunctionRow rows[] = {
      // name  min max flags scalar form array form
      {"QUERY", 1, 3, 0, nullptr, query},
  };
  return rows;
}

}  // namespace vg
