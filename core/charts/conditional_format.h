// Conditional formats read from the rule records a sheet keeps (JSON, as the file and the automation API
// carry them): the readings of cell values and operands, the tests of the 25 condition types, the colour
// arithmetic of scales, and the four per-cell answers the grid combines with a cell's own style
// (`conditionalStyleFor`, `colorScaleFor`, `dataBarFor`, `iconSetIconFor`).
//
// The four answers here are the plain path: every call reads the rule's whole range again and evaluates a
// custom formula anew. They define what a cell shows; the grid paints through ConditionalPaint
// (conditional_paint.h), which reads each range once per change of its sheet and must answer the same.
//
// A malformed rule paints nothing rather than failing: a scale colour that is not "#" and six hex digits
// gives no colour, style colours that cannot be drawn and non-boolean `bold`/`italic` count as absent, a
// non-number `priority` sorts as 0. Pure functions over the sheet; the custom formula goes through the
// evaluator the caller hands in.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model/cell_value.h"
#include "core/model/records.h"
#include "core/support/json.h"

namespace vg {

enum class CfType : uint8_t {
  kGreaterThan,
  kLessThan,
  kGreaterThanOrEqual,
  kLessThanOrEqual,
  kEqualTo,
  kNotEqualTo,
  kBetween,
  kNotBetween,
  kTextContains,
  kTextNotContains,
  kTextStartsWith,
  kTextEndsWith,
  kIsBlank,
  kIsNotBlank,
  kIsError,
  kIsNotError,
  kDuplicateValues,
  kUniqueValues,
  kTop10,
  kBottom10,
  kTop10Percent,
  kBottom10Percent,
  kAboveAverage,
  kBelowAverage,
  kCustom,
  kColorScale,
  kDataBar,
  kIconSet,
  kUnknown,  // any other key: never holds, paints nothing
};

// The type of a `type` key; kUnknown for anything else (also a non-text).
CfType conditionalFormatType(const Json& type);
// The type of a rule record.
CfType ruleType(const Json& rule);
// The 28 keys in the order of CfType.
const std::vector<std::string_view>& conditionalFormatTypeKeys();
bool isDecorationType(CfType type);

// ---- readings ----

// The value a rule looks at: the computed value when the cell has one, else its stored value; none for a
// missing cell.
const CellValue& ruleCellValue(const Sheet& sheet, int32_t row, int32_t col);
// A number as it is; a text by its longest leading decimal number; true 1, false 0; else none.
std::optional<double> cellNumber(const CellValue& value);
// The value as text, lower-cased (numbers in their plain form, "true"/"false", "" for none).
std::string cellText(const CellValue& value);
// An operand read strictly as a number: a number as it is; a text whose whole (trimmed) text is a number,
// the empty or blank text 0; null 0; anything else NaN (every comparison with it fails).
double operandNumber(const Json& operand);
// An operand as text, as written (absent and null: the empty text).
std::string operandText(const Json* operand);
// Lower-cased text, through ICU beyond ASCII.
std::string lowerText(std::string_view text);

// The rule's member, or null when it is absent or the rule is no record.
const Json* ruleMember(const Json& rule, const char* name);
// Whether a member counts as set the way a script's truth test reads it (false, 0, "" and null do not).
bool isTruthy(const Json* value);
bool ruleIsEnabled(const Json& rule);
// `priority` when it is a number, else 0.
double rulePriority(const Json& rule);
// The range as stored, when it is a readable range.
std::optional<CellRange> storedRuleRange(const Json& rule);
// Whether the rule's range holds the cell; a range stored bottom-right to top-left holds none.
bool ruleCoversCell(const Json& rule, int32_t row, int32_t col);

// The number readings of the range's cells, row by row, non-numbers skipped. Costs the range's area.
std::vector<double> rangeNumbers(const Sheet& sheet, const CellRange& range);
// The values of all the range's cells, row by row, none for empty ones. Costs the range's area.
std::vector<CellValue> rangeValues(const Sheet& sheet, const CellRange& range);
// Smallest and largest of rangeNumbers; 0 and 0 when there is none.
std::pair<double, double> rangeMinMax(const Sheet& sheet, const CellRange& range);

// ---- conditions ----

// A condition rule's operands, read once.
struct ConditionOperands {
  CfType type = CfType::kUnknown;
  bool hasValue1 = false;
  bool hasValue2 = false;
  double number1 = 0;  // strict readings
  double number2 = 0;
  std::string text1;    // lower-cased
  std::string formula;  // custom: value1 trimmed, without a leading "="; empty: the rule fails
};
ConditionOperands readConditionOperands(const Json& rule);

// Whether a condition holds for a cell value, for the types that need nothing of the range (comparisons,
// text tests, blanks and errors). The statistic types, custom and the decorations answer false here.
bool valueConditionHolds(const ConditionOperands& rule, const CellValue& value);

// How many numbers top10/bottom10 keep out of `count`; none when the rule cannot hold.
std::optional<int64_t> topBottomCount(const ConditionOperands& rule, int64_t count);
// The same for top10percent/bottom10percent (never more than `count`); none when the rule cannot hold.
std::optional<int64_t> topBottomPercentCount(const ConditionOperands& rule, int64_t count);
// Whether a custom formula's result holds: a boolean as it is, a number when not 0, a text when it is not
// empty and not an error.
bool customResultHolds(const CellValue& result);

// Evaluates a custom formula (without "=") as the formulas of the rule's sheet read the workbook; an
// evaluation that fails answers an error value.
using CustomFormulaEvaluator = std::function<CellValue(std::string_view formula)>;

// Whether the rule's condition holds for the value of a cell it covers.
bool ruleMatches(const Json& rule, const CellValue& value, const Sheet& sheet,
                 const CustomFormulaEvaluator& evaluate);

// ---- colours ----

struct Rgb {
  int r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
// "#" and six hex digits (either case); none for anything else.
std::optional<Rgb> hexToRgb(std::string_view color);
// Each channel round(a + (b - a) * t), written "#rrggbb" in lower case; none when a colour is malformed.
std::optional<std::string> interpolateHexColor(std::string_view a, std::string_view b, double t);

// A scale's colours read once: each none when absent or malformed.
struct ScaleColors {
  std::optional<Rgb> min, mid, max;
  bool hasMid = false;  // a `mid` is set, drawable or not
};
ScaleColors readScaleColors(const Json& colorScale);
// The colour of a scale at `n` within min..max; none when a colour it needs is malformed.
std::optional<std::string> scaleColorAt(const ScaleColors& colors, double n, double min, double max);
std::optional<std::string> scaleColorAt(const Json& colorScale, double n, double min, double max);
// The bar length in percent, 0..100.
double dataBarPercent(double n, double min, double max);
// The icon of an icon set at `n` within min..max, or none.
std::optional<std::string> iconAt(const Json& iconSet, double n, double min, double max);

// ---- the four answers ----

// The part of a style patch the grid draws; colours it cannot draw and non-boolean flags are left out.
struct ConditionalStyle {
  std::optional<std::string> bgColor;
  std::optional<std::string> textColor;
  std::optional<bool> bold;
  std::optional<bool> italic;
  bool empty() const { return !bgColor && !textColor && !bold && !italic; }
  friend bool operator==(const ConditionalStyle&, const ConditionalStyle&) = default;
};
ConditionalStyle conditionalStyleFromJson(const Json* style);

struct DataBarPaint {
  double percent = 0;
  std::string color;
  friend bool operator==(const DataBarPaint&, const DataBarPaint&) = default;
};

// The style patch of the deciding condition rule (as stored), or none.
std::optional<Json> conditionalStyleFor(const Sheet& sheet, int32_t row, int32_t col,
                                        const CustomFormulaEvaluator& evaluate);
std::optional<std::string> colorScaleFor(const Sheet& sheet, int32_t row, int32_t col);
std::optional<DataBarPaint> dataBarFor(const Sheet& sheet, int32_t row, int32_t col);
std::optional<std::string> iconSetIconFor(const Sheet& sheet, int32_t row, int32_t col);

}  // namespace vg
