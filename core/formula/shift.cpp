#include "core/formula/shift.h"

#include <charconv>
#include <cstdint>
#include <functional>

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

enum class End { kSingle, kLow, kHigh };
constexpr int64_t kRef = -1;

void writeCell(const CellToken& cell, int64_t row, int64_t col, std::string& out) {
  if (cell.absCol) out.push_back('$');
  appendColumnLetters(out, col);
  if (cell.absRow) out.push_back('$');
  out.append(std::to_string(row + 1));
}

// Whether `body` is written as writeCell writes the position it reads as: letters in upper case, the row
// number without leading zeros and within the rows a reference can name.
bool writtenAsRead(std::string_view body, const CellToken& cell) {
  std::size_t digits = body.size();
  while (digits > 0 && body[digits - 1] >= '0' && body[digits - 1] <= '9') --digits;
  for (std::size_t i = 0; i < digits; ++i)
    if (body[i] >= 'a' && body[i] <= 'z') return false;
  char buf[24];
  const auto written = std::to_chars(buf, buf + sizeof buf, int64_t{cell.row} + 1).ptr;
  return body.substr(digits) == std::string_view(buf, static_cast<std::size_t>(written - buf));
}

// Rewrites reference texts with a mover that answers the new row and column of each part (kRef when it
// is gone) and whether a range's ends are pulled inward (`clips`) rather than moved one by one.
template <class Mover>
struct Rewriter {
  const Mover& m;
  // When set, cleared once a rewritten part would not come back as it was written by the opposite move:
  // it fell off the grid, was not written as it reads ("a1", "A01"), or landed where its text reads as
  // another position.
  bool* movesBack = nullptr;

  // One reference text (optional "$", letters, optional "$", digits, optional "#"); anything else is
  // copied as it is.
  void ref(std::string_view text, std::string& out) const {
    std::string_view body = text;
    bool spill = !body.empty() && body.back() == '#';
    if (spill) body.remove_suffix(1);
    auto cell = parseCellToken(body);
    if (!cell) {
      out.append(text);
      return;
    }
    int64_t row = m.row(cell->row, cell->absRow, End::kSingle);
    int64_t col = m.col(cell->col, cell->absCol, End::kSingle);
    if (row == kRef || col == kRef) {
      out.append("#REF!");
      if (movesBack) *movesBack = false;
      return;
    }
    const std::size_t written = out.size();
    writeCell(*cell, row, col, out);
    if (movesBack && *movesBack) {
      // Moved back, the part reads as its own position again: it comes back as writeCell writes that.
      const auto back = parseCellToken(std::string_view(out).substr(written));
      *movesBack = back && back->row == row && back->col == col && writtenAsRead(body, *cell);
    }
    if (spill) out.push_back('#');
  }

  void range(std::string_view text, std::string& out) const {
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return ref(text, out);
    std::string_view a = text.substr(0, colon), b = text.substr(colon + 1);
    auto ca = parseCellToken(a), cb = parseCellToken(b);
    if (!m.clips() || !ca || !cb) {
      ref(a, out);
      out.push_back(':');
      ref(b, out);
      return;
    }
    // The ends may be written in either order; which one is low decides where a clipped end goes.
    End rowA = ca->row <= cb->row ? End::kLow : End::kHigh;
    End rowB = rowA == End::kLow ? End::kHigh : End::kLow;
    End colA = ca->col <= cb->col ? End::kLow : End::kHigh;
    End colB = colA == End::kLow ? End::kHigh : End::kLow;
    int64_t ra = m.row(ca->row, ca->absRow, rowA);
    int64_t rb = m.row(cb->row, cb->absRow, rowB);
    int64_t ka = m.col(ca->col, ca->absCol, colA);
    int64_t kb = m.col(cb->col, cb->absCol, colB);
    // Both ends pulled past each other: every row (column) of the range was deleted.
    bool gone = (ca->row <= cb->row ? ra > rb : rb > ra) || (ca->col <= cb->col ? ka > kb : kb > ka);
    if (gone) {
      out.append("#REF!");
      return;
    }
    if (ra == kRef || ka == kRef) {
      out.append("#REF!");
    } else {
      writeCell(*ca, ra, ka, out);
    }
    out.push_back(':');
    if (rb == kRef || kb == kRef) {
      out.append("#REF!");
    } else {
      writeCell(*cb, rb, kb, out);
    }
  }
};

// One band of rows or columns inserted or deleted.
struct Shift {
  int rowDelta, colDelta, firstRow, firstCol;
  bool deletedBandIsRef;

  bool clips() const { return deletedBandIsRef; }
  int64_t row(int64_t v, bool fixed, End end) const { return move(v, fixed, rowDelta, firstRow, end); }
  int64_t col(int64_t v, bool fixed, End end) const { return move(v, fixed, colDelta, firstCol, end); }

