// Math functions beyond SUM: products and sums of squares over lists and ranges, plain arithmetic,
// powers and logarithms, MOD and QUOTIENT, and the random numbers. Arguments convert with toNumber, so
// error values read as 0 here (only SUM passes errors on); results outside the reals stay IEEE NaN or
// infinity unless a row names an error.
#include <cmath>
#include <numbers>
#include <vector>

#include "core/formula/function_frame.h"
#include "core/formula/limits.h"
#include "core/formula/values.h"

namespace vg {

namespace {

// A list argument of SUMPRODUCT and friends: a range written in the formula gives its cells through
// toNumber (names are not ranges here: they evaluate as one value); anything else is a one-value list.
std::vector<double> numberList(FunctionCall& call, size_t i) {
  std::optional<RangeRef> range = call.range(i, /*acceptNames=*/false);
  if (!range) return {call.number(i)};
  if (!range->broken && range->rect.area() > kMaxArrayValues) FunctionCall::returnValue(CellValue(err::kNum));
  std::vector<double> out;
  out.reserve(range->broken ? 1 : range->rect.area());
  visitRange(*range, call.reader(), [&](const CellValue& value, uint64_t count) {
    out.insert(out.end(), count, count == 1 ? toNumber(value) : 0.0);
    return true;
  });
  return out;
}

// ---- PRODUCT, SUMSQ ---------------------------------------------------------------------------------------
// PRODUCT multiplies only real numbers (booleans, texts and errors are skipped, also as direct
// arguments); no number at all gives 0 rather than the empty product 1.
CellValue product(FunctionCall& call) {
  double result = 1;
  bool any = false;
  call.visitValues([&](const CellValue& value, uint64_t) {
    if (const double* n = value.ifNumber()) {
      result *= *n;
      any = true;
    }
    return true;
  });
  return any ? result : 0.0;
}

CellValue sumsq(FunctionCall& call) {
  double total = 0;
  call.visitValues([&](const CellValue& value, uint64_t count) {
    if (count == 1) {
      double n = toNumber(value);
      total += n * n;
    }
    return true;
  });
  return total;
}

// ---- SUMPRODUCT -------------------------------------------------------------------------------------------
// The first list sets the number of terms; a shorter list contributes 0 to the terms it lacks and a longer
// one is cut off. No size check and no error, whatever the shapes.
CellValue sumproduct(FunctionCall& call) {
  if (call.count() == 0) return 0.0;
  std::vector<std::vector<double>> lists;
  lists.reserve(call.count());
  for (size_t i = 0; i < call.count(); ++i) lists.push_back(numberList(call, i));
  double total = 0;
  const size_t terms = lists[0].size();
  for (size_t t = 0; t < terms; ++t) {
    double term = 1;
    for (const std::vector<double>& list : lists) term *= t < list.size() ? list[t] : 0.0;
    total += term;
  }
  return total;
}

// ---- SUMX2MY2, SUMX2PY2, SUMXMY2 ------------------------------------------------------------------------
// Both arguments must be written as ranges; pairs are taken in row-major order up to the shorter one.
template <double (*Term)(double, double)>
CellValue pairSum(FunctionCall& call) {
  if (!call.range(0, false) || !call.range(1, false)) return CellValue(err::kValue);
  std::vector<double> x = numberList(call, 0);
  std::vector<double> y = numberList(call, 1);
  double total = 0;
  for (size_t i = 0; i < std::min(x.size(), y.size()); ++i) total += Term(x[i], y[i]);
  return total;
}

double x2my2(double x, double y) { return x * x - y * y; }
double x2py2(double x, double y) { return x * x + y * y; }
double xmy2(double x, double y) { return (x - y) * (x - y); }

// ---- SERIESSUM --------------------------------------------------------------------------------------------
CellValue seriessum(FunctionCall& call) {
  double x = call.number(0);
  double n = call.number(1);
  double m = call.number(2);
  std::vector<double> coefficients = numberList(call, 3);
  double total = 0;
  for (size_t i = 0; i < coefficients.size(); ++i) {
    total += coefficients[i] * vg::power(x, n + static_cast<double>(i) * m);
  }
  return total;
}

// ---- ADD, DIVIDE, EQ --------------------------------------------------------------------------------------
CellValue add(FunctionCall& call) { return call.number(0) + call.number(1); }

CellValue divide(FunctionCall& call) {
  double a = call.number(0);
  double b = call.number(1);
  if (b == 0) return CellValue(err::kDiv0);
  return a / b;
}

// Compares the texts of both values ignoring case, so EQ(1, "1") and EQ(TRUE, "true") are both TRUE.
CellValue eq(FunctionCall& call) {
  std::string a = call.text(0);
  std::string b = call.text(1);
  return textEqualsIgnoreCase(a, b);
}

// ---- ABS, SIGN, SQRT, SQRTPI, POWER, EXP -----------------------------------------------------------------
CellValue absFunction(FunctionCall& call) { return std::fabs(call.number(0)); }

CellValue sign(FunctionCall& call) {
  double n = call.number(0);
  if (n > 0) return 1.0;
  if (n < 0) return -1.0;
  return 0.0;
}

CellValue sqrtFunction(FunctionCall& call) {
  double n = call.number(0);
  if (n < 0) return CellValue(err::kNum);
  return std::sqrt(n);
}

CellValue sqrtpi(FunctionCall& call) { return std::sqrt(call.number(0) * std::numbers::pi); }

CellValue powerFunction(FunctionCall& call) {
  double base = call.number(0);
  return vg::power(base, call.number(1));
}

CellValue expFunction(FunctionCall& call) { return std::exp(call.number(0)); }

// ---- LN, LOG10, LOG ---------------------------------------------------------------------------------------
CellValue ln(FunctionCall& call) {
  double n = call.number(0);
  if (n <= 0) return CellValue(err::kNum);
  return std::log(n);
}

CellValue log10Function(FunctionCall& call) {
  double n = call.number(0);
  if (n <= 0) return CellValue(err::kNum);
  return std::log10(n);
}

// Base 1 is not refused: ln(1) = 0 makes the result infinite (or NaN for LOG(1, 1)).
CellValue logFunction(FunctionCall& call) {
  double n = call.number(0);
  double base = call.numberOr(1, 10);
  if (n <= 0 || base <= 0) return CellValue(err::kNum);
  return std::log(n) / std::log(base);
}

// ---- MOD, QUOTIENT ----------------------------------------------------------------------------------------
// The result takes the divisor's sign: MOD(-3, 2) is 1 and MOD(3, -2) is -1.
CellValue mod(FunctionCall& call) {
  double n = call.number(0);
  double d = call.number(1);
  if (d == 0) return CellValue(err::kDiv0);
  return n - d * std::floor(n / d);
}

CellValue quotient(FunctionCall& call) {
  double n = call.number(0);
  double d = call.number(1);
  if (d == 0) return CellValue(err::kDiv0);
  return std::trunc(n / d);
}

// ---- PI, RAND, RANDBETWEEN --------------------------------------------------------------------------------
CellValue pi(FunctionCall&) { return std::numbers::pi; }

CellValue rand(FunctionCall& call) { return call.hooks().nextRandom(); }

// The bounds are used as they are: non-integer bounds give non-integer results and high < low is
// accepted (the result then lies at or below low).
CellValue randbetween(FunctionCall& call) {
  double low = call.number(0);
  double high = call.number(1);
  return std::floor(call.hooks().nextRandom() * (high - low + 1)) + low;
}

}  // namespace

FunctionTable mathArithmeticFunctions() {
  static constexpr FunctionRow rows[] = {
      // name         min max        flags      scalar form
      {"PRODUCT", 0, kAnyCount, 0, product},
      {"SUMSQ", 0, kAnyCount, 0, sumsq},
      {"SUMPRODUCT", 0, kAnyCount, 0, sumproduct},
      {"SUMX2MY2", 2, 2, 0, pairSum<x2my2>},
      {"SUMX2PY2", 2, 2, 0, pairSum<x2py2>},
      {"SUMXMY2", 2, 2, 0, pairSum<xmy2>},
      {"SERIESSUM", 4, 4, 0, seriessum},
      {"ADD", 2, 2, 0, add},
      {"DIVIDE", 2, 2, 0, divide},
      {"EQ", 2, 2, 0, eq},
      {"ABS", 1, 1, 0, absFunction},
      {"SIGN", 1, 1, 0, sign},
      {"SQRT", 1, 1, 0, sqrtFunction},
      {"SQRTPI", 1, 1, 0, sqrtpi},
      {"POWER", 2, 2, 0, powerFunction},
      {"EXP", 1, 1, 0, expFunction},
      {"LN", 1, 1, 0, ln},
      {"LOG10", 1, 1, 0, log10Function},
      {"LOG", 1, 2, 0, logFunction},
      {"MOD", 2, 2, 0, mod},
      {"QUOTIENT", 2, 2, 0, quotient},
      {"PI", 0, 0, 0, pi},
      {"RAND", 0, 0, kVolatile, rand},
      {"RANDBETWEEN", 2, 2, kVolatile, randbetween},
  };
  return rows;
}

}  // namespace vg
