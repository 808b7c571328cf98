/*
 * Decides what conditional formats paint on a single cell, working directly on the JSON rule
 * records of a sheet. Small readers turn cells and operands into numbers or lower-cased text, and
 * the condition tests and colour arithmetic build on those readings. conditionalStyleFor sorts the
 * covering rules by priority and returns the style of the first condition that holds. The colour
 * scale, data bar and icon answers instead take the first fitting rule in list order and place the
 * cell's number between the smallest and largest number of the rule's range.
 */
#include "core/charts/conditional_format.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/charts/svg_writer.h"
#include "core/model/addressing.h"
#include "core/support/js_number.h"
#include "core/support/utf.h"

namespace vg {
namespace {

// Stands for an operand that is absent or not a number: <, <=, >, >= and == with it are all false.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// A shared object with static lifetime, so ruleCellValue can return a reference even when there is
// no cell.
const CellValue kNone;

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Expects a character that isHex accepts; anything else falls through to the last line and gives a
// meaningless number.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// String(value) of a script for JSON values: arrays join their elements with ",", records read
// "[object Object]".
void appendOperandText(std::string& out, const Json& v) {
  if (v.is_string()) {
    out += v.get_ref<const std::string&>();
  } else if (v.is_number()) {
    js::appendNumber(out, v.get<double>());
  } else if (v.is_boolean()) {
    out += v.get<bool>() ? "true" : "false";
  } else if (v.is_array()) {
    bool first = true;
    for (const Json& e : v) {
      if (!first) out += ',';
      first = false;
      // A null element adds no text but keeps its comma: [1,null,2] reads "1,,2". Nested arrays
      // flatten the same way, so [1,[2,3]] reads "1,2,3".
      if (!e.is_null()) appendOperandText(out, e);
    }
  } else if (v.is_object()) {
    out += "[object Object]";
  }
}

// The pointer goes into the JSON value and is valid only while that record is unchanged.
const std::string* textOf(const Json* v) {
  return v && v->is_string() ? &v->get_ref<const std::string&>() : nullptr;
}

// The first enabled rule of `type` in list order that carries a truthy `member` and covers the cell.
const Json* firstDecoration(const Sheet& sheet, CfType type, const char* member, int32_t row, int32_t col) {
  // A rule returned from here has the member and a readable range, since both were tested. The
  // callers rely on this when they dereference ruleMember and storedRuleRange without a check.
  // Priority plays no part.
  if (!sheet.conditionalFormats) return nullptr;
  for (const Json& rule : *sheet.conditionalFormats) {
    if (!ruleIsEnabled(rule) || ruleType(rule) != type) continue;
    if (!isTruthy(ruleMember(rule, member)) || !ruleCoversCell(rule, row, col)) continue;
    return &rule;
  }
  return nullptr;
}

}  // namespace

// A key's position is its CfType value: "between" at index 6 is kBetween. Adding or moving a key
// here without the same change in the enum would shift the types of the keys after it.
const std::vector<std::string_view>& conditionalFormatTypeKeys() {
  static const std::vector<std::string_view> keys = {
      "greaterThan",     "lessThan",        "greaterThanOrEqual",
      "lessThanOrEqual", "equalTo",         "notEqualTo",
      "between",         "notBetween",      "textContains",
      "textNotContains", "textStartsWith",  "textEndsWith",
      "isBlank",         "isNotBlank",      "isError",
      "isNotError",      "duplicateValues", "uniqueValues",
      "top10",           "bottom10",        "top10percent",
      "bottom10percent", "aboveAverage",    "belowAverage",
      "custom",          "colorScale",      "dataBar",
      "iconSet"};
  return keys;
}

CfType conditionalFormatType(const Json& type) {
  if (!type.is_string()) return CfType::kUnknown;
  const auto& keys = conditionalFormatTypeKeys();
  const std::string& key = type.get_ref<const std::string&>();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == key) return static_cast<CfType>(i);
  }
  return CfType::kUnknown;
}

CfType ruleType(const Json& rule) {
  const Json* type = ruleMember(rule, "type");
  return type ? conditionalFormatType(*type) : CfType::kUnknown;
}

// These types paint through their own members rather than through `style`, so conditionalStyleFor
// skips them.
bool isDecorationType(CfType type) {
  return type == CfType::kColorScale || type == CfType::kDataBar || type == CfType::kIconSet;
}

// ---- readings ----