  int64_t move(int64_t v, bool fixed, int delta, int first, End end) const {
    if (deletedBandIsRef && delta < 0 && v >= first && v < static_cast<int64_t>(first) - delta) {
      // The part points into the deleted band. A range end is pulled to the band's surviving edge: the
      // low end to the first row after the band (now at `first`), the high end to the row before it.
      if (end == End::kLow) return first;
      if (end == End::kHigh) return first - 1;
      return kRef;
    }
    if (!fixed && v >= first) v += delta;
    return v < 0 ? kRef : v;
  }
};

// Rows of many bands (RowRemap); columns stay.
struct Remap {
  const RowRemap& map;

  bool clips() const { return true; }
  int64_t col(int64_t v, bool, End) const { return v; }
  int64_t row(int64_t v, bool fixed, End end) const {
    std::optional<int64_t> to = map.rowAt(v);
    if (!to) {
      if (end == End::kLow) return map.firstAfter(v);
      if (end == End::kHigh) return map.lastBefore(v);
      return kRef;
    }
    return fixed ? v : *to;
  }
};

bool sameSheetAsScope(const std::string& value, const ShiftScope& scope) {
  return scope.everySheet || sameSheet(std::string_view(value).substr(0, value.find('!')), scope.movedSheet);
}

template <class Mover>
std::string rewriteReferences(std::string_view formula, const Mover& moves, const ShiftScope& scope) {
  const Rewriter<Mover> mover{moves};
  std::vector<TokenSpan> spans;
  std::vector<FormulaToken> tokens = tokenizeWithSpans(formula, &spans);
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
      mover.range(formula.substr(span.begin, span.end - span.begin), out);
      copied = span.end;
    } else if (qualified && (scope.everySheet || !scope.movedSheet.empty())) {
      if (!sameSheetAsScope(tokens[i].value, scope)) continue;
      out.append(formula.substr(copied, span.refBegin - copied));
      mover.range(formula.substr(span.refBegin, span.end - span.refBegin), out);
      copied = span.end;
    }
  }
  out.append(formula.substr(copied));
  return out;
}

}  // namespace

std::string shiftFormulaReferences(std::string_view formula, int rowDelta, int colDelta, int firstRow,
                                   int firstCol, const ShiftScope& scope) {
  const Shift shift{rowDelta, colDelta, firstRow, firstCol, scope.deletedBandIsRef};
  return rewriteReferences(formula, shift, scope);
}

std::string remapFormulaRows(std::string_view formula, const RowRemap& remap, const ShiftScope& scope) {
  return rewriteReferences(formula, Remap{remap}, scope);
}

std::string FormulaMover::move(std::string_view formula, int rowDelta, int colDelta, bool* reversible) {
  return std::string(moveInPlace(formula, rowDelta, colDelta, reversible));
}

std::string_view FormulaMover::moveInPlace(std::string_view formula, int rowDelta, int colDelta, bool* reversible) {
  // The mover's own last result is rewritten below: moving it again moves a copy.
  const std::less<const char*> before;
  if (!formula.empty() && !before(formula.data(), out_.data()) && before(formula.data(), out_.data() + out_.size())) {
    const std::string held(formula);
    return moveInPlace(held, rowDelta, colDelta, reversible);
  }
  // The layout key, and where each of its characters stands in the text.
  key_.clear();
  at_.clear();
  for (std::size_t i = 0; i < formula.size();) {
    at_.push_back(static_cast<uint32_t>(i));
    const bool digit = formula[i] >= '0' && formula[i] <= '9';
    key_.push_back(digit ? '0' : formula[i]);
    ++i;
    if (digit)
      while (i < formula.size() && formula[i] >= '0' && formula[i] <= '9') ++i;
  }
  at_.push_back(static_cast<uint32_t>(formula.size()));

  auto found = layouts_.find(key_);
  if (found == layouts_.end()) {
    if (layouts_.size() >= kMaxLayouts) layouts_.clear();
    // The key is a text of the same layout: its tokens stand where the text's do.
    Layout layout;
    std::vector<TokenSpan> spans;
    const std::vector<FormulaToken> tokens = tokenizeWithSpans(key_, &spans);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      switch (tokens[i].type) {
        case TokenType::kCell:
        case TokenType::kRange:
        case TokenType::kSpillRef:
        case TokenType::kSheetCell:
        case TokenType::kSheetRange:
        case TokenType::kSheetSpillRef:
          layout.emplace_back(spans[i].refBegin, spans[i].end);
          break;
        default:
          break;
      }
    }
    found = layouts_.emplace(key_, std::move(layout)).first;
  }

  const Shift shift{rowDelta, colDelta, 0, 0, false};
  const Rewriter<Shift> mover{shift, reversible};
  if (reversible) *reversible = true;
  std::string& out = out_;
  out.clear();
  std::size_t copied = 0;
  for (const auto& [begin, end] : found->second) {
    const std::size_t from = at_[begin], to = at_[end];
    out.append(formula.substr(copied, from - copied));
    mover.range(formula.substr(from, to - from), out);
    copied = to;
  }
  out.append(formula.substr(copied));
  return out;
}

}  // namespace vg
