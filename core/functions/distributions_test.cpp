// Probability distributions, their inverses, confidence and the statistical tests.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/functions/function_test_table.h"

namespace vg {
namespace {

// Evaluates formulas text by text in a TestBook and checks the number or error value that comes
// back. Tables of approximate numbers go through expectNear, which carries a tolerance per row,
// while errors and whole-number answers go through expectFormulas. Each test owns a fresh book, so
// cells set in one test are invisible to the others, and cells have to be set before a formula
// that refers to them is evaluated. Two tests work out their expectations instead of listing them:
// one sums binomial terms itself, the other feeds a distribution's result into its inverse.
const CellValue kNum{err::kNum};
const CellValue kDiv0{err::kDiv0};
const CellValue kValue{err::kValue};
const CellValue kNA{err::kNA};

// One row of a numeric table. The formula is written without its leading "=", which the failure
// messages add. A tolerance of 0 demands exact equality, as used for probabilities that must be
// exactly 0 or 1.
struct NearCase {
  const char* formula;
  double expected;
  double tolerance;  // absolute
};

// Evaluates the rows in order. A wrong number is reported and the loop goes on, so one run shows
// all the numeric mismatches of a table up to the first row that is not a number.
void expectNear(const TestBook& book, std::initializer_list<NearCase> cases) {
  for (const NearCase& c : cases) {
    CellValue got = book.eval(c.formula);
    // The kind has to be checked before number() is read. A failed ASSERT returns from this helper
    // alone: the remaining rows are skipped, but the calling test carries on with its next
    // statement. ASSERT also requires the function to return void.
    ASSERT_TRUE(got.isNumber()) << "=" << c.formula << " gave " << testing::PrintToString(got);
    EXPECT_NEAR(got.number(), c.expected, c.tolerance) << "=" << c.formula;
  }
}

// Writes the values downwards from row 1 without gaps, so column(book, "C", {30, 10, 20}) sets C1
// = 30, C2 = 10 and C3 = 20. Rows below the last value are left untouched.
void column(TestBook& book, const std::string& col, std::initializer_list<double> values) {
  int row = 1;
  for (double v : values) book.set(col + std::to_string(row++), v);
}

// The documented values of the pinned approximations: they are what these forms give, not the exact
// mathematical values (NORM.S.INV(0.975) is 1.95996... exactly, 1.96039... here).
TEST(Distributions, DocumentedValuesOfThePinnedForms) {
  TestBook book;
  const double d = 1e-10;
  // The tolerance of 1e-10 fits the ten decimals listed and is far tighter than the gap to the
  // exact values, about 4.4e-4 for NORM.S.INV(0.975), so swapping in a more accurate algorithm
  // fails here. Even NORMSINV(0.5) must miss zero: an exact 0 is 1e-7 away from the expected
  // value, beyond its 2e-8. Rows also tie functions together: CONFIDENCE(0.05, 1, 100) is
  // 1.9603949169 * 1 / sqrt(100), and T.DIST at 1 and -1 adds up to 1.
  expectNear(book, {
                       {"NORM.S.INV(0.975)", 1.9603949169, d},
                       {"NORMSINV(0.5)", -1e-7, 2e-8},
                       {"LOGNORM.INV(0.5, 0, 1)", 1.0, 0},
                       {"CONFIDENCE(0.05, 1, 100)", 0.1960394917, d},
                       {"CONFIDENCE.NORM(0.05, 1, 100)", 0.1960394917, d},
                       {"T.DIST(1, 10)", 0.8295534338, d},
                       {"T.DIST(0, 10)", 0.5, 1e-15},
                       {"T.DIST(-1, 10)", 0.1704465662, d},
                       {"T.DIST(1, 150)", 0.8413447361676363, 1e-15},  // the normal curve past 100 degrees
                       {"T.DIST(1, 10.9)", 0.8295534338, d},           // degrees floored
                       {"T.INV(0.975, 10)", 2.2260069636, d},
                       {"T.INV(0.975, 200)", 1.9603949169, d},
                       {"F.DIST(2, 5, 10, TRUE)", 0.8358050491, d},
                       {"F.INV(0.95, 5, 10)", 3.3258345304, d},
                       {"BETA.DIST(0.3, 1, 1, TRUE)", 0.3, d},
                       {"BETA.INV(0.5, 2, 3)", 0.3857275682, d},
                       {"CHISQ.DIST(3, 2)", 0.7768698399, d},
                       {"CHIDIST(3, 2)", 0.7768698399, d},  // the left tail under the old name too
                       {"CHISQ.DIST(500, 10)", 1.0, 1e-15},
                       {"CHISQ.INV(0.95, 10)", 18.2941755331, d},
                       {"GAMMA.DIST(5, 2, 1, TRUE)", 0.9595723180, d},
                       {"GAMMA.INV(0.5, 2, 1)", 1.6783469898, d},
                   });
  // ERF.PRECISE is the polynomial, not the exact error function.
  expectNear(book, {{"ERF.PRECISE(1)", 0.8427006897, d}, {"ERF.PRECISE(0)", 1e-9, 1e-9}});
}

TEST(Distributions, ContinuousDensitiesAndCumulatives) {
  TestBook book;
  const double e = 1e-13;
  // These values follow from closed forms, so most rows hold to 1e-13; the looser rows are
  // cumulative values. NORM.DIST(7, 5, 2, FALSE) has z = 1, giving 0.24197 / 2 = 0.12099.
  // BETA.DIST(3, 2, 2, FALSE, 2, 4) rescales 3 to 0.5 on the unit interval, where the density is 6
  // * 0.5 * 0.5 = 1.5, and divides by the width 2 to give 0.75. Leaving out the last flag of
  // NORMDIST means cumulative.
  expectNear(book, {
                       {"NORM.DIST(1, 0, 1, TRUE)", 0.8413447361676363, e},
                       {"NORMDIST(1, 0, 1)", 0.8413447361676363, e},
                       {"NORM.DIST(7, 5, 2, FALSE)", 0.12098536225957168, e},
                       {"NORM.S.DIST(1, FALSE)", 0.24197072451914337, e},
                       {"NORMSDIST(1)", 0.8413447361676363, e},
                       {"NORM.S.DIST(1, \"no\")", 0.8413447361676363, e},  // any non-empty text is true
                       {"NORM.S.DIST(1, 0)", 0.24197072451914337, e},
                       {"PHI(0)", 0.3989422804014327, e},
                       {"GAUSS(1)", 0.3413447361676363, e},
                       {"LOGNORM.DIST(1, 0, 1, FALSE)", 0.3989422804014327, e},
                       {"LOGNORMDIST(2.718281828459045, 1, 1)", 0.5, 1e-8},
                       {"F.DIST(1, 2, 2, FALSE)", 0.25, e},
                       {"F.DIST(1, 2.9, 2.9, FALSE)", 0.25, e},  // degrees floored
                       {"BETA.DIST(3, 2, 2, FALSE, 2, 4)", 0.75, e},
                       {"BETADIST(3, 2, 2, TRUE, 2, 4)", 0.5, 1e-10},
                       {"GAMMA.DIST(2, 1, 2, FALSE)", 0.18393972058572117, e},
                       {"GAMMADIST(2, 1, 2, TRUE)", 0.6321205588285577, 1e-10},
                       {"EXPON.DIST(1, 2, TRUE)", 0.8646647167633873, e},
                       {"EXPONDIST(1, 2, FALSE)", 0.2706705664732254, e},
                       {"WEIBULL.DIST(1, 2, 1, FALSE)", 0.7357588823428847, e},
                       {"WEIBULL(1, 2, 1, TRUE)", 0.6321205588285577, e},
                       {"CHISQ.DIST(0, 3)", 0.0, 0},
                   });
}

TEST(Distributions, DiscreteProbabilitiesAndSums) {
  TestBook book;
  // Outcomes in column A and their probabilities in column B for the PROB rows. The probabilities
  // add up to 1, and the range from 2 to 3 gives 0.3 + 0.5 = 0.8. A value that is not among the
  // outcomes, such as 4, gives 0 and not an error.
  book.set("A1", 1.0);
  book.set("A2", 2.0);
  book.set("A3", 3.0);
  book.set("B1", 0.2);
  book.set("B2", 0.3);
  book.set("B3", 0.5);
  const double e = 1e-13;
  // Fractional counts are cut down, so 3.9 of 10.2 reads as 3 of 10. Probabilities of 0 and 1 are
  // edge cases because their logarithmic terms contain ln(0), yet the certain outcome must come
  // out as exactly 1. In HYPGEOM.DIST(2, 4, 8, 10, TRUE) just 2 of the 10 items are failures, so a
  // sample of 4 holds at least 2 successes and the sum has a single term, C(8, 2) * C(2, 2) /
  // C(10, 4) = 28 / 210.
  expectNear(book, {
                       // BINOM.DIST: three arguments give the single outcome
                       {"BINOM.DIST(3, 10, 0.25)", 0.25028228759765625, e},
                       {"BINOMDIST(3, 10, 0.25, TRUE)", 0.7758750915527344, e},
                       {"BINOM.DIST(3.9, 10.2, 0.25, FALSE)", 0.25028228759765625, e},
                       {"BINOM.DIST(50, 100, 0.5, TRUE)", 0.5397946186935894, e},
                       {"BINOM.DIST(0, 5, 0, FALSE)", 1.0, 0},
                       {"BINOM.DIST(5, 5, 1, FALSE)", 1.0, 0},
                       {"BINOM.DIST(4, 5, 1, TRUE)", 0.0, 0},
                       {"BINOM.DIST.RANGE(10, 0.3, 2, 4)", 0.7004233215, 1e-10},
                       {"BINOM.DIST.RANGE(10, 0.3, 2)", 0.2334744405, 1e-10},
                       // POISSON: two arguments give the cumulative probability
                       {"POISSON(3, 2.5)", 0.7575761331330659, e},
                       {"POISSON.DIST(3, 2.5, FALSE)", 0.21376301724973645, e},
                       {"POISSON.DIST(0, 0, FALSE)", 1.0, 0},
                       {"POISSON.DIST(2, 0, FALSE)", 0.0, 0},
                       {"NEGBINOM.DIST(3, 2, 0.4)", 0.13824, e},
                       {"NEGBINOMDIST(3, 2, 0.4, TRUE)", 0.66304, e},
                       {"HYPGEOM.DIST(1, 4, 8, 20)", 0.3632610939112487, e},
                       {"HYPGEOMDIST(1, 4, 8, 20, TRUE)", 0.46542827657378744, e},
                       // outcomes that cannot happen (fewer than n - (N - K)) have probability 0
                       {"HYPGEOM.DIST(0, 4, 8, 10)", 0.0, 0},
                       {"HYPGEOM.DIST(2, 4, 8, 10, TRUE)", 28.0 / 210, e},
                       {"PROB(A1:A3, B1:B3, 2)", 0.3, e},
                       {"PROB(A1:A3, B1:B3, 2, 3)", 0.8, e},
                       {"PROB(A1:A3, B1:B3, 4)", 0.0, 0},
                   });
  // The inverse is the smallest count whose cumulative probability reaches alpha. For CRITBINOM(6,
  // 0.5, 0.75) the sum is 42/64 = 0.656 at 3 and 57/64 = 0.891 at 4, so the answer is 4. With one
  // trial the sum at 0 is already 0.5, which equals alpha and stops there. PROB needs as many
  // probabilities as outcomes.
  expectFormulas(book, {
                           {"BINOM.INV(10, 0.5, 0.5)", 5.0},
                           {"CRITBINOM(6, 0.5, 0.75)", 4.0},
                           {"BINOM.INV(1, 0.5, 0.5)", 0.0},  // reaching alpha exactly is enough
                           {"BINOM.INV(10, 0.5, 0)", 0.0},
                           {"BINOM.INV(10, 0.5, 1)", 10.0},
                           {"PROB(A1:A3, B1:B2, 1)", kNA},
                       });
}

// Terms are taken in logarithms, so large counts give the right probability instead of NaN or 0, and
// cumulative sums stop once the remaining terms cannot change the result, so huge counts finish at once.
// The cumulative binomial on both sides of the mode (below it the left tail is summed, from it on one minus
// the right tail) against a plain sum of every term in long double.
TEST(Distributions, CumulativeBinomialAgreesWithAPlainSumAcrossTheMode) {
  TestBook book;
  const struct {
    int n;
    // Has to lie strictly between 0 and 1, because the plain sum takes the logarithm of both p and
    // 1 - p. It also has to be exact within six decimals, which is what std::to_string writes into
    // the formula; a finer value would make the formula and the sum use different probabilities.
    double p;
  } shapes[] = {{200, 0.4}, {10, 0.5}, {1000, 0.03}, {4000, 0.999}, {5000, 0.5}};
  for (const auto& shape : shapes) {
    // Samples both ends, the quarter points, the middle and the two counts around n * p, where the
    // summation changes sides. For n = 1000 and p = 0.03 those two are about 30 and 31, far from
    // the middle. Repeated counts merely repeat a check.
    for (int s : {0, 1, shape.n / 4, shape.n / 2 - 1, shape.n / 2, shape.n / 2 + 1, shape.n * 3 / 4,
                  static_cast<int>(shape.n * shape.p), static_cast<int>(shape.n * shape.p) + 1, shape.n - 1, shape.n}) {
      // Keeps the counts valid for shapes added later: n = 1, for instance, would give n / 2 - 1 =
      // -1, for which the formula returns an error instead of a number.
      if (s < 0 || s > shape.n) continue;
      // Adds the terms for 0 to s, each as exp(ln C(n, k) + k ln p + (n - k) ln(1 - p)). The
      // logarithms are needed because C(5000, 2500) is about 10^1503, beyond the range of a
      // double.
      long double plain = 0;
      for (int k = 0; k <= s; ++k)
        plain += std::exp(std::lgamma(shape.n + 1.0L) - std::lgamma(k + 1.0L) - std::lgamma(shape.n - k + 1.0L) +
                          k * std::log(static_cast<long double>(shape.p)) +
                          (shape.n - k) * std::log1p(-static_cast<long double>(shape.p)));
      const std::string formula = "BINOM.DIST(" + std::to_string(s) + "," + std::to_string(shape.n) + "," +
                                  std::to_string(shape.p) + ",TRUE)";
      const CellValue got = book.eval(formula);
      ASSERT_TRUE(got.isNumber()) << formula;
      // The terms come from logarithms of factorials near ln(n!): their last digits go as n grows.
      EXPECT_NEAR(got.number(), static_cast<double>(std::min(1.0L, plain)), shape.n <= 1000 ? 1e-12 : 1e-11)
          << formula;
    }
  }
}

TEST(Distributions, LargeCountsStayFiniteAndSumsStayBounded) {
  TestBook book;
  // Multiplying the factors directly would fail here: 0.5^1200 is about 10^-361 and underflows to
  // 0, as does e^-1000. The cumulative rows at the centre are slightly above 0.5, since they
  // include the central term. For 1e9 trials the standard deviation is about 15811, that term is
  // about 2.5e-5 and half of it is the excess, well within 1e-4.
  expectNear(book, {
                       {"BINOM.DIST(600, 1200, 0.5, FALSE)", 0.02302814526860268, 1e-13},
                       {"POISSON.DIST(1000, 1000, FALSE)", 0.012614611348719664, 1e-13},
                       {"BINOM.DIST(500000000, 1000000000, 0.5, TRUE)", 0.5, 1e-4},
                       {"POISSON.DIST(10000000000, 10000000000, TRUE)", 0.5, 1e-5},
                       {"NEGBINOM.DIST(1000000000000000, 1, 0.5, TRUE)", 1.0, 1e-15},
                       {"HYPGEOM.DIST(50000000, 100000000, 100000000, 200000000, TRUE)", 0.5, 1e-4},
                       // ln C(n, k) is about 7e7 here, so lnGamma's last digit leaves about 7 digits
                       {"BINOM.DIST.RANGE(100000000, 0.5, 0, 100000000)", 1.0, 1e-6},
                       {"BINOM.DIST.RANGE(100000000, 0.5, 50000000, 50000000)", 7.9788455881e-5, 1e-10},
                       {"BINOM.INV(100000000, 0.5, 0.5)", 5e7, 0},
                   });
  // Past about a million standard deviations of spread the sums stop at their term limit and the
  // logarithms of the counts lose digits, but the answer still comes at once and stays a probability.
  for (const char* formula : {"BINOM.DIST(500000000000000, 1000000000000000, 0.5, TRUE)",
                              "BINOM.DIST.RANGE(1000000000000000, 0.5, 0, 1000000000000000)",
                              "HYPGEOM.DIST(500000000000, 1000000000000, 1000000000000, 2000000000000, TRUE)",
                              "POISSON.DIST(1000000000000000, 1000000000000000, TRUE)"}) {
    CellValue got = book.eval(formula);
    ASSERT_TRUE(got.isNumber()) << formula;
    // Checks the range and not a value, as few digits are left at this size. NaN fails too,
    // because both comparisons are false for it.
    EXPECT_TRUE(got.number() >= 0 && got.number() <= 1) << formula << " gave " << got.number();
  }
}

// The searches undo their distributions up to their tolerances.
TEST(Distributions, InverseRoundTrips) {
  TestBook book;
  // Each row holds a distribution, its inverse with the same parameters, and the x to recover. The
  // % marks where the argument goes: x in the forward formula, the resulting probability in the
  // backward one.
  const struct {
    const char* forward;
    const char* back;
    double x;
  } trips[] = {
      {"F.DIST(%, 5, 10, TRUE)", "F.INV(%, 5, 10)", 2.0},
      {"F.DIST(%, 3, 7, TRUE)", "F.INV(%, 3, 7)", 0.4},
      {"F.DIST(%, 12, 30, TRUE)", "F.INV(%, 12, 30)", 1.7},
      // Small probabilities: Newton's first step from 1 lands below zero.
      {"F.DIST(%, 6, 4, TRUE)", "F.INV(%, 6, 4)", 0.109309914124579},
      {"F.DIST(%, 10, 10, TRUE)", "F.INV(%, 10, 10)", 0.08},
      {"F.DIST(%, 1, 1, TRUE)", "F.INV(%, 1, 1)", 0.002},
      {"BETA.DIST(%, 2, 3, TRUE)", "BETA.INV(%, 2, 3)", 0.3},
      {"BETA.DIST(%, 0.5, 0.5, TRUE)", "BETA.INV(%, 0.5, 0.5)", 0.9},
      {"BETA.DIST(%, 2, 3, TRUE, 10, 20)", "BETA.INV(%, 2, 3, 10, 20)", 13.0},
      {"GAMMA.DIST(%, 2, 1, TRUE)", "GAMMA.INV(%, 2, 1)", 1.5},
      {"GAMMA.DIST(%, 9, 0.5, TRUE)", "GAMMA.INV(%, 9, 0.5)", 4.0},
      {"GAMMA.DIST(%, 0.7, 3, TRUE)", "GAMMA.INV(%, 0.7, 3)", 0.8},
  };
  // Puts the value in place of the first %. Every pattern must contain one, otherwise find returns
  // npos and replace throws. Seventeen significant digits let a double survive the trip through
  // text unchanged, so the inverse sees the very probability that was computed; the longest such
  // text fits the 32 characters. The pattern is a copy, so the table stays intact.
  auto fill = [](std::string pattern, double value) {
    char number[32];
    std::snprintf(number, sizeof number, "%.17g", value);
    pattern.replace(pattern.find('%'), 1, number);
    return pattern;
  };
  for (const auto& t : trips) {
    CellValue p = book.eval(fill(t.forward, t.x));
    ASSERT_TRUE(p.isNumber()) << t.forward;
    CellValue x = book.eval(fill(t.back, p.number()));
    ASSERT_TRUE(x.isNumber()) << t.back;
    // The tolerance is relative above 1 and absolute below it: 1.3e-6 for x = 13, but 1e-7 for x =
    // 0.002.
    EXPECT_NEAR(x.number(), t.x, 1e-7 * std::max(1.0, t.x)) << t.back << " at " << p.number();
  }
}

TEST(Distributions, ArgumentErrors) {
  TestBook book;
  // Most rows break one limit each. Flooring comes before the check, so 0.9 degrees in T.DIST
  // become 0 and are refused. HYPGEOM.DIST(1, 5, 3, 4) draws 5 from a population of 4, and
  // HYPGEOM.DIST(4, 3, 5, 10) wants 4 successes in a sample of 3. CHISQ.INV accepts a probability
  // of 0, since its range starts at 0, whereas NORM.INV and T.INV refuse it. In the last rows the
  // error reads as 0, so EXPON.DIST gives 1 - e^0 = 0.
  expectFormulas(book, {
                           {"NORM.DIST(1, 0, 0, TRUE)", kNum},
                           {"LOGNORM.DIST(0, 0, 1)", kNum},
                           {"LOGNORM.DIST(1, 0, -1)", kNum},
                           {"T.DIST(1, 0.9)", kNum},
                           {"CHISQ.DIST(-1, 2)", kNum},
                           {"CHIDIST(1, 0)", kNum},
                           {"F.DIST(-1, 2, 2)", kNum},
                           {"F.DIST(1, 0, 2)", kNum},
                           {"BETA.DIST(0.5, 0, 1)", kNum},
                           {"BETA.DIST(5, 1, 1, TRUE, 0, 4)", kNum},
                           {"BETA.DIST(-0.1, 1, 1)", kNum},
                           {"GAMMA.DIST(-1, 1, 1)", kNum},
                           {"GAMMA.DIST(1, 1, 0)", kNum},
                           {"EXPON.DIST(1, 0)", kNum},
                           {"WEIBULL.DIST(1, 0, 1)", kNum},
                           {"BINOM.DIST(-1, 10, 0.5)", kNum},
                           {"BINOM.DIST(11, 10, 0.5)", kNum},
                           {"BINOM.DIST(1, 10, 1.5)", kNum},
                           {"BINOM.DIST.RANGE(10, 0.5, 5, 11)", kNum},
                           {"BINOM.DIST.RANGE(10, 0.5, 6, 5)", kNum},
                           {"POISSON.DIST(-1, 2)", kNum},
                           {"POISSON(1, -2)", kNum},
                           {"NEGBINOM.DIST(1, 0, 0.5)", kNum},
                           {"NEGBINOM.DIST(1, 1, 1)", kNum},
                           {"HYPGEOM.DIST(1, 5, 3, 4)", kNum},
                           {"HYPGEOM.DIST(4, 3, 5, 10)", kNum},
                           {"BINOM.INV(10, 0.5, 1.1)", kNum},
                           {"NORM.INV(0, 0, 1)", kNum},
                           {"NORM.INV(0.5, 0, 0)", kNum},
                           {"NORM.S.INV(1)", kNum},
                           {"LOGNORM.INV(1, 0, 1)", kNum},
                           {"T.INV(0, 5)", kNum},
                           {"T.INV(0.5, 0)", kNum},
                           {"CHISQ.INV(1, 5)", kNum},
                           {"CHISQ.INV(0, 5)", 0.0},
                           {"F.INV(1, 5, 10)", kNum},
                           {"F.INV(0.5, 0.5, 10)", kNum},
                           {"BETA.INV(1.1, 2, 3)", kNum},
                           {"BETA.INV(0.5, 0, 3)", kNum},
                           {"GAMMA.INV(1, 2, 1)", kNum},
                           {"GAMMA.INV(0.5, 2, 0)", kNum},
                           {"CONFIDENCE(0, 1, 10)", kNum},
                           {"CONFIDENCE(0.05, 1, 0.5)", kNum},
                           // error values among the arguments read as 0, never passed on
                           {"NORM.S.DIST(NA(), FALSE)", 0.3989422804014327},
                           {"EXPON.DIST(1/0, 1)", 0.0},
                       });
}

TEST(StatisticalTests, TChiSquareFAndZ) {
  TestBook book;
  // A and B are samples of equal size for the t tests, C holds observed and D expected counts, E
  // and F feed the F test and G the z test. H is constant, so its variance is 0.
  column(book, "A", {3, 4, 5, 8, 9, 1, 2, 4, 5});
  column(book, "B", {6, 19, 3, 2, 14, 4, 5, 17, 1});
  column(book, "C", {30, 10, 20});
  column(book, "D", {15, 20, 25});
  column(book, "E", {6, 7, 9, 15, 21});
  column(book, "F", {20, 28, 31, 38, 40});
  column(book, "G", {3, 6, 7, 8, 6, 5, 4, 2, 1, 9});
  column(book, "H", {5, 5, 5});
  // A zero that acts as an expected count once C is passed as the second range, which makes
  // CHISQ.TEST divide by zero. The other C ranges end at C3 and do not see it.
  book.set("C4", 0.0);
  // The chi-square row can be followed by hand: 15^2/15 + 10^2/20 + 5^2/25 = 21 with two degrees
  // of freedom, so the right tail is e^-10.5 = 0.0000275364. Two tails in T.TEST double the
  // one-tail result, 2 * 0.098008 = 0.196016, and F.TEST gives the same answer with its samples
  // swapped. ZTEST(G1:G10, 6, 2) has mean 5.1 and z = -1.423, and returns the area above z, hence
  // a value over 0.9.
  expectNear(book, {
                       // the paired, pooled and unequal-variance t tests
                       {"T.TEST(A1:A9, B1:B9, 2, 1)", 0.196016, 1e-6},
                       {"TTEST(A1:A9, B1:B9, 1, 1)", 0.098008, 1e-6},
                       {"T.TEST(A1:A9, B1:B9, 2, 2)", 0.191996, 1e-6},
                       {"T.TEST(A1:A9, B1:B9, 2, 3)", 0.202293, 1e-6},
                       {"T.TEST(A1:A9, B1:B9, 2, 1.5)", 0.202293, 1e-6},  // fractional types: unequal
                       {"CHISQ.TEST(C1:C3, D1:D3)", 0.0000275364, 1e-10},
                       {"CHITEST(C1:C3, D1:D3)", 0.0000275364, 1e-10},
                       {"F.TEST(E1:E5, F1:F5)", 0.64831785, 1e-8},
                       {"FTEST(F1:F5, E1:E5)", 0.64831785, 1e-8},
                       {"Z.TEST(G1:G10, 4)", 0.090574, 1e-6},
                       {"ZTEST(G1:G10, 6, 2)", 0.9226355, 3e-7},
                   });
  // Missing arguments give kValue and unusable samples kNA, while a zero variance or sigma gives
  // kDiv0. The tail count must be exactly 1 or 2, so 1.5 is refused there although it is accepted
  // as a test type. The final row expects NaN, which is unequal to itself under ==, so it relies
  // on expectFormulas matching NaN with NaN.
  expectFormulas(book, {
                           {"T.TEST(A1:A9, B1:B9, 3, 1)", kNum},
                           {"T.TEST(A1:A9, B1:B9, 1.5, 1)", kNum},
                           {"T.TEST(A1:A9, B1:B9, 2, 4)", kNum},
                           {"T.TEST(A1:A9, B1:B9, 2)", kValue},
                           {"T.TEST(A1:A9, 5, 2, 2)", kNA},
                           {"T.TEST(A1:A9, C1:C3, 2, 1)", kNA},  // paired samples of different counts
                           {"CHISQ.TEST(C1:C3)", kValue},
                           {"CHISQ.TEST(C1:C3, D1:D2)", kNA},
                           {"CHISQ.TEST(D1:D4, C1:C4)", kDiv0},
                           {"CHISQ.TEST(5, 5)", kNA},  // one pair leaves no degree of freedom
                           {"F.TEST(E1:E5)", kValue},
                           {"F.TEST(E1:E5, 5)", kNA},
                           {"F.TEST(E1:E5, H1:H3)", kDiv0},
                           {"Z.TEST(G1:G10)", kValue},
                           {"Z.TEST(I1:I3, 4)", kNA},
                           {"Z.TEST(G1:G10, 4, 0)", kDiv0},
                           {"Z.TEST(5, 4)", std::nan("")},  // one number and no sigma: 0 / 0
                       });
}

}  // namespace
}  // namespace vg
