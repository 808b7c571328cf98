// Table-driven formula checks for the function family tests: each case is a formula (without "=") and
// the value it must give. Numbers match within a relative 1e-12 (NaN matches NaN), everything else
// exactly. Header only; included by *_test.cpp files.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "core/formula/formula_test_support.h"

namespace vg {

struct FormulaCase {
  const char* formula;
  CellValue expected;
};

inline bool closeValue(const CellValue& got, const CellValue& expected) {
  if (got.isNumber() && expected.isNumber()) {
    double a = got.number();
    double b = expected.number();
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    if (std::isinf(a) || std::isinf(b)) return a == b;
    return std::fabs(a - b) <= 1e-12 * std::max(1.0, std::fabs(b));
  }
  return got == expected;
}

inline void expectFormulas(const TestBook& book, std::initializer_list<FormulaCase> cases) {
  for (const FormulaCase& c : cases) {
    CellValue got = book.eval(c.formula);
    EXPECT_TRUE(closeValue(got, c.expected)) << "=" << c.formula << " gave " << testing::PrintToString(got)
                                             << ", expected " << testing::PrintToString(c.expected);
  }
}

}  // namespace vg