const CellValue& ruleCellValue(const Sheet& sheet, int32_t row, int32_t col) {
  // Must come before the casts below, which would turn -1 into 4294967295 and look up an unrelated
  // key.
  if (row < 0 || col < 0) return kNone;
  const Cell* cell = sheet.cells.find(packKey(static_cast<uint32_t>(row), static_cast<uint32_t>(col)));
  return cell ? cell->shownValue() : kNone;
}

std::optional<double> cellNumber(const CellValue& value) {
  if (const double* n = value.ifNumber()) return *n;
  if (const bool* b = value.ifBool()) return *b ? 1.0 : 0.0;
  if (const std::string* s = value.ifText()) {
    // Lenient, unlike operandNumber: a cell text "12px" reads as 12, while the same text as an
    // operand is NaN. A text with no leading number, such as "abc", gives none.
    const double d = js::parseFloat(*s);
    if (std::isnan(d)) return std::nullopt;
    return d;
  }
  return std::nullopt;
}

std::string lowerText(std::string_view text) {
  bool ascii = true;
  for (char c : text) {
    // char may be signed, in which case bytes beyond ASCII are negative and would never reach 0x80
    // without the cast. One such byte sends the whole text through utf::toLower.
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (!ascii) return utf::toLower(text);
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

// Operand texts are lower-cased too, which makes the text tests ignore case. Any kind of value not
// handled here reads as the empty text.
std::string cellText(const CellValue& value) {
  if (const double* n = value.ifNumber()) return lowerText(js::numberToString(*n));
  if (const bool* b = value.ifBool()) return *b ? "true" : "false";
  if (const std::string* s = value.ifText()) return lowerText(*s);
  return {};
}

double operandNumber(const Json& operand) {
  if (operand.is_number()) return operand.get<double>();
  if (operand.is_null()) return 0;
  if (operand.is_string()) return js::numberFromText(operand.get_ref<const std::string&>());
  return kNaN;
}

std::string operandText(const Json* operand) {
  std::string out;
  if (operand) appendOperandText(out, *operand);
  return out;
}

// A member stored as null gives a pointer to a JSON null, not a null pointer. Callers can thus
// tell "absent" from "null".
const Json* ruleMember(const Json& rule, const char* name) {
  if (!rule.is_object()) return nullptr;
  auto it = rule.find(name);
  return it == rule.end() ? nullptr : &*it;
}

bool isTruthy(const Json* v) {
  if (!v || v->is_null()) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) {
    const double d = v->get<double>();
    return d != 0 && !std::isnan(d);
  }
  if (v->is_string()) return !v->get_ref<const std::string&>().empty();
  // Arrays and records count as set even when they are empty.
  return true;
}

// A rule without an `enabled` member is off.
bool ruleIsEnabled(const Json& rule) { return isTruthy(ruleMember(rule, "enabled")); }

double rulePriority(const Json& rule) {
  const Json* p = ruleMember(rule, "priority");
  return p && p->is_number() ? p->get<double>() : 0;
}

std::optional<CellRange> storedRuleRange(const Json& rule) {
  const Json* r = ruleMember(rule, "range");
  return r ? cellRangeFromJson(*r) : std::nullopt;
}

bool ruleCoversCell(const Json& rule, int32_t row, int32_t col) {
  const auto r = storedRuleRange(rule);
  return r && row >= r->start.row && row <= r->end.row && col >= r->start.col && col <= r->end.col;
}

std::vector<double> rangeNumbers(const Sheet& sheet, const CellRange& range) {
  std::vector<double> out;
  // The 64-bit counters can step past an end at the largest 32-bit value, where a 32-bit counter
  // would overflow.
  for (int64_t r = range.start.row; r <= range.end.row; ++r) {
    for (int64_t c = range.start.col; c <= range.end.col; ++c) {
      if (auto n = cellNumber(ruleCellValue(sheet, static_cast<int32_t>(r), static_cast<int32_t>(c))))
        out.push_back(*n);
    }
  }
  return out;
}

std::vector<CellValue> rangeValues(const Sheet& sheet, const CellRange& range) {
  std::vector<CellValue> out;
  for (int64_t r = range.start.row; r <= range.end.row; ++r) {
    for (int64_t c = range.start.col; c <= range.end.col; ++c)
      out.push_back(ruleCellValue(sheet, static_cast<int32_t>(r), static_cast<int32_t>(c)));
  }
  return out;
}

std::pair<double, double> rangeMinMax(const Sheet& sheet, const CellRange& range) {
  const std::vector<double> numbers = rangeNumbers(sheet, range);
  // With no numbers minmax_element returns end iterators, which must not be dereferenced.
  if (numbers.empty()) return {0, 0};
  const auto [lo, hi] = std::minmax_element(numbers.begin(), numbers.end());
  return {*lo, *hi};
}

// ---- conditions ----

ConditionOperands readConditionOperands(const Json& rule) {
  ConditionOperands op;
  op.type = ruleType(rule);
  const Json* v1 = ruleMember(rule, "value1");
  const Json* v2 = ruleMember(rule, "value2");
  op.hasValue1 = v1 != nullptr;
  op.hasValue2 = v2 != nullptr;
  // An absent operand is NaN, but one stored as null counts as present and reads as 0.
  op.number1 = v1 ? operandNumber(*v1) : kNaN;
  op.number2 = v2 ? operandNumber(*v2) : kNaN;
  const std::string raw = operandText(v1);
  op.text1 = lowerText(raw);
  if (op.type == CfType::kCustom) {
    // Built from the raw text, not text1, so that upper case inside the formula survives. Trimming
    // comes first so that " =A1>5" loses its "=" and becomes "A1>5"; only one "=" is removed.
    std::string_view f = js::trimJs(raw);
    if (f.starts_with('=')) f.remove_prefix(1);
    op.formula = std::string(f);
  }
  return op;
}

bool valueConditionHolds(const ConditionOperands& rule, const CellValue& value) {
  const auto n = cellNumber(value);
  const double v1 = rule.number1, v2 = rule.number2;
  switch (rule.type) {
    case CfType::kGreaterThan:
      return n && rule.hasValue1 && *n > v1;
    case CfType::kLessThan:
      return n && rule.hasValue1 && *n < v1;
    case CfType::kGreaterThanOrEqual:
      return n && rule.hasValue1 && *n >= v1;
    case CfType::kLessThanOrEqual:
      return n && rule.hasValue1 && *n <= v1;
    case CfType::kEqualTo:
      // The number reading goes first, so a cell text "12 kg" equals the operand 12. Only a cell
      // without a number is compared as text, where an empty cell equals an absent, null or empty
      // operand.
      if (n) return rule.hasValue1 && *n == v1;
      return cellText(value) == rule.text1;
    case CfType::kNotEqualTo:
      // Written as a negated == so that a NaN operand makes the rule hold: the number 5 is not
      // equal to "abc".
      if (n) return !rule.hasValue1 || !(*n == v1);
      return cellText(value) != rule.text1;
    case CfType::kBetween:
      // Both limits belong to the range, and they are not swapped when reversed: with 10 and 1 no
      // number is between them, and every number is "not between".
      return n && rule.hasValue1 && rule.hasValue2 && v1 <= *n && *n <= v2;
    case CfType::kNotBetween:
      return n && rule.hasValue1 && rule.hasValue2 && (*n < v1 || *n > v2);
    case CfType::kTextContains:
      // An empty operand is found in any text, so contains, starts-with and ends-with then hold
      // for every value and not-contains for none.
      return cellText(value).find(rule.text1) != std::string::npos;
    case CfType::kTextNotContains:
      return cellText(value).find(rule.text1) == std::string::npos;
    case CfType::kTextStartsWith:
      return cellText(value).starts_with(rule.text1);
    case CfType::kTextEndsWith:
      return cellText(value).ends_with(rule.text1);
    case CfType::kIsBlank:
    case CfType::kIsNotBlank: {
      const std::string* s = value.ifText();
      // An empty text counts as blank, a text of spaces does not.
      const bool blank = value.isEmpty() || (s && s->empty());
      return rule.type == CfType::kIsBlank ? blank : !blank;
    }
    case CfType::kIsError:
      return value.isError();
    case CfType::kIsNotError:
      return !value.isError();
    default:
      return false;
  }
}

std::optional<int64_t> topBottomCount(const ConditionOperands& rule, int64_t count) {
  // An absent value1 means 10, but one stored as null reads as 0 and the rule cannot hold. 3.7
  // keeps 3 numbers.
  const double wanted = rule.hasValue1 ? std::floor(rule.number1) : 10;
  if (std::isnan(wanted)) return std::nullopt;
  // Limiting the value while it is still a double keeps a huge operand from overflowing the cast.
  // The result lies in 1..count, so ruleMatches can use it minus one as an index.
  const double n = std::min(wanted, static_cast<double>(count));
  if (!(n > 0)) return std::nullopt;
  return static_cast<int64_t>(n);
}

std::optional<int64_t> topBottomPercentCount(const ConditionOperands& rule, int64_t count) {
  const double percent = rule.hasValue1 ? rule.number1 : 10;
  if (std::isnan(percent) || count <= 0) return std::nullopt;
  // At least one number is kept: 10 percent of 3 numbers is 0.3, which rounds to 0 and is raised
  // to 1. A zero or negative percentage also keeps one. 10 percent of 26 numbers is 2.6, which
  // gives 3.
  const double n = std::max(1.0, js::mathRound(static_cast<double>(count) * percent / 100));
  if (std::isnan(n)) return std::nullopt;
  // Past the count every number is kept, as keeping the smallest (or largest) of them does.
  return static_cast<int64_t>(std::min(n, static_cast<double>(count)));
}

bool customResultHolds(const CellValue& result) {
  if (const bool* b = result.ifBool()) return *b;
  if (const double* n = result.ifNumber()) return *n != 0;
  // A leading "#" marks an error text. Any other text holds, even "false".
  if (const std::string* s = result.ifText()) return !s->empty() && (*s)[0] != '#';
  return false;
}

bool ruleMatches(const Json& rule, const CellValue& value, const Sheet& sheet,
                 const CustomFormulaEvaluator& evaluate) {
  const ConditionOperands op = readConditionOperands(rule);
  const auto range = storedRuleRange(rule);
  switch (op.type) {
    case CfType::kDuplicateValues:
    case CfType::kUniqueValues: {
      if (!range) return false;
      const std::string t = cellText(value);
      int64_t same = 0;
      // Compared as lower-cased text, so the number 1 matches the text "1", "A" matches "a", and
      // empty cells match each other. The cell itself is part of the range, so a count of 1 means
      // its value is unique.
      for (const CellValue& v : rangeValues(sheet, *range)) same += cellText(v) == t;
      return op.type == CfType::kDuplicateValues ? same > 1 : same == 1;
    }
    case CfType::kTop10:
    case CfType::kBottom10:
    case CfType::kTop10Percent:
    case CfType::kBottom10Percent: {
      const auto n = cellNumber(value);
      if (!n || !range) return false;
      std::vector<double> numbers = rangeNumbers(sheet, *range);
      const bool top = op.type == CfType::kTop10 || op.type == CfType::kTop10Percent;
      const auto count = op.type == CfType::kTop10 || op.type == CfType::kBottom10
                             ? topBottomCount(op, static_cast<int64_t>(numbers.size()))
                             : topBottomPercentCount(op, static_cast<int64_t>(numbers.size()));
      // Also covers a range without numbers, for which both count functions answer none; the index
      // below is therefore within the vector.
      if (!count) return false;
      if (top) {
        std::sort(numbers.begin(), numbers.end(), std::greater<>());
        // The test is against the last kept number, so ties can hold for more cells than the
        // count. In 9, 7, 7, 3 with a count of 2 the limit is 7, and three cells match.
        return *n >= numbers[static_cast<std::size_t>(*count - 1)];
      }
      std::sort(numbers.begin(), numbers.end());
      return *n <= numbers[static_cast<std::size_t>(*count - 1)];
    }
    case CfType::kAboveAverage:
    case CfType::kBelowAverage: {
      const auto n = cellNumber(value);
      if (!n || !range) return false;
      const std::vector<double> numbers = rangeNumbers(sheet, *range);
      if (numbers.empty()) return false;
      double sum = 0;
      for (double d : numbers) sum += d;
      const double mean = sum / static_cast<double>(numbers.size());
      // Both comparisons are strict: a cell exactly at the mean is neither above nor below.
      return op.type == CfType::kAboveAverage ? *n > mean : *n < mean;
    }
    case CfType::kCustom:
      // Calling an empty std::function would throw, so a custom rule without an evaluator does not
      // hold.
      if (op.formula.empty() || !evaluate) return false;
      return customResultHolds(evaluate(op.formula));
    default:
      // Comparisons, text, blank and error tests are decided here; decorations and unknown types
      // come out false.
      return valueConditionHolds(op, value);
  }
}

// ---- colours ----

std::optional<Rgb> hexToRgb(std::string_view color) {
  // Short forms such as "#abc" are not accepted. All six digits are checked before hexDigit sees
  // them, and "#ff8000" splits at 1, 3 and 5 into 255, 128, 0.
  if (color.size() != 7 || color[0] != '#') return std::nullopt;
  for (std::size_t i = 1; i < 7; ++i) {
    if (!isHex(color[i])) return std::nullopt;
  }
  const auto pair = [&](std::size_t at) { return hexDigit(color[at]) * 16 + hexDigit(color[at + 1]); };
  return Rgb{pair(1), pair(3), pair(5)};
}

namespace {

// Each channel must lie in 0..255: 255 gives digits 15 and 15, "ff", while a larger value would
// index past the 16 digits.
std::string rgbText(const Rgb& c) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out = "#";
  for (int v : {c.r, c.g, c.b}) {
    out += kDigits[v / 16];
    out += kDigits[v % 16];
  }
  return out;
}

std::string interpolateRgb(const Rgb& a, const Rgb& b, double t) {
  const auto channel = [t](int x, int y) {
    const double v = js::mathRound(x + (y - x) * t);
    // Converting NaN or an out-of-range double to int is undefined, hence the test and the clamp
    // first. A `t` outside 0..1 ends at the channel limits. Halfway from 0 to 255 is 127.5, which
    // rounds to 128, "80".
    return std::isfinite(v) ? static_cast<int>(std::clamp(v, 0.0, 255.0)) : 0;
  };
  return rgbText(Rgb{channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b)});
}

}  // namespace

