#include "core/functions/special_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace vg::numeric {
namespace {

struct Documented {
  const char* what;
  std::function<double()> compute;
  double expected;
  double tolerance;
};

// The values the approximations are known to give (not the exact mathematical ones: erf(1) is 0.8427007929
// exactly, the polynomial gives 0.8427006897, and that is the result the library must show).
TEST(SpecialMath, DocumentedValues) {
  const Documented cases[] = {
      {"erf(0)", [] { return erf(0); }, 1e-9, 2e-10},
      {"erf(1)", [] { return erf(1); }, 0.8427006897, 1e-10},
      {"erf(-1)", [] { return erf(-1); }, -0.8427006897, 1e-10},
      {"normalCdf(0)", [] { return normalCdf(0); }, 0.5, 1e-9},
      {"normalCdf(1.96)", [] { return normalCdf(1.96); }, 0.9750021, 2e-7},
      {"approxInverseNormal(0.975)", [] { return approxInverseNormal(0.975); }, 1.9603949169, 1e-10},
      {"approxInverseNormal(0.5)", [] { return approxInverseNormal(0.5); }, -1e-7, 1e-7},
      {"approxInverseNormal(0.025)", [] { return approxInverseNormal(0.025); }, -1.9603949169, 1e-10},
      {"inverseNormal(0.975)", [] { return inverseNormal(0.975); }, 1.9599639861, 1e-9},
      {"inverseNormal(0.01) lower tail", [] { return inverseNormal(0.01); }, -2.3263478740, 1e-8},
      {"inverseNormal(0.99) upper tail", [] { return inverseNormal(0.99); }, 2.3263478740, 1e-8},
      {"factorial(3.7)", [] { return factorial(3.7); }, 6, 0},
      {"factorial(0)", [] { return factorial(0); }, 1, 0},
      {"factorial(10)", [] { return factorial(10); }, 3628800, 0},
      {"lnGamma(1)", [] { return lnGamma(1); }, 0, 1e-15},
      {"lnGamma(10)", [] { return lnGamma(10); }, std::log(362880.0), 1e-12},
      {"gammaFunction(5)", [] { return gammaFunction(5); }, 24, 1e-13},
      {"gammaFunction(0.5)", [] { return gammaFunction(0.5); }, std::sqrt(M_PI), 1e-13},
      {"gammaFunction(-1.5)", [] { return gammaFunction(-1.5); }, 2.3632718, 1e-7},
      {"regularizedBeta(0.5, 2, 3)", [] { return regularizedBeta(0.5, 2, 3); }, 0.6875, 1e-10},
      {"regularizedBeta(0.9, 2, 3) upper branch", [] { return regularizedBeta(0.9, 2, 3); }, 0.9963, 1e-10},
      {"regularizedBeta(0, ...)", [] { return regularizedBeta(0, 2, 3); }, 0, 0},
      {"regularizedBeta(1, ...)", [] { return regularizedBeta(1, 2, 3); }, 1, 0},
      {"regularizedGammaP(2, 5) fraction", [] { return regularizedGammaP(2, 5); }, 0.9595723180, 1e-9},
      {"regularizedGammaP(2, 2.999) series", [] { return regularizedGammaP(2, 2.999); }, 0.8007023155, 1e-9},
      {"regularizedGammaP(2, -1)", [] { return regularizedGammaP(2, -1); }, 0, 0},
      {"studentTCdf(1, 10)", [] { return studentTCdf(1, 10); }, 0.8295534338, 1e-9},
      {"studentTCdf(-1, 10)", [] { return studentTCdf(-1, 10); }, 0.8295534338, 1e-9},
      {"studentTCdf(0, 5)", [] { return studentTCdf(0, 5); }, 0.5, 1e-12},
      {"besselJ(1, 0)", [] { return besselJ(1, 0); }, 0.7651976866, 1e-9},
      {"besselJ(30, 0) keeps the 50-term limit", [] { return besselJ(30, 0); }, -0.0863593, 1e-6},
      {"besselI(1, 1)", [] { return besselI(1, 1); }, 0.5651591040, 1e-9},
      {"besselY(1, 0)", [] { return besselY(1, 0); }, 0.0882569642, 1e-9},
      {"besselY(1, 1)", [] { return besselY(1, 1); }, -0.7812128213, 1e-9},
      {"besselY(1, 2) recurrence", [] { return besselY(1, 2); }, -1.6506826068, 1e-8},
      {"besselK(1, 0)", [] { return besselK(1, 0); }, 0.4210244382, 1e-9},
      {"besselK(1, 1)", [] { return besselK(1, 1); }, 0.6019072302, 1e-9},
      {"besselK(1, 2) recurrence", [] { return besselK(1, 2); }, 1.6248388986, 1e-8},
  };
  for (const auto& c : cases) {
    double got = c.compute();
    if (c.tolerance == 0) {
      EXPECT_EQ(got, c.expected) << c.what;
    } else {
      EXPECT_NEAR(got, c.expected, c.tolerance) << c.what;
    }
  }
}

TEST(SpecialMath, EdgesGiveNanOrInfinityNotErrors) {
  EXPECT_TRUE(std::isnan(factorial(-1)));
  EXPECT_TRUE(std::isinf(factorial(171)));
  EXPECT_FALSE(std::isinf(factorial(170)));
  EXPECT_TRUE(std::isinf(factorial(1e300)));  // answers at once instead of looping
  EXPECT_EQ(gammaFunction(0), INFINITY);
  EXPECT_EQ(gammaFunction(-2), INFINITY);
  EXPECT_TRUE(std::isnan(gammaFunction(-0.5)));
  EXPECT_EQ(lnGamma(0), INFINITY);
  EXPECT_EQ(inverseNormal(0), -INFINITY);
  EXPECT_EQ(inverseNormal(1), INFINITY);
  EXPECT_EQ(inverseNormal(0.5), 0.0);
}

TEST(SpecialMath, ParseComplex) {
  const struct {
    CellValue in;
    Complex expected;
  } cases[] = {
      {"3+4i", {3, 4}},     {"-j", {0, -1}},   {"2.5", {2.5, 0}},
      {"i", {0, 1}},        {"+i", {0, 1}},    {"3+4I", {3, 0}},
      {"1e3+2i", {0, 0}},   {".5+2i", {0, 0}}, {"  -2-3.5j ", {-2, -3.5}},
      {"1.5-i", {1.5, -1}}, {"4i", {0, 4}},    {"-2.5i", {0, -2.5}},
      {"3 + 4i", {0, 0}},   {"abc", {0, 0}},   {"12abc", {12, 0}},
      {"", {0, 0}},         {7.0, {0, 0}},     {CellValue(), {0, 0}},
      {true, {0, 0}},
  };
  for (const auto& c : cases) {
    Complex got = parseComplex(c.in);
    EXPECT_EQ(got, c.expected) << (c.in.isText() ? c.in.text() : "<non-text>");
  }
}

TEST(SpecialMath, FormatComplex) {
  EXPECT_EQ(formatComplex(3, -4), "3-4i");
  EXPECT_EQ(formatComplex(3, 4), "3+4i");
  EXPECT_EQ(formatComplex(0, 2), "2i");
  EXPECT_EQ(formatComplex(5, 1e-16), "5");
  EXPECT_EQ(formatComplex(0.1 + 0.2, 1), "0.30000000000000004+1i");
  EXPECT_EQ(formatComplex(1e-16, -1), "-1i");
}

}  // namespace
}  // namespace vg::numeric
