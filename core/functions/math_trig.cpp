// Trigonometric and hyperbolic functions, angles in radians, and the degree conversions. The plain ones
// are the C library's; out of their domain they answer NaN (ASIN(2)), which is kept as a number. The
// reciprocal forms name their errors: a zero argument of COT, CSC, COTH and CSCH is "#DIV/0!".
#include <cmath>
#include <numbers>

#include "core/formula/function_frame.h"

namespace vg {

namespace {

template <double (*F)(double)>
CellValue unary(FunctionCall& call) {
  return F(call.number(0));
}

// The C library's functions are overloaded; these pin the double forms for the template above.
double sinD(double x) { return std::sin(x); }
double cosD(double x) { return std::cos(x); }
double tanD(double x) { return std::tan(x); }
double asinD(double x) { return std::asin(x); }
double acosD(double x) { return std::acos(x); }
double atanD(double x) { return std::atan(x); }
double sinhD(double x) { return std::sinh(x); }
double coshD(double x) { return std::cosh(x); }
double tanhD(double x) { return std::tanh(x); }
double asinhD(double x) { return std::asinh(x); }
double secD(double x) { return 1 / std::cos(x); }
double sechD(double x) { return 1 / std::cosh(x); }
double radiansD(double x) { return x * std::numbers::pi / 180; }
double degreesD(double x) { return x * 180 / std::numbers::pi; }

// ATAN2(a, b) takes the first argument as the vertical coordinate: the angle of the point (b, a), in
// (-pi, pi]; (0, 0) gives 0.
CellValue atan2Function(FunctionCall& call) {
  double y = call.number(0);
  double x = call.number(1);
  double angle = std::atan2(y, x);
  return angle <= -std::numbers::pi ? std::numbers::pi : angle;  // -0 as y would give -pi
}

CellValue acosh(FunctionCall& call) {
  double x = call.number(0);
  if (x < 1) return CellValue(err::kNum);
  return std::acosh(x);
}

CellValue atanh(FunctionCall& call) {
  double x = call.number(0);
  if (std::fabs(x) >= 1) return CellValue(err::kNum);
  return std::atanh(x);
}

CellValue cot(FunctionCall& call) {
  double x = call.number(0);
  if (x == 0) return CellValue(err::kDiv0);
  return 1 / std::tan(x);
}

CellValue csc(FunctionCall& call) {
  double x = call.number(0);
  if (x == 0) return CellValue(err::kDiv0);
  return 1 / std::sin(x);
}

// atan(1 / x); 0 gives pi/2 (also -0, which would otherwise give -pi/2).
CellValue acot(FunctionCall& call) {
  double x = call.number(0);
  if (x == 0) return std::numbers::pi / 2;
  return std::atan(1 / x);
}

CellValue acoth(FunctionCall& call) {
  double x = call.number(0);
  if (std::fabs(x) <= 1) return CellValue(err::kNum);
  return 0.5 * std::log((x + 1) / (x - 1));
}

// (e^x + e^-x) / (e^x - e^-x). Past about |x| = 710 both exponentials overflow and the quotient would be
// inf / inf; the value there is its limit, the sign of x.
CellValue coth(FunctionCall& call) {
  double x = call.number(0);
  if (x == 0) return CellValue(err::kDiv0);
  double a = std::exp(x);
  double b = std::exp(-x);
  if (std::isinf(a) || std::isinf(b)) return x > 0 ? 1.0 : -1.0;
  return (a + b) / (a - b);
}

CellValue csch(FunctionCall& call) {
  double x = call.number(0);
  if (x == 0) return CellValue(err::kDiv0);
  return 2 / (std::exp(x) - std::exp(-x));
}

}  // namespace

FunctionTable mathTrigFunctions() {
  static constexpr FunctionRow rows[] = {
      // name     min max flags scalar form
      {"SIN", 1, 1, 0, unary<sinD>},
      {"COS", 1, 1, 0, unary<cosD>},
      {"TAN", 1, 1, 0, unary<tanD>},
      {"ASIN", 1, 1, 0, unary<asinD>},
      {"ACOS", 1, 1, 0, unary<acosD>},
      {"ATAN", 1, 1, 0, unary<atanD>},
      {"SINH", 1, 1, 0, unary<sinhD>},
      {"COSH", 1, 1, 0, unary<coshD>},
      {"TANH", 1, 1, 0, unary<tanhD>},
      {"ASINH", 1, 1, 0, unary<asinhD>},
      {"ATAN2", 2, 2, 0, atan2Function},
      {"ACOSH", 1, 1, 0, acosh},
      {"ATANH", 1, 1, 0, atanh},
      {"COT", 1, 1, 0, cot},
      {"CSC", 1, 1, 0, csc},
      {"SEC", 1, 1, 0, unary<secD>},
      {"ACOT", 1, 1, 0, acot},
      {"ACOTH", 1, 1, 0, acoth},
      {"COTH", 1, 1, 0, coth},
      {"CSCH", 1, 1, 0, csch},
      {"SECH", 1, 1, 0, unary<sechD>},
      {"RADIANS", 1, 1, 0, unary<radiansD>},
      {"DEGREES", 1, 1, 0, unary<degreesD>},
  };
  return rows;
}

}  // namespace vg
