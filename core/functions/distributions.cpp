// Probability distributions: densities and cumulative probabilities of the continuous and discrete
// families, and the inverses the library has. Every argument goes through toNumber (error values read as
// 0 and are never passed on); "whole" arguments are floored; a cumulative flag is read by truth. Results
// that leave the domain without a check come out as NaN or infinity, as numbers.
//
// The numeric work is the fixed approximations of special_math.h, so the inverses undo their
// distributions only up to those approximations' tolerances.
//
// Discrete terms are computed in logarithms (through lnGamma), so a thousand trials give the right
// probability instead of overflowing to NaN or underflowing to 0; the price is that a term carries about
// as many fewer correct digits as ln C(n, k) has digits before the point. Cumulative sums walk outward
// from the most likely outcome and stop once the terms left cannot change the sum, so their cost follows
// the spread of the distribution, not the size of an argument; what rounding adds beyond 1 is cut off.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "core/formula/function_frame.h"
#include "core/formula/values.h"
#include "core/functions/special_math.h"

namespace vg {

namespace {

using numeric::lnGamma;
using numeric::regularizedBeta;
using numeric::regularizedGammaP;

constexpr double kSqrt2 = std::numbers::sqrt2;
const double kSqrt2Pi = std::sqrt(2 * std::numbers::pi);

// A term smaller than this share of the sum so far no longer changes a double.
constexpr double kNegligibleShare = 1e-17;
// The most terms one cumulative sum adds (each direction together): far more than any distribution a
// double can describe needs, unless its spread runs into the millions.
constexpr uint64_t kMaxSeriesTerms = 20'000'000;

double whole(double x) { return std::floor(x); }

bool cumulativeFlag(FunctionCall& call, size_t i, bool fallback) {
  return call.has(i) ? isTruthy(call.value(i)) : fallback;
}

double clamp01(double p) { return std::min(1.0, std::max(0.0, p)); }

// ln(k!) for the whole numbers up to 4096: the very values lnGamma(k + 1) gives, computed once, so the
// terms of the counting distributions need no lnGamma per cell.
constexpr std::size_t kLnFactorials = 4097;
const std::array<double, kLnFactorials>& lnFactorials() {
  static const std::array<double, kLnFactorials> table = [] {
    std::array<double, kLnFactorials> t{};
    for (std::size_t k = 0; k < kLnFactorials; ++k) t[k] = lnGamma(static_cast<double>(k) + 1);
    return t;
  }();
  return table;
}

// 1 / k for the whole numbers 1 to 4096 (index 0 unused).
constexpr std::size_t kReciprocals = 4097;
const std::array<double, kReciprocals>& reciprocals() {
  static const std::array<double, kReciprocals> table = [] {
    std::array<double, kReciprocals> t{};
    for (std::size_t k = 1; k < kReciprocals; ++k) t[k] = 1.0 / static_cast<double>(k);
    return t;
  }();
  return table;
}

double lnGammaPlusOne(double x) {
  if (x >= 0 && x < static_cast<double>(kLnFactorials) && x == std::floor(x))
    return lnFactorials()[static_cast<std::size_t>(x)];
  return lnGamma(x + 1);
}

double lnChoose(double a, double b) { return lnGammaPlusOne(a) - lnGammaPlusOne(b) - lnGammaPlusOne(a - b); }

double halfErf(double z) { return 0.5 * (1 + numeric::erf(z / kSqrt2)); }

// The sum of a unimodal sequence over the whole numbers lo..hi. It starts at the point of lo..hi nearest
// the mode, where the terms are largest, and walks up and down from there: each way the terms only
// shrink, so a walk stops at the first term too small to count. The two walks take their steps in turn,
// each with a sum of its own (their chains of products then overlap in the processor). `term(k)` computes
// one term from scratch; `up(k)` is term(k + 1) / term(k) and `down(k)` term(k - 1) / term(k).
template <class Term, class Up, class Down>
double unimodalSum(double lo, double hi, double mode, Term term, Up up, Down down) {
  if (!(lo <= hi)) return 0;
  const double start = std::clamp(std::floor(mode), lo, hi);
  const double first = term(start);
  double upSum = 0, downSum = 0;
  double tUp = first, tDown = first;
  double kUp = start, kDown = start;
  bool goingUp = kUp < hi, goingDown = kDown > lo;
  uint64_t steps = 0;
  while ((goingUp || goingDown) && steps < kMaxSeriesTerms) {
    if (goingUp) {
      tUp *= up(kUp);
      ++kUp;
      upSum += tUp;
      ++steps;
      goingUp = kUp < hi && tUp > (first + upSum) * kNegligibleShare;
    }
    if (goingDown) {
      tDown *= down(kDown);
      --kDown;
      downSum += tDown;
      ++steps;
      goingDown = kDown > lo && tDown > (first + downSum) * kNegligibleShare;
    }
  }
  return first + upSum + downSum;
}

// ---- NORM.DIST, NORM.S.DIST, PHI, GAUSS, ERF.PRECISE, LOGNORM.DIST ----------------------------------------
CellValue normDist(FunctionCall& call) {
  double x = call.number(0);
  double mean = call.number(1);
  double sd = call.number(2);
  bool cumulative = cumulativeFlag(call, 3, true);
  if (sd <= 0) return CellValue(err::kNum);
  double z = (x - mean) / sd;
  if (cumulative) return halfErf(z);
  return std::exp(-z * z / 2) / (sd * kSqrt2Pi);
}

CellValue normSDist(FunctionCall& call) {
  double z = call.number(0);
  if (cumulativeFlag(call, 1, true)) return halfErf(z);
  return std::exp(-z * z / 2) / kSqrt2Pi;
}

CellValue phi(FunctionCall& call) {
  double x = call.number(0);
  return std::exp(-x * x / 2) / kSqrt2Pi;
}

CellValue gauss(FunctionCall& call) { return numeric::normalCdf(call.number(0)) - 0.5; }

CellValue erfPrecise(FunctionCall& call) { return numeric::erf(call.number(0)); }

CellValue lognormDist(FunctionCall& call) {
  double x = call.number(0);
  double mean = call.number(1);
  double sd = call.number(2);
  bool cumulative = cumulativeFlag(call, 3, true);
  if (x <= 0 || sd <= 0) return CellValue(err::kNum);
  double z = (std::log(x) - mean) / sd;
  if (cumulative) return halfErf(z);
  return std::exp(-z * z / 2) / (x * sd * kSqrt2Pi);
}

// ---- T.DIST, CHISQ.DIST, F.DIST ---------------------------------------------------------------------------
// Always the left tail; past 100 degrees of freedom the normal curve stands in.
CellValue tDist(FunctionCall& call) {
  double x = call.number(0);
  double n = whole(call.number(1));
  if (n < 1) return CellValue(err::kNum);
  if (n > 100) return halfErf(x);
  double twoTailed = clamp01(regularizedBeta(n / (n + x * x), n / 2, 0.5));
  return x >= 0 ? 1 - twoTailed / 2 : twoTailed / 2;
}

// The left tail under both names.
CellValue chisqDist(FunctionCall& call) {
  double x = call.number(0);
  double n = whole(call.number(1));
  if (x < 0 || n < 1) return CellValue(err::kNum);
  if (x == 0) return 0.0;
  return clamp01(regularizedGammaP(n / 2, x / 2));
}

CellValue fDist(FunctionCall& call) {
  double x = call.number(0);
  double p = whole(call.number(1));
  double q = whole(call.number(2));
  bool cumulative = cumulativeFlag(call, 3, true);
  if (x < 0 || p < 1 || q < 1) return CellValue(err::kNum);
  if (cumulative) return regularizedBeta(p * x / (p * x + q), p / 2, q / 2);
  return std::exp((p / 2) * std::log(p) + (q / 2) * std::log(q) + (p / 2 - 1) * std::log(x) -
                  ((p + q) / 2) * std::log(p * x + q) - lnGamma(p / 2) - lnGamma(q / 2) +
                  lnGamma((p + q) / 2));
}

// ---- BETA.DIST, GAMMA.DIST, EXPON.DIST, WEIBULL.DIST ------------------------------------------------------
CellValue betaDist(FunctionCall& call) {
  double x = call.number(0);
  double alpha = call.number(1);
  double beta = call.number(2);
  bool cumulative = cumulativeFlag(call, 3, true);
  double a = call.numberOr(4, 0);
  double b = call.numberOr(5, 1);
  if (alpha <= 0 || beta <= 0 || x < a || x > b) return CellValue(err::kNum);
  double d = (x - a) / (b - a);
  if (cumulative) return regularizedBeta(d, alpha, beta);
  return std::exp((alpha - 1) * std::log(d) + (beta - 1) * std::log(1 - d) + lnGamma(alpha + beta) -
                  lnGamma(alpha) - lnGamma(beta) - std::log(b - a));
}

CellValue gammaDist(FunctionCall& call) {
  double x = call.number(0);
  double alpha = call.number(1);
  double beta = call.number(2);
  bool cumulative = cumulativeFlag(call, 3, true);
  if (x < 0 || alpha <= 0 || beta <= 0) return CellValue(err::kNum);
  if (cumulative) return clamp01(regularizedGammaP(alpha, x / beta));
  return std::exp((alpha - 1) * std::log(x) - x / beta - alpha * std::log(beta) - lnGamma(alpha));
}

CellValue exponDist(FunctionCall& call) {
  double x = call.number(0);
  double lambda = call.number(1);
  bool cumulative = cumulativeFlag(call, 2, true);
  if (x < 0 || lambda <= 0) return CellValue(err::kNum);
  if (cumulative) return 1 - std::exp(-lambda * x);
  return lambda * std::exp(-lambda * x);
}

CellValue weibullDist(FunctionCall& call) {
  double x = call.number(0);
  double alpha = call.number(1);
  double beta = call.number(2);
  bool cumulative = cumulativeFlag(call, 3, true);
  if (x < 0 || alpha <= 0 || beta <= 0) return CellValue(err::kNum);
  double scaled = x / beta;
  double tail = std::exp(-std::pow(scaled, alpha));
  if (cumulative) return 1 - tail;
  return (alpha / beta) * std::pow(scaled, alpha - 1) * tail;
}

// ---- Binomial: BINOM.DIST, BINOM.DIST.RANGE, BINOM.INV ----------------------------------------------------
// The distribution of successes in n trials with success probability p, terms in logarithms.
struct Binomial {
  double n;
  double p;

