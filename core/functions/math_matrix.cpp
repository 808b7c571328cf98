// Matrix functions: MDETERM, MMULT (its spilling form and the one value it gives nested in a larger
// formula), MINVERSE (spilling only) and MUNIT (a single 1, never a matrix).
//
// Matrix sizes come from formulas, so the cubic work of elimination and multiplication is bounded:
// past kMaxMatrixOrder rows or kMaxMatrixWork multiply-adds the result is "#NUM!" instead of a
// recalculation that runs for minutes.
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/formula/function_frame.h"
#include "core/formula/values.h"

namespace vg {

namespace {

// The largest square matrix MDETERM and MINVERSE eliminate (about 1.25e8 multiply-adds at the limit).
constexpr uint64_t kMaxMatrixOrder = 500;
// The most multiply-adds one MMULT may take.
constexpr uint64_t kMaxMatrixWork = 250'000'000;
// A pivot smaller than this in magnitude counts as zero: the matrix is singular.
constexpr double kSingularPivot = 1e-15;

using Matrix = std::vector<std::vector<double>>;

Matrix toNumbers(const ArrayValue& grid) {
  Matrix m;
  m.reserve(grid.size());
  for (const std::vector<CellValue>& row : grid) {
    std::vector<double>& out = m.emplace_back();
    out.reserve(row.size());
    for (const CellValue& value : row) out.push_back(toNumber(value));
  }
  return m;
}

// ---- MDETERM ----------------------------------------------------------------------------------------------
// Gaussian elimination with partial pivoting: the first row holding the strictly largest magnitude in the
// column becomes the pivot; a pivot below kSingularPivot makes the determinant 0.
double determinant(Matrix a) {
  const size_t n = a.size();
  double result = 1;
  for (size_t u = 0; u < n; ++u) {
    size_t pivot = u;
    for (size_t r = u + 1; r < n; ++r) {
      if (std::fabs(a[r][u]) > std::fabs(a[pivot][u])) pivot = r;
    }
    if (std::fabs(a[pivot][u]) < kSingularPivot) return 0;
    if (pivot != u) {
      std::swap(a[pivot], a[u]);
      result = -result;
    }
    result *= a[u][u];
    for (size_t r = u + 1; r < n; ++r) {
      double factor = a[r][u] / a[u][u];
      for (size_t c = u; c < n; ++c) a[r][c] -= a[u][c] * factor;
    }
  }
  return result;
}

CellValue mdeterm(FunctionCall& call) {
  std::optional<RangeRef> range = call.range(0, /*acceptNames=*/false);
  if (!range) return CellValue(err::kValue);
  if (range->broken) return CellValue(err::kRef);
  if (range->rect.rows() != range->rect.cols()) return CellValue(err::kValue);
  if (range->rect.rows() > kMaxMatrixOrder) return CellValue(err::kNum);
  Matrix a = toNumbers(readGrid(*range, call.reader()));
  if (a.size() == 1) return a[0][0];
  return determinant(std::move(a));
}

// ---- MMULT ------------------------------------------------------------------------------------------------
// Nested in a larger formula: the top-left element of the product only, so only the first row of array1 and
// the first column of array2 are read.
CellValue mmultScalar(FunctionCall& call) {
  std::optional<RangeRef> a = call.range(0, false);
  std::optional<RangeRef> b = call.range(1, false);
  if (!a || !b) return CellValue(err::kValue);
  if (a->broken || b->broken) return CellValue(err::kRef);
  if (a->rect.cols() != b->rect.rows()) return CellValue(err::kValue);
  RangeRef rowOfA = *a;
  rowOfA.rect.row1 = rowOfA.rect.row0;
  RangeRef colOfB = *b;
  colOfB.rect.col1 = colOfB.rect.col0;
  std::vector<double> x = toNumbers(readGrid(rowOfA, call.reader()))[0];
  Matrix y = toNumbers(readGrid(colOfB, call.reader()));
  double total = 0;
  for (size_t k = 0; k < x.size(); ++k) total += x[k] * y[k][0];
  return total;
}

ArrayValue single(std::string_view error) { return ArrayValue{{CellValue(error)}}; }

// The spilling form: rows of array1 by columns of array2. Column counts come from each grid's first row;
// a shorter row reads its missing elements as 0.
ArrayValue mmultArray(FunctionCall& call) {
  Matrix a = toNumbers(call.grid(0));
  Matrix b = toNumbers(call.grid(1));
  if (a.empty() || b.empty() || a[0].empty() || b[0].empty()) return single(err::kValue);
  const size_t inner = a[0].size();
  if (inner != b.size()) return single(err::kValue);
  const size_t rows = a.size();
  const size_t cols = b[0].size();
  if (static_cast<double>(rows) * static_cast<double>(cols) * static_cast<double>(inner) >
      static_cast<double>(kMaxMatrixWork)) {
    return single(err::kNum);
  }
  auto at = [](const Matrix& m, size_t r, size_t c) { return c < m[r].size() ? m[r][c] : 0.0; };
  ArrayValue out(rows, std::vector<CellValue>(cols));
  for (size_t r = 0; r < rows; ++r) {
    for (size_t c = 0; c < cols; ++c) {
      double total = 0;
      for (size_t k = 0; k < inner; ++k) total += at(a, r, k) * at(b, k, c);
      out[r][c] = total;
    }
  }
  return out;
}

// ---- MINVERSE ---------------------------------------------------------------------------------------------
// Gauss-Jordan on [A | I]: the pivot of column c is the first row from c down with the largest
// magnitude; a pivot below kSingularPivot means the matrix has no inverse ("#NUM!").
ArrayValue minverse(FunctionCall& call) {
  // A rectangle too large to invert is refused before its cells are read.
  if (std::optional<RangeRef> range = call.range(0); range && !range->broken) {
    if (range->rect.rows() != range->rect.cols()) return single(err::kValue);
    if (range->rect.rows() > kMaxMatrixOrder) return single(err::kNum);
  }
  Matrix a = toNumbers(call.grid(0));
  const size_t n = a.size();
  if (n == 0) return single(err::kValue);
  for (const std::vector<double>& row : a) {
    if (row.size() != n) return single(err::kValue);
  }
  if (n > kMaxMatrixOrder) return single(err::kNum);
  for (size_t r = 0; r < n; ++r) {
    a[r].resize(2 * n, 0.0);
    a[r][n + r] = 1;
  }
  for (size_t c = 0; c < n; ++c) {
    size_t pivot = c;
    for (size_t r = c + 1; r < n; ++r) {
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    }
    if (std::fabs(a[pivot][c]) < kSingularPivot) return single(err::kNum);
    std::swap(a[pivot], a[c]);
    const double p = a[c][c];
    for (double& v : a[c]) v /= p;
    for (size_t r = 0; r < n; ++r) {
      if (r == c) continue;
      const double factor = a[r][c];
      for (size_t k = 0; k < 2 * n; ++k) a[r][k] -= a[c][k] * factor;
    }
  }
  ArrayValue out(n, std::vector<CellValue>(n));
  for (size_t r = 0; r < n; ++r) {
    for (size_t c = 0; c < n; ++c) out[r][c] = a[r][n + c];
  }
  return out;
}

// ---- MUNIT ------------------------------------------------------------------------------------------------
// Does not spill: any valid dimension gives the single value 1 (the top-left of the identity).
CellValue munit(FunctionCall& call) {
  if (std::floor(call.number(0)) < 1) return CellValue(err::kValue);
  return 1.0;
}

}  // namespace

FunctionTable mathMatrixFunctions() {
  static constexpr FunctionRow rows[] = {
      // name      min max flags scalar form   array form
      {"MDETERM", 1, 1, 0, mdeterm},
      {"MMULT", 2, 2, 0, mmultScalar, mmultArray},
      {"MINVERSE", 1, 1, 0, nullptr, minverse},
      {"MUNIT", 1, 1, 0, munit},
  };
  return rows;
}

}  // namespace vg
