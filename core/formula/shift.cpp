#include "core/formula/shift.h"

#include <cstdint>

#include "core/formula/parser.h"
#include "core/formula/token_spans.h"

namespace vg {
namespace {

void appendColumnLetters(std::string& out, int64_t col) {
  char buf[16];
  int n = 0;
  for (int64_t c = col + 1; c > 0 && n < 16; c = (c - 1) / 26)
    buf[n++] = static_cast<char>('A' + (c - 1) % 26);
  while (n > 0) out.push_back(buf[--n]);
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool sameSheet(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

struct Shift {
  int rowDelta, colDelta, firstRow, firstCol;

  // Rewrites one reference text (optional "$", letters, optional "$", digits, optional "#"); anything
  // else is copied as it is.
  void ref(std::string_view text, std::string& out) const {
    std::string_view body = text;
    bool spill = !body.empty() && body.back() == '#';
    if (spill) body.remove_suffix(1);
    auto cell = parseCellToken(body);
    if (!cell) {
      out.append(text);
      return;
    }
    int64_t row = cell->row, col = cell->col;
    if (!cell->absRow && row >= firstRow) row += rowDelta;
    if (!cell->absCol && col >= firstCol) col += colDelta;
    if (row < 0 || col < 0) {
      out.append("#REF!");
      return;
    }
    if (cell->absCol) out.push_back('$');
    appendColumnLetters(out, col);
    if (cell->absRow) out.push_back('$');
    out.append(std::to_string(row + 1));
    if (spill) out.push_back('#');
  }

  void range(std::string_view text, std::string& out) const {
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return ref(text, out);
    ref(text.substr(0, colon), out);
    out.push_back(':');
    ref(text.substr(colon + 1), out);
  }
};

}  // namespace

std::string shiftFormulaReferences(std::string_view formula, int rowDelta, int colDelta, int firstRow,
                                   int firstCol, const ShiftScope& scope) {
  std::vector<TokenSpan> spans;
  std::vector<FormulaToken> tokens = tokenizeWithSpans(formula, &spans);
  const Shift shift{rowDelta, colDelta, firstRow, firstCol};
  std::string out;
  out.reserve(formula.size() + 8);
  std::size_t copied = 0;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const TokenSpan& span = spans[i];
    const TokenType type = tokens[i].type;
    bool unqualified = type == TokenType::kCell || type == TokenType::kRange || type == TokenType::kSpillRef;
    bool qualified =
        type == TokenType::kSheetCell || type == TokenType::kSheetRange || type == TokenType::kSheetSpillRef;
    if (unqualified && scope.onMovedSheet) {
      out.append(formula.substr(copied, span.begin - copied));
      shift.range(formula.substr(span.begin, span.end - span.begin), out);
      copied = span.end;
    } else if (qualified && !scope.movedSheet.empty()) {
      const std::string& value = tokens[i].value;
      if (!sameSheet(std::string_view(value).substr(0, value.find('!')), scope.movedSheet)) continue;
      out.append(formula.substr(copied, span.refBegin - copied));
      shift.range(formula.substr(span.refBegin, span.end - span.refBegin), out);
      copied = span.end;
    }
  }
  out.append(formula.substr(copied));
  return out;
}

}  // namespace vg
