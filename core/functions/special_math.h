// Numeric helpers behind the statistical, engineering and gamma functions: error function, normal
// distribution and its inverses, factorial, log-gamma, incomplete beta and gamma, Student t, Bessel
// functions, and complex numbers as text. Each is a fixed approximation (fixed constants, iteration limits
// and tolerances) and the library's documented results follow from exactly these forms, so none of them
// may be swapped for a "more exact" method. Plain doubles in and out: callers validate arguments; out of
// the domain a helper answers NaN or an infinity, never an error value. Pure and thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "core/model/cell_value.h"

namespace vg::numeric {

// Euler's constant as the Bessel series of the second kind use it (ten decimals, on purpose).
inline constexpr double kEulerGamma = 0.5772156649;
// Replaces vanishing terms of the continued fractions (modified Lentz).
inline constexpr double kLentzTiny = 1e-30;

// Error function by the five-term polynomial of Abramowitz and Stegun 7.1.26 (|error| < 1.5e-7).
double erf(double x);
// Standard normal cumulative probability built on the same polynomial.
double normalCdf(double x);
// Standard normal quantile, short rational form (A&S 26.2.23, |error| < 4.5e-4). Needs 0 < p < 1.
double approxInverseNormal(double p);
// Standard normal quantile, Acklam's rational approximation (relative error about 1.15e-9).
double inverseNormal(double p);
// n! of the integer part of n; NaN below 0, 1 up to 1, infinity from 171.
double factorial(double n);
// ln|Gamma(x)| by the Lanczos approximation (g = 7, nine coefficients), reflected below 0.5.
double lnGamma(double x);
// Gamma(x) as e^lnGamma(x); +infinity at 0 and the negative integers.
double gammaFunction(double x);
// Regularized incomplete beta I_x(a, b).
double regularizedBeta(double x, double a, double b);
// The continued fraction of regularizedBeta (at most 200 iterations, tolerance 1e-10).
double betaContinuedFraction(double x, double a, double b);
// Regularized lower incomplete gamma P(a, x): series below a + 1, continued fraction above.
double regularizedGammaP(double a, double x);
// P(T <= |t|) for Student's t with df degrees of freedom.
double studentTCdf(double t, double df);
// Bessel J_n(x) and modified Bessel I_n(x) by their power series (at most 50 terms).
double besselJ(double x, double n);
double besselI(double x, double n);
// Bessel Y_n(x) and modified Bessel K_n(x) for x > 0 and integer n >= 0 (series plus upward recurrence).
double besselY(double x, int n);
double besselK(double x, int n);

struct Complex {
  double re = 0;
  double im = 0;
  friend bool operator==(const Complex&, const Complex&) = default;
};

// Reads "3+4i", "-j", "2.5", "i" ...; anything it does not recognise (and any non-text value) is (0, 0).
Complex parseComplex(const CellValue& value);
// The text form: "3-4i", "2i", "5"; parts below 1e-15 in magnitude are left out; suffix always "i".
std::string formatComplex(double re, double im);

}  // namespace vg::numeric