std::optional<std::string> interpolateHexColor(std::string_view a, std::string_view b, double t) {
  const auto from = hexToRgb(a), to = hexToRgb(b);
  if (!from || !to) return std::nullopt;
  return interpolateRgb(*from, *to, t);
}

ScaleColors readScaleColors(const Json& colorScale) {
  ScaleColors out;
  const auto color = [&](const char* name) -> std::optional<Rgb> {
    const std::string* c = textOf(ruleMember(colorScale, name));
    return c ? hexToRgb(*c) : std::nullopt;
  };
  out.min = color("min");
  out.mid = color("mid");
  out.max = color("max");
  // Kept apart from `mid` so that a set but malformed middle colour, such as "red", yields no
  // colour in scaleColorAt instead of a blend of min and max.
  out.hasMid = isTruthy(ruleMember(colorScale, "mid"));
  return out;
}

std::optional<std::string> scaleColorAt(const ScaleColors& c, double n, double min, double max) {
  if (!c.max) return std::nullopt;
  // Avoids dividing by zero when the range holds a single distinct number; such a cell gets the
  // max colour even if the min colour is missing.
  if (min == max) return rgbText(*c.max);
  if (!c.min) return std::nullopt;
  const double p = (n - min) / (max - min);
  if (c.hasMid) {
    if (!c.mid) return std::nullopt;
    // Each half of the scale is stretched to 0..1. With a range of 0 to 100, the number 75 has p =
    // 0.75 and lies at 2 * 0.25 = 0.5, halfway between mid and max.
    return p <= 0.5 ? interpolateRgb(*c.min, *c.mid, 2 * p) : interpolateRgb(*c.mid, *c.max, 2 * (p - 0.5));
  }
  return interpolateRgb(*c.min, *c.max, p);
}

