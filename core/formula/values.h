// How formula values convert and combine: the number and text of any value, truth, and the operators of
// the language. Every function family reads its arguments through toNumber/toText so that "12abc" is 12
// and TRUE prints "true" everywhere alike. Errors are texts beginning with "#" (CellValue::isError); the
// operators hand the first error operand on unchanged. Pure functions, callable from any thread.
#pragma once

#include <string>
#include <string_view>

#include "core/formula/ast.h"
#include "core/model/cell_value.h"

namespace vg {

// A number as it is; TRUE 1, FALSE 0; empty 0; a text by its longest leading decimal number after white
// space (sign, digits, fraction, exponent) or a signed "Infinity", else 0: "12abc" 12, "1e3" 1000,
// "5%" 5, "1,000" 1, "abc" 0. Error texts have no numeric prefix and read as 0.
double toNumber(const CellValue& value);

// Empty "", a text as it is, booleans "true"/"false", numbers in their shortest round-trip form as a
// JavaScript engine prints them ("0.30000000000000004", "1e+21", "1e-7", "NaN", "-Infinity").
std::string toText(const CellValue& value);
// Same, appended to `out`.
void appendText(std::string& out, const CellValue& value);

// Strict conversion for the cases that want one whole number: empty and "" give 0, booleans 1/0, a text
// must be one number with white space around it allowed ("5" 5, "5x" NaN), error texts NaN.
double toNumberStrict(const CellValue& value);

// base^exponent as "^" computes it: the IEEE power as a JavaScript engine gives it (0^0 = 1, a negative
// base with a fractional exponent NaN, a NaN exponent NaN, 1 or -1 to an infinite power NaN).
double power(double base, double exponent);

// False for FALSE, 0, the empty text and empty; true for everything else, error values included.
bool isTruthy(const CellValue& value);

// Text equality after lower-casing both sides (full Unicode lower-casing; ASCII compared in place).
bool textEqualsIgnoreCase(std::string_view a, std::string_view b);

// The operators as a formula applies them at the top level: the left error, then the right error, is
// the result; "&" joins texts; "=" compares texts ignoring case and anything else by kind and value
// (1 = "1" is FALSE, empty = 0 is FALSE); "<" and friends compare numbers (toNumber); "/" by 0 gives
// "#DIV/0!"; "^" is the IEEE power (0^0 = 1, a negative base with a fractional exponent is NaN).
CellValue applyBinary(BinaryOp op, const CellValue& left, const CellValue& right);

// The operators inside LET and LAMBDA bodies. As applyBinary except "=" and "<>": equal when the values
// are identical, or when their numbers (toNumber) are equal, so 1 = "1" and TRUE = 1 are TRUE there.
// Two texts compare by their numbers only when both begin with one; otherwise as texts ignoring case,
// so "b" = "a" stays FALSE inside a LET as it is outside.
CellValue applyBinaryBound(BinaryOp op, const CellValue& left, const CellValue& right);

// Prefix minus and postfix percent; an error operand is the result.
CellValue applyUnary(UnaryOp op, const CellValue& operand);

}  // namespace vg
