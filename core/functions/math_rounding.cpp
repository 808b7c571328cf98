// Rounding functions: to digits (ROUND and friends), to integers (INT, EVEN, ODD) and to multiples
// (MROUND, FLOOR, CEILING and their PRECISE and MATH forms).
//
// Halves round toward plus infinity (2.5 -> 3, -2.5 -> -2), the rounding a script engine's Math.round
// does. The digits are used as given, not truncated, through the factor 10^digits, and number * factor
// is formed in doubles: 1.005 rounds as the double it really is (1.00499999...).
#include <cmath>

#include "core/formula/function_frame.h"
#include "core/support/js_number.h"

namespace vg {

namespace {

// Reads the number and the digits (0 when missing) and rounds through the factor f = 10^digits. Past
// about 308 digits f overflows and number * f / f would be inf / inf; no double has a digit that far,
// so the number is returned as it is.
template <class Round>
CellValue roundToDigits(FunctionCall& call, Round round) {
  double n = call.number(0);
  double f = std::pow(10.0, call.numberOr(1, 0));
  if (std::isinf(f)) return n;
  return round(n, f);
}

// ---- ROUND, ROUNDUP, ROUNDDOWN, TRUNC --------------------------------------------------------------------
CellValue round(FunctionCall& call) {
  return roundToDigits(call, [](double n, double f) { return js::mathRound(n * f) / f; });
}

// Away from zero.
CellValue roundup(FunctionCall& call) {
  return roundToDigits(
      call, [](double n, double f) { return n >= 0 ? std::ceil(n * f) / f : -std::ceil(-n * f) / f; });
}

// Toward zero.
CellValue rounddown(FunctionCall& call) {
  return roundToDigits(
      call, [](double n, double f) { return n >= 0 ? std::floor(n * f) / f : -std::floor(-n * f) / f; });
}

CellValue trunc(FunctionCall& call) {
  return roundToDigits(call, [](double n, double f) { return std::trunc(n * f) / f; });
}

// ---- INT, EVEN, ODD ---------------------------------------------------------------------------------------
CellValue intFunction(FunctionCall& call) { return std::floor(call.number(0)); }

double awayFromZero(double n) { return n >= 0 ? std::ceil(n) : std::floor(n); }

CellValue even(FunctionCall& call) {
  double r = awayFromZero(call.number(0));
  if (std::fmod(r, 2) != 0) r += r >= 0 ? 1 : -1;
  return r;
}

// Zero counts as non-negative and even, so ODD(0) is 1.
CellValue odd(FunctionCall& call) {
  double r = awayFromZero(call.number(0));
  if (std::fmod(std::fabs(r), 2) == 0) r += r >= 0 ? 1 : -1;
  return r;
}

// ---- MROUND, FLOOR, CEILING -------------------------------------------------------------------------------
// Signs are not checked: a multiple of the other sign than the number is accepted.
CellValue mround(FunctionCall& call) {
  double n = call.number(0);
  double m = call.number(1);
  if (m == 0) return 0.0;
  return js::mathRound(n / m) * m;
}

CellValue floorFunction(FunctionCall& call) {
  double n = call.number(0);
  double s = call.numberOr(1, 1);
  if (s == 0) return 0.0;
  return std::floor(n / s) * s;
}

CellValue ceilingFunction(FunctionCall& call) {
  double n = call.number(0);
  double s = call.numberOr(1, 1);
  if (s == 0) return 0.0;
  return std::ceil(n / s) * s;
}

// The PRECISE forms ignore the significance's sign.
CellValue floorPrecise(FunctionCall& call) {
  double n = call.number(0);
  double s = std::fabs(call.numberOr(1, 1));
  if (s == 0) return 0.0;
  return std::floor(n / s) * s;
}

CellValue ceilingPrecise(FunctionCall& call) {
  double n = call.number(0);
  double s = std::fabs(call.numberOr(1, 1));
  if (s == 0) return 0.0;
  return std::ceil(n / s) * s;
}

// A non-zero mode makes negative numbers round by their magnitude: toward zero for FLOOR.MATH, away
// from zero for CEILING.MATH.
CellValue floorMath(FunctionCall& call) {
  double n = call.number(0);
  double s = call.numberOr(1, 1);
  double mode = call.numberOr(2, 0);
  if (s == 0) return 0.0;
  if (mode != 0 && n < 0) return -std::floor(std::fabs(n) / std::fabs(s)) * std::fabs(s);
  return std::floor(n / s) * s;
}

CellValue ceilingMath(FunctionCall& call) {
  double n = call.number(0);
  double s = call.numberOr(1, 1);
  double mode = call.numberOr(2, 0);
  if (s == 0) return 0.0;
  if (mode != 0 && n < 0) return -std::ceil(std::fabs(n) / std::fabs(s)) * std::fabs(s);
  return std::ceil(n / s) * s;
}

}  // namespace

FunctionTable mathRoundingFunctions() {
  static constexpr FunctionRow rows[] = {
      // name             min max flags scalar form
      {"ROUND", 1, 2, 0, round},
      {"ROUNDUP", 1, 2, 0, roundup},
      {"ROUNDDOWN", 1, 2, 0, rounddown},
      {"TRUNC", 1, 2, 0, trunc},
      {"INT", 1, 1, 0, intFunction},
      {"EVEN", 1, 1, 0, even},
      {"ODD", 1, 1, 0, odd},
      {"MROUND", 2, 2, 0, mround},
      {"FLOOR", 1, 2, 0, floorFunction},
      {"CEILING", 1, 2, 0, ceilingFunction},
      {"FLOOR.PRECISE", 1, 2, 0, floorPrecise},
      {"CEILING.PRECISE", 1, 2, 0, ceilingPrecise},
      {"ISO.CEILING", 1, 2, 0, ceilingPrecise},
      {"FLOOR.MATH", 1, 3, 0, floorMath},
      {"CEILING.MATH", 1, 3, 0, ceilingMath},
  };
  return rows;
}

}  // namespace vg
