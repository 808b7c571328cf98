// Where each token of a formula text came from, for code that rewrites the text in place (reference
// shifting) and must copy everything else, spacing and dropped characters included, unchanged.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/formula/parser.h"

namespace vg {

struct TokenSpan {
  uint32_t begin = 0;     // first character of the token in the text
  uint32_t end = 0;       // one past its last character
  uint32_t refBegin = 0;  // for sheet references: first character after "!"; else begin
};

// tokenizeFormula, also filling `spans` (one per token, EOF included) when given.
std::vector<FormulaToken> tokenizeWithSpans(std::string_view text, std::vector<TokenSpan>* spans);

}  // namespace vg