  double term(double k) const {
    if (p == 0) return k == 0 ? 1 : 0;
    if (p == 1) return k == n ? 1 : 0;
    return std::exp(lnChoose(n, k) + k * std::log(p) + (n - k) * std::log1p(-p));
  }
  // The sum of the terms for lo..hi.
  double sum(double lo, double hi) const {
    if (p == 0 || p == 1) {  // every trial ends the same way: one certain outcome
      double certain = p == 0 ? 0 : n;
      return lo <= certain && certain <= hi ? 1 : 0;
    }
    double odds = p / (1 - p);
    const double mode = std::min(n, (n + 1) * p);
    auto termAt = [&](double k) { return term(k); };
    if (n + 1 < static_cast<double>(kReciprocals)) {
      // Whole counts within the table: the steps' ratios by multiplication alone.
      const std::array<double, kReciprocals>& inv = reciprocals();
      const double backOdds = (1 - p) / p;
      return std::min(1.0, unimodalSum(
                               lo, hi, mode, termAt,
                               [&](double k) { return (n - k) * inv[static_cast<std::size_t>(k + 1)] * odds; },
                               [&](double k) { return k * inv[static_cast<std::size_t>(n - k + 1)] * backOdds; }));
    }
    return std::min(1.0, unimodalSum(
                             lo, hi, mode, termAt, [&](double k) { return (n - k) / (k + 1) * odds; },
                             [&](double k) { return k / (n - k + 1) / odds; }));
  }
};

CellValue binomDist(FunctionCall& call) {
  double s = whole(call.number(0));
  double n = whole(call.number(1));
  double p = call.number(2);
  bool cumulative = cumulativeFlag(call, 3, false);
  if (s < 0 || n < 0 || p < 0 || p > 1 || s > n) return CellValue(err::kNum);
  Binomial b{n, p};
  if (!cumulative) return b.term(s);
  // At or above the mode the left tail is the larger part: one minus the (shorter) right tail.
  if (s + 1 <= n && s >= std::floor(std::min(n, (n + 1) * p))) return clamp01(1 - b.sum(s + 1, n));
  return b.sum(0, s);
}

CellValue binomDistRange(FunctionCall& call) {
  double n = whole(call.number(0));
  double p = call.number(1);
  double s = whole(call.number(2));
  double s2 = call.has(3) ? whole(call.number(3)) : s;
  if (n < 0 || p < 0 || p > 1 || s < 0 || s2 > n || s > s2) return CellValue(err::kNum);
  return Binomial{n, p}.sum(s, s2);
}

// The smallest k whose cumulative probability reaches alpha, or n when rounding keeps every cumulative
// probability below it. The cumulative probability grows with k, so the search halves the interval.
CellValue binomInv(FunctionCall& call) {
  double n = whole(call.number(0));
  double p = call.number(1);
  double alpha = call.number(2);
  if (n < 0 || p < 0 || p > 1 || alpha < 0 || alpha > 1) return CellValue(err::kNum);
  Binomial b{n, p};
  if (b.sum(0, n) < alpha) return n;
  double lo = 0;
  double hi = n;
  for (int i = 0; i < 200 && lo < hi; ++i) {
    double mid = std::floor(lo + (hi - lo) / 2);
    if (b.sum(0, mid) >= alpha) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return lo;
}

// ---- POISSON.DIST, NEGBINOM.DIST, HYPGEOM.DIST ------------------------------------------------------------
CellValue poissonDist(FunctionCall& call) {
  double x = whole(call.number(0));
  double mean = call.number(1);
  bool cumulative = cumulativeFlag(call, 2, true);
  if (x < 0 || mean < 0) return CellValue(err::kNum);
  if (mean == 0) return x == 0 || cumulative ? 1.0 : 0.0;
  auto term = [&](double k) { return std::exp(k * std::log(mean) - mean - lnGamma(k + 1)); };
  if (!cumulative) return term(x);
  return std::min(1.0, unimodalSum(
                           0, x, mean, term, [&](double k) { return mean / (k + 1); },
                           [&](double k) { return k / mean; }));
}

// Failures before the s-th success.
CellValue negbinomDist(FunctionCall& call) {
  double f = whole(call.number(0));
  double s = whole(call.number(1));
  double p = call.number(2);
  bool cumulative = cumulativeFlag(call, 3, false);
  if (f < 0 || s < 1 || p <= 0 || p >= 1) return CellValue(err::kNum);
  auto term = [&](double k) { return std::exp(lnChoose(k + s - 1, k) + s * std::log(p) + k * std::log1p(-p)); };
  if (!cumulative) return term(f);
  double mode = s > 1 ? (s - 1) * (1 - p) / p : 0;
  double sum = unimodalSum(
      0, f, mode, term, [&](double k) { return (k + s) / (k + 1) * (1 - p); },
      [&](double k) { return k / ((k + s - 1) * (1 - p)); });
  return std::min(1.0, sum);
}

// k successes in a sample of n from a population of N holding K successes. Outcomes below
// n - (N - K) cannot happen and have probability 0.
CellValue hypgeomDist(FunctionCall& call) {
  double k = whole(call.number(0));
  double n = whole(call.number(1));
  double bigK = whole(call.number(2));
  double bigN = whole(call.number(3));
  bool cumulative = cumulativeFlag(call, 4, false);
  if (k < 0 || n < 0 || bigK < 0 || bigN < 0 || n > bigN || bigK > bigN || k > std::min(n, bigK)) {
    return CellValue(err::kNum);
  }
  const double fewest = std::max(0.0, n - (bigN - bigK));
  const double lnAll = lnChoose(bigN, n);
  auto term = [&](double j) {
    if (j < fewest) return 0.0;
    return std::exp(lnChoose(bigK, j) + lnChoose(bigN - bigK, n - j) - lnAll);
  };
  if (!cumulative) return term(k);
  double mode = std::floor((n + 1) * (bigK + 1) / (bigN + 2));
  double sum = unimodalSum(
      fewest, k, mode, term,
      [&](double j) { return (bigK - j) * (n - j) / ((j + 1) * (bigN - bigK - n + j + 1)); },
      [&](double j) { return j * (bigN - bigK - n + j) / ((bigK - j + 1) * (n - j + 1)); });
  return std::min(1.0, sum);
}

// ---- NORM.INV, NORM.S.INV, LOGNORM.INV --------------------------------------------------------------------
CellValue normInv(FunctionCall& call) {
  double p = call.number(0);
  double mean = call.number(1);
  double sd = call.number(2);
  if (p <= 0 || p >= 1 || sd <= 0) return CellValue(err::kNum);
  return mean + sd * numeric::approxInverseNormal(p);
}

CellValue normSInv(FunctionCall& call) {
  double p = call.number(0);
  if (p <= 0 || p >= 1) return CellValue(err::kNum);
  return numeric::approxInverseNormal(p);
}

CellValue lognormInv(FunctionCall& call) {
  double p = call.number(0);
  double mean = call.number(1);
  double sd = call.number(2);
  if (p <= 0 || p >= 1 || sd <= 0) return CellValue(err::kNum);
  return std::exp(mean + sd * numeric::inverseNormal(p));
}

// ---- T.INV, CHISQ.INV: closed-form approximations ---------------------------------------------------------
CellValue tInv(FunctionCall& call) {
  double p = call.number(0);
  double n = whole(call.number(1));
  if (p <= 0 || p >= 1 || n < 1) return CellValue(err::kNum);
  double z = numeric::approxInverseNormal(p);
  if (n > 100) return z;
  double z3 = z * z * z;
  double z5 = z3 * z * z;
  return z + (z3 + z) / (4 * n) + (5 * z5 + 16 * z3 + 3 * z) / (96 * n * n);
}

// Wilson-Hilferty.
CellValue chisqInv(FunctionCall& call) {
  double p = call.number(0);
  double n = whole(call.number(1));
  if (p < 0 || p >= 1 || n < 1) return CellValue(err::kNum);
  if (p == 0) return 0.0;
  double z = numeric::approxInverseNormal(p);
  double c = 2 / (9 * n);
  double cube = 1 - c + z * std::sqrt(c);
  return n * cube * cube * cube;
}

// ---- F.INV, BETA.INV, GAMMA.INV: searches on the cumulative functions -------------------------------------
constexpr double kInverseTolerance = 1e-10;

// Newton's method from x = 1; degrees are not rounded.
CellValue fInv(FunctionCall& call) {
  double p = call.number(0);
  double r = call.number(1);
  double s = call.number(2);
  if (p < 0 || p >= 1 || r < 1 || s < 1) return CellValue(err::kNum);
  const double lnScale = lnGamma((r + s) / 2) - lnGamma(r / 2) - lnGamma(s / 2) + (r / 2) * std::log(r / s);
  double x = 1;
  for (int i = 0; i < 100; ++i) {
    double u = regularizedBeta(r * x / (r * x + s), r / 2, s / 2);
    if (std::fabs(u - p) < kInverseTolerance) break;
    double density = std::exp((r / 2 - 1) * std::log(x) - ((r + s) / 2) * std::log(1 + r * x / s) + lnScale);
    if (std::fabs(density) < 1e-15) break;
    // A step past zero (a small probability seen from x = 1) halves x instead: clamping it to a tiny x
    // would land where the density vanishes and stop the search there, far from the answer.
    double next = x - (u - p) / density;
    x = next > 0 ? std::max(1e-10, next) : x / 2;
  }
  return x;
}

// Bisection on [lo, hi] for the point where `cdf` reaches p; answers the lower end of the last bracket.
template <class Cdf>
double bisect(double p, double lo, double hi, int iterations, Cdf cdf) {
  for (int i = 0; i < iterations; ++i) {
    double mid = (lo + hi) / 2;
    double v = cdf(mid);
    if (std::fabs(v - p) < kInverseTolerance) {
      lo = mid;
      break;
    }
    if (v < p) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return lo;
}

CellValue betaInv(FunctionCall& call) {
  double p = call.number(0);
  double alpha = call.number(1);
  double beta = call.number(2);
  double a = call.numberOr(3, 0);
  double b = call.numberOr(4, 1);
  if (p < 0 || p > 1 || alpha <= 0 || beta <= 0) return CellValue(err::kNum);
  double unit = bisect(p, 0, 1, 100, [&](double x) { return regularizedBeta(x, alpha, beta); });
  return a + unit * (b - a);
}

// The search covers 0..10 alpha beta, so a quantile beyond that comes out just below the bound.
CellValue gammaInv(FunctionCall& call) {
  double p = call.number(0);
  double alpha = call.number(1);
  double beta = call.number(2);
  if (p < 0 || p >= 1 || alpha <= 0 || beta <= 0) return CellValue(err::kNum);
  return bisect(p, 0, 10 * alpha * beta, 200, [&](double x) { return regularizedGammaP(alpha, x / beta); });
}

}  // namespace

FunctionTable distributionsFunctions() {
  static constexpr FunctionRow rows[] = {
      {"NORM.DIST", 3, 4, 0, normDist},
      {"NORMDIST", 3, 4, 0, normDist},
      {"NORM.S.DIST", 1, 2, 0, normSDist},
      {"NORMSDIST", 1, 2, 0, normSDist},
      {"PHI", 1, 1, 0, phi},
      {"GAUSS", 1, 1, 0, gauss},
      {"ERF.PRECISE", 1, 1, 0, erfPrecise},
      {"LOGNORM.DIST", 3, 4, 0, lognormDist},
      {"LOGNORMDIST", 3, 4, 0, lognormDist},
      {"T.DIST", 2, 3, 0, tDist},
      {"CHISQ.DIST", 2, 3, 0, chisqDist},
      {"CHIDIST", 2, 3, 0, chisqDist},
      {"F.DIST", 3, 4, 0, fDist},
      {"BETA.DIST", 3, 6, 0, betaDist},
      {"BETADIST", 3, 6, 0, betaDist},
      {"GAMMA.DIST", 3, 4, 0, gammaDist},
      {"GAMMADIST", 3, 4, 0, gammaDist},
      {"EXPON.DIST", 2, 3, 0, exponDist},
      {"EXPONDIST", 2, 3, 0, exponDist},
      {"WEIBULL.DIST", 3, 4, 0, weibullDist},
      {"WEIBULL", 3, 4, 0, weibullDist},
      {"BINOM.DIST", 3, 4, 0, binomDist},
      {"BINOMDIST", 3, 4, 0, binomDist},
      {"BINOM.DIST.RANGE", 3, 4, 0, binomDistRange},
      {"POISSON.DIST", 2, 3, 0, poissonDist},
      {"POISSON", 2, 3, 0, poissonDist},
      {"NEGBINOM.DIST", 3, 4, 0, negbinomDist},
      {"NEGBINOMDIST", 3, 4, 0, negbinomDist},
      {"HYPGEOM.DIST", 4, 5, 0, hypgeomDist},
      {"HYPGEOMDIST", 4, 5, 0, hypgeomDist},
      {"BINOM.INV", 3, 3, 0, binomInv},
      {"CRITBINOM", 3, 3, 0, binomInv},
      {"NORM.INV", 3, 3, 0, normInv},
      {"NORMINV", 3, 3, 0, normInv},
      {"NORM.S.INV", 1, 1, 0, normSInv},
      {"NORMSINV", 1, 1, 0, normSInv},
      {"LOGNORM.INV", 3, 3, 0, lognormInv},
      {"LOGINV", 3, 3, 0, lognormInv},
      {"T.INV", 2, 2, 0, tInv},
      {"CHISQ.INV", 2, 2, 0, chisqInv},
      {"F.INV", 3, 3, 0, fInv},
      {"BETA.INV", 3, 5, 0, betaInv},
      {"BETAINV", 3, 5, 0, betaInv},
      {"GAMMA.INV", 3, 3, 0, gammaInv},
      {"GAMMAINV", 3, 3, 0, gammaInv},
  };
  return rows;
}

}  // namespace vg
