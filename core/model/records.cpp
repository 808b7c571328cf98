#include "core/model/records.h"

#include <cmath>
#include <unordered_set>

#include "core/support/clock.h"
#include "core/support/js_number.h"
#include "core/support/utf.h"

namespace vg {

const PaperSize& paperSizeFor(std::string_view key) {
  for (const auto& p : paperSizes)
    if (p.key == key) return p;
  return paperSizes[0];
}

const AccentColors* accentColorsFor(std::string_view accent) {
  for (const auto& a : accentPalette)
    if (a.accent == accent) return &a;
  return nullptr;
}

Sheet createSheet(std::string id, std::string name) {
  Sheet sheet;
  sheet.id = std::move(id);
  sheet.name = std::move(name);
  return sheet;
}

std::string nextSheetName(const std::vector<std::string>& existingNames) {
  std::unordered_set<std::string_view> taken(existingNames.begin(), existingNames.end());
  // At most existingNames.size() candidates can be taken, so this ends within size + 1 tries.
  for (std::size_t n = 1;; ++n) {
    std::string candidate = "Sheet " + std::to_string(n);
    if (!taken.contains(candidate)) return candidate;
  }
}

std::string SheetIdGenerator::newSheetId() {
  ++counter_;
  auto now = static_cast<long long>(std::floor(clock_.nowMs()));
  std::string id = "sheet_";
  id += std::to_string(now);
  id += '_';
  id += std::to_string(counter_);
  return id;
}

Sheet SheetIdGenerator::createSheetFromCells(OrderedCellMap<Cell> cells, std::string name) {
  Sheet sheet = createSheet(newSheetId(), std::move(name));
  sheet.cells = std::move(cells);
  return sheet;
}

namespace {

bool startsWithLambdaCall(std::string_view text) {
  static constexpr std::string_view kWord = "LAMBDA";
  if (text.size() < kWord.size()) return false;
  for (std::size_t i = 0; i < kWord.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != kWord[i]) return false;
  }
  std::size_t pos = kWord.size();
  while (pos < text.size()) {
    char32_t cp = utf::decodeNext(text, pos);
    if (cp == U'(') return true;
    if (!js::isJsWhiteSpace(cp)) return false;
  }
  return false;
}

}  // namespace

bool isLambdaDefinition(std::optional<std::string_view> text) {
  if (!text || text->empty()) return false;
  std::string_view body = js::trimJs(*text);
  if (!body.empty() && body.front() == '=') body = js::trimJs(body.substr(1));
  if (!startsWithLambdaCall(body)) return false;
  std::size_t open = body.find('(');
  std::size_t close = body.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close <= open) return false;
  std::string_view inner = body.substr(open + 1, close - open - 1);
  int depth = 0;
  bool quoted = false;
  for (char c : inner) {
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted) {
      if (c == '(') {
        ++depth;
      } else if (c == ')') {
        --depth;
      } else if (c == ',' && depth == 0) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace vg