std::optional<std::string> scaleColorAt(const Json& colorScale, double n, double min, double max) {
  return scaleColorAt(readScaleColors(colorScale), n, min, max);
}

double dataBarPercent(double n, double min, double max) {
  // Equal limits give a full bar and avoid 0 / 0. Otherwise the smallest number has length 0: in a
  // range of 20 to 60, the number 30 gives 25 percent.
  if (min == max) return 100;
  return std::clamp((n - min) / (max - min) * 100, 0.0, 100.0);
}

std::optional<std::string> iconAt(const Json& iconSet, double n, double min, double max) {
  const Json* icons = ruleMember(iconSet, "icons");
  const Json* thresholds = ruleMember(iconSet, "thresholds");
  const auto iconText = [&](std::size_t i) -> std::optional<std::string> {
    if (!icons || !icons->is_array() || i >= icons->size() || !(*icons)[i].is_string()) return std::nullopt;
    return (*icons)[i].get<std::string>();
  };
  // A span of 1 replaces 0 so that a range with one distinct number gives p = 0 instead of NaN.
  const double span = max - min == 0 ? 1 : max - min;
  const double p = (n - min) / span * 100;
  if (thresholds && thresholds->is_array()) {
    for (std::size_t i = 0; i < thresholds->size(); ++i) {
      // Thresholds are upper bounds tried in list order, without sorting. With 33 and 67, p = 50
      // takes icon 1 and p = 80 passes both and takes the last icon. An unreadable threshold is
      // NaN and is passed over. If the chosen position has no text icon, the answer is none.
      if (p < operandNumber((*thresholds)[i])) return iconText(i);
    }
  }
  if (!icons || !icons->is_array() || icons->empty()) return std::nullopt;
  return iconText(icons->size() - 1);
}

