// The small expression language of "custom" validation rules: the rule's text with the entered value put
// in for VALUE (and for the four helpers LEN(VALUE), MOD(VALUE,k), ABS(VALUE), INT(VALUE)), read by a
// forgiving tokenizer and a recursive-descent evaluator with at most one comparison per level. Letters
// other than those of AND(...), OR(...) and NOT(...) are skipped, so other function names do nothing;
// an expression that cannot be evaluated (nesting deeper than kMaxValidationExpressionDepth) counts as
// valid. Pure functions; thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/model/cell_value.h"

namespace vg {

// Parentheses and unary signs nest at most this deep; deeper raises ValidationExpressionTooDeep.
inline constexpr int kMaxValidationExpressionDepth = 256;

struct ValidationExpressionTooDeep : std::exception {
  const char* what() const noexcept override { return "validation expression nests too deeply"; }
};

enum class ValidationTokenKind {
  kNumber,
  kString,
  kOperator,  // text holds it: + - * / % ( ) < > = <= >= != ==
  kFunction,  // AND, OR or NOT (upper case in text), always followed by "("
  kComma,     // only between the arguments of a function
  kEnd,
};

struct ValidationToken {
  ValidationTokenKind kind = ValidationTokenKind::kEnd;
  double number = 0;
  std::string text;
};

// A value of the evaluator: a number (possibly NaN) or a text.
using ValidationExpressionValue = std::variant<double, std::string>;

// Blanks and tabs skipped; "..." strings with backslash escapes (unterminated: to the end); runs of digits
// and dots as their leading-number value; two-character operators before one-character ones; AND, OR and
// NOT (any case) followed by "(" as functions whose arguments are split at commas; every other character
// skipped. Always ends with one kEnd token.
std::vector<ValidationToken> tokenizeValidationExpression(std::string_view text);

// Evaluates the token list (tokens after the top-level comparison are ignored). Throws
// ValidationExpressionTooDeep past the nesting limit.
ValidationExpressionValue evaluateValidationExpression(const std::vector<ValidationToken>& tokens);

// A number other than 0 and NaN, or a non-empty text.
bool isTruthy(const ValidationExpressionValue& value);

// The expression text with `value` put in: leading and trailing blanks trimmed, a leading "=" dropped,
// then LEN(VALUE), MOD(VALUE, k), ABS(VALUE), INT(VALUE) (any case, blanks inside the parentheses), the
// whole upper-case word VALUE, and "<>" replaced in that order.
std::string substituteValidationValue(std::string_view expression, const CellValue& value);

// Whether `value` passes the custom expression; an expression that raises counts as passing.
bool evaluateCustomValidation(std::string_view expression, const CellValue& value);

}  // namespace vg
