/*
 * Converts formula values to numbers, text and truth, and applies the operators on top of those
 * conversions. The conversions switch on the index of the value's variant, where 1 is a number, 2
 * a boolean and 3 a text; the default branch covers what is left, such as empty. Both binary entry
 * points deal with error operands first, then share concatenation and arithmetic, and differ only
 * in their rule for equality. Nothing here keeps state between calls.
 */
#include "core/formula/values.h"

#include <cmath>

#include "core/support/js_number.h"
#include "core/support/utf.h"

namespace vg {

namespace {

bool isAscii(std::string_view s) {
  // Read as unsigned char, because where char is signed the bytes from 0x80 up would be negative
  // and pass the test.
  for (unsigned char c : s) {
    if (c >= 0x80) return false;
  }
  return true;
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Shared arithmetic and ordering once both operands are known not to be errors. "=", "<>" and "&" are
// handled by the callers.
CellValue arithmetic(BinaryOp op, const CellValue& left, const CellValue& right) {
  // Both sides become numbers even for the ordering operators, so "10" > "9" is true as 10 > 9,
  // and "a" < "b" is false as 0 < 0.
  double a = toNumber(left);
  double b = toNumber(right);
  switch (op) {
    case BinaryOp::kAdd:
      return a + b;
    case BinaryOp::kSub:
      return a - b;
    case BinaryOp::kMul:
      return a * b;
    case BinaryOp::kDiv:
      // Catches negative zero as well, since it compares equal to 0.
      if (b == 0) return CellValue(err::kDiv0);
      return a / b;
    case BinaryOp::kPow:
      return power(a, b);
    case BinaryOp::kLt:
      return a < b;
    case BinaryOp::kGt:
      return a > b;
    case BinaryOp::kLte:
      return a <= b;
    case BinaryOp::kGte:
      return a >= b;
    default:
      return CellValue(err::kError);
  }
}

CellValue concat(const CellValue& left, const CellValue& right) {
  std::string out;
  appendText(out, left);
  appendText(out, right);
  return CellValue(std::move(out));
}

// Same kind and same value; texts compared exactly. NaN is not equal to itself.
bool identical(const CellValue& a, const CellValue& b) {
  // The kinds are compared first, so the number 1 and the text "1" differ, as do empty and 0.
  if (a.raw().index() != b.raw().index()) return false;
  if (a.isNumber()) return a.number() == b.number();
  return a == b;
}

bool topLevelEqual(const CellValue& a, const CellValue& b) {
  if (a.isText() && b.isText()) return textEqualsIgnoreCase(a.text(), b.text());
  return identical(a, b);
}

// Tells a text that reads as 0, such as "0", from one with no number, such as "abc". toNumber
// gives 0 for both.
bool hasLeadingNumber(std::string_view text) { return !std::isnan(js::parseFloat(text)); }

bool boundEqual(const CellValue& a, const CellValue& b) {
  if (identical(a, b)) return true;
  if (a.isText() && b.isText()) {
    // "5 apples" equals "5" here, since both begin with a number and read as 5. If only one text
    // begins with a number, the two are compared as texts.
    if (hasLeadingNumber(a.text()) && hasLeadingNumber(b.text())) return toNumber(a) == toNumber(b);
    return textEqualsIgnoreCase(a.text(), b.text());
  }
  // Reached when at least one side is not a text, so empty equals 0, and so does "abc".
  return toNumber(a) == toNumber(b);
}

}  // namespace

// C's pow and a JavaScript engine part ways in two places: a NaN exponent is always NaN, and so is 1 or
// -1 raised to an infinity.
double power(double base, double exponent) {
  // C's pow returns 1 for a base of 1 with a NaN exponent, so this must be tested before the call.
  if (std::isnan(exponent)) return NAN;
  if (std::isinf(exponent) && std::fabs(base) == 1) return NAN;
  return std::pow(base, exponent);
}

double toNumber(const CellValue& value) {
  switch (value.raw().index()) {
    case 1:
      return value.number();
    case 2:
      return value.boolean() ? 1 : 0;
    case 3: {
      double v = js::parseFloat(value.text());
      // Only a text without a number is turned into 0. A number value that is itself NaN is
      // returned as NaN by the case above.
      return std::isnan(v) ? 0 : v;
    }
    default:
      return 0;
  }
}

void appendText(std::string& out, const CellValue& value) {
  switch (value.raw().index()) {
    case 1:
      js::appendNumber(out, value.number());
      break;
    case 2:
      out += value.boolean() ? "true" : "false";
      break;
    case 3:
      out += value.text();
      break;
    default:
      break;
  }
}

std::string toText(const CellValue& value) {
  if (const std::string* s = value.ifText()) return *s;
  std::string out;
  appendText(out, value);
  return out;
}

double toNumberStrict(const CellValue& value) {
  switch (value.raw().index()) {
    case 1:
      return value.number();
    case 2:
      return value.boolean() ? 1 : 0;
    case 3:
      // NaN is passed on rather than replaced by 0, so the caller can tell a text that is no
      // number from a real 0.
      return js::numberFromText(value.text());
    default:
      return 0;
  }
}

bool isTruthy(const CellValue& value) {
  switch (value.raw().index()) {
    case 1:
      return value.number() != 0 && !std::isnan(value.number());
    case 2:
      return value.boolean();
    case 3:
      return !value.text().empty();
    default:
      return false;
  }
}

bool textEqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (isAscii(a) && isAscii(b)) {
    // Comparing lengths is valid only for ASCII. Lower-casing other characters can change their
    // number of UTF-8 bytes, so the full path has no such shortcut.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    }
    return true;
  }
  return utf::toLower(a) == utf::toLower(b);
}

CellValue applyBinary(BinaryOp op, const CellValue& left, const CellValue& right) {
  // Errors are settled before the operator is looked at, so comparing two equal errors gives the
  // error, not TRUE.
  if (left.isError()) return left;
  if (right.isError()) return right;
  switch (op) {
    case BinaryOp::kConcat:
      return concat(left, right);
    case BinaryOp::kEq:
      return topLevelEqual(left, right);
    case BinaryOp::kNeq:
      return !topLevelEqual(left, right);
    default:
      return arithmetic(op, left, right);
  }
}

CellValue applyBinaryBound(BinaryOp op, const CellValue& left, const CellValue& right) {
  if (left.isError()) return left;
  if (right.isError()) return right;
  switch (op) {
    case BinaryOp::kConcat:
      return concat(left, right);
    case BinaryOp::kEq:
      return boundEqual(left, right);
    case BinaryOp::kNeq:
      return !boundEqual(left, right);
    default:
      return arithmetic(op, left, right);
  }
}

CellValue applyUnary(UnaryOp op, const CellValue& operand) {
  if (operand.isError()) return operand;
  double v = toNumber(operand);
  // Anything but negation is a percent: 50 becomes 0.5. Text operands go through toNumber, so
  // minus "12abc" is -12.
  return op == UnaryOp::kNegate ? -v : v / 100;
}

}  // namespace vg