// ---- the four answers ----

ConditionalStyle conditionalStyleFromJson(const Json* style) {
  ConditionalStyle out;
  if (!style || !style->is_object()) return out;
  const auto color = [&](const char* name) -> std::optional<std::string> {
    const std::string* c = textOf(ruleMember(*style, name));
    // A colour that fails the test drops out alone; the other parts of the style still apply.
    if (!c || !isDrawableColor(*c)) return std::nullopt;
    return *c;
  };
  const auto flag = [&](const char* name) -> std::optional<bool> {
    const Json* f = ruleMember(*style, name);
    if (!f || !f->is_boolean()) return std::nullopt;
    return f->get<bool>();
  };
  out.bgColor = color("bgColor");
  out.textColor = color("textColor");
  out.bold = flag("bold");
  out.italic = flag("italic");
  return out;
}

std::optional<Json> conditionalStyleFor(const Sheet& sheet, int32_t row, int32_t col,
                                        const CustomFormulaEvaluator& evaluate) {
  if (!sheet.conditionalFormats || sheet.conditionalFormats->empty()) return std::nullopt;
  std::vector<const Json*> rules;
  for (const Json& rule : *sheet.conditionalFormats) {
    if (ruleIsEnabled(rule) && ruleCoversCell(rule, row, col)) rules.push_back(&rule);
  }
  // The lowest priority number comes first, and the stable sort keeps rules of equal priority in
  // list order.
  std::stable_sort(rules.begin(), rules.end(),
                   [](const Json* a, const Json* b) { return rulePriority(*a) < rulePriority(*b); });
  const CellValue& value = ruleCellValue(sheet, row, col);
  for (const Json* rule : rules) {
    if (isDecorationType(ruleType(*rule))) continue;
    if (!ruleMatches(*rule, value, sheet, evaluate)) continue;
    const Json* style = ruleMember(*rule, "style");
    // The first rule that holds decides even without a style: the search ends and later rules do
    // not apply.
    if (!isTruthy(style)) return std::nullopt;
    return *style;
  }
  return std::nullopt;
}

std::optional<std::string> colorScaleFor(const Sheet& sheet, int32_t row, int32_t col) {
  const Json* rule = firstDecoration(sheet, CfType::kColorScale, "colorScale", row, col);
  if (!rule) return std::nullopt;
  const auto n = cellNumber(ruleCellValue(sheet, row, col));
  // The rule found is final: a cell without a number gets no colour, and later colour scale rules
  // are not tried.
  if (!n) return std::nullopt;
  const auto [min, max] = rangeMinMax(sheet, *storedRuleRange(*rule));
  return scaleColorAt(*ruleMember(*rule, "colorScale"), *n, min, max);
}

std::optional<DataBarPaint> dataBarFor(const Sheet& sheet, int32_t row, int32_t col) {
  const Json* rule = firstDecoration(sheet, CfType::kDataBar, "dataBar", row, col);
  if (!rule) return std::nullopt;
  const auto n = cellNumber(ruleCellValue(sheet, row, col));
  if (!n) return std::nullopt;
  // `dataBar` is known to be set but may not be a record; ruleMember then gives null and textOf
  // passes that on. The colour is tested before the range is read, which spares the scan when
  // there is nothing to draw.
  const std::string* color = textOf(ruleMember(*ruleMember(*rule, "dataBar"), "color"));
  if (!color || !isDrawableColor(*color)) return std::nullopt;
  const auto [min, max] = rangeMinMax(sheet, *storedRuleRange(*rule));
  return DataBarPaint{dataBarPercent(*n, min, max), *color};
}

std::optional<std::string> iconSetIconFor(const Sheet& sheet, int32_t row, int32_t col) {
  const Json* rule = firstDecoration(sheet, CfType::kIconSet, "iconSet", row, col);
  if (!rule) return std::nullopt;
  const auto n = cellNumber(ruleCellValue(sheet, row, col));
  if (!n) return std::nullopt;
  // Reads every cell of the rule's range on each call, so it runs only once the cell is known to
  // have a number.
  const auto [min, max] = rangeMinMax(sheet, *storedRuleRange(*rule));
  return iconAt(*ruleMember(*rule, "iconSet"), *n, min, max);
}

}  // namespace vg
