// Find and replace over the active sheet or every sheet. A search walks each sheet's records once, reads a
// cell as it shows (or its formula with "in formulas"), and keeps only the list of matches; a plain search
// of ASCII texts lower-cases into one reused buffer, so it allocates nothing per cell.
//
// Replacing writes through the typed-entry path (locked cells are skipped, macro steps are one per cell).
// A formula cell is rewritten only when formulas are searched: found by what it shows, it is left alone.
// A cell the replacement would leave unchanged is not written (a rewrite would parse "001" into 1), and a
// match whose sheet has gone is skipped rather than written into another sheet. Replace all makes one
// undo entry per sheet it changed, so one undo takes it back.
#include <algorithm>
#include <memory>

#include "core/store/data_tools.h"
#include "core/store/workbook_store.h"
#include "core/support/js_regex.h"
#include "core/support/utf.h"

namespace vg {
namespace {

bool isAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Tests one cell text against the search, reusing its buffers.
class Matcher {
 public:
  Matcher(const std::string& text, bool caseSensitive, bool useRegex) : caseSensitive_(caseSensitive) {
    if (useRegex) regex_ = JsRegex::compile(text, caseSensitive ? "" : "i");
    needle_ = caseSensitive ? text : utf::toLower(text);
  }
  bool matches(std::string_view hay) {
    if (regex_) return regex_->test(hay);  // a limit hit reads as no match
    if (caseSensitive_) return hay.find(needle_) != std::string_view::npos;
    if (isAscii(hay)) {
      lowered_.assign(hay);
      for (char& c : lowered_)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    } else {
      lowered_ = utf::toLower(hay);
    }
    return lowered_.find(needle_) != std::string::npos;
  }

 private:
  bool caseSensitive_;
  std::unique_ptr<JsRegex> regex_;
  std::string needle_;
  std::string lowered_;
};

// What a replacement rewrites in a cell: its formula as "=..." or its stored value as text.
std::string editableText(const Cell& cell) {
  if (cell.hasFormula()) return "=" + *cell.formula();
  return plainText(cell.value);
}

}  // namespace

void WorkbookStore::runFind() {
  state_.findResults.clear();
  state_.findIndex = -1;
  if (state_.findText.empty()) {
    publish(kFieldFind);
    return;
  }
  Matcher matcher(state_.findText, state_.findCaseSensitive, state_.findUseRegex);
  std::string text;
  std::vector<PackedKey> hits;
  for (const Sheet& sheet : state_.sheets) {
    if (!state_.findAcrossSheets && sheet.id != state_.activeSheet()->id) continue;
    hits.clear();
    for (const auto& e : sheet.cells) {
      text.clear();
      if (state_.findInFormulas && e.value.hasFormula()) {
        text.push_back('=');
        text.append(*e.value.formula());
      } else {
        appendPlainText(text, e.value.shownValue());
      }
      if (matcher.matches(text)) hits.push_back(e.key);
    }
    // Row, then column: the packed key's own order.
    std::sort(hits.begin(), hits.end());
    for (PackedKey k : hits)
      state_.findResults.push_back({static_cast<int32_t>(keyRow(k)), static_cast<int32_t>(keyCol(k)), sheet.id});
  }
  if (!state_.findResults.empty()) state_.findIndex = 0;
  publish(kFieldFind);
  if (!state_.findResults.empty()) goToFindResult(state_.findResults.front());
}

void WorkbookStore::goToFindResult(const FindResult& result) {
  if (!state_.sheetById(result.sheetId)) return;
  if (result.sheetId != state_.activeSheet()->id) {
    state_.activeSheetId = result.sheetId;
    copyActiveSpillRanges();
    publish(kFieldActiveSheet | kFieldSpillRanges);
  }
  setActive(result.row, result.col);
}

void WorkbookStore::setFindText(std::string text) {
  state_.findText = std::move(text);
  runFind();
}

void WorkbookStore::setReplaceText(std::string text) {
  state_.replaceText = std::move(text);
  publish(kFieldFind);
}

void WorkbookStore::setFindCaseSensitive(bool on) {
  state_.findCaseSensitive = on;
  state_.findText.empty() ? publish(kFieldFind) : runFind();
}

void WorkbookStore::setFindUseRegex(bool on) {
  state_.findUseRegex = on;
  state_.findText.empty() ? publish(kFieldFind) : runFind();
}

void WorkbookStore::setFindInFormulas(bool on) {
  state_.findInFormulas = on;
  state_.findText.empty() ? publish(kFieldFind) : runFind();
}

void WorkbookStore::setFindAcrossSheets(bool on) {
  state_.findAcrossSheets = on;
  state_.findText.empty() ? publish(kFieldFind) : runFind();
}

namespace {

// The next index from `from` in steps of `step` (+1 or -1) whose sheet still exists; none when no result's
// sheet does.
std::optional<int64_t> stepToLiveResult(const WorkbookState& state, int64_t from, int step) {
  const auto n = static_cast<int64_t>(state.findResults.size());
  int64_t i = from;
  for (int64_t tried = 0; tried < n; ++tried) {
    i = ((i + step) % n + n) % n;
    if (state.sheetById(state.findResults[static_cast<std::size_t>(i)].sheetId)) return i;
  }
  return std::nullopt;
}

}  // namespace

void WorkbookStore::findNext() {
  if (state_.findResults.empty()) return;
  auto i = stepToLiveResult(state_, state_.findIndex, 1);
  if (!i) return;
  state_.findIndex = *i;
  publish(kFieldFind);
  goToFindResult(state_.findResults[static_cast<std::size_t>(*i)]);
}

void WorkbookStore::findPrev() {
  if (state_.findResults.empty()) return;
  auto i = stepToLiveResult(state_, state_.findIndex, -1);
  if (!i) return;
  state_.findIndex = *i;
  publish(kFieldFind);
  goToFindResult(state_.findResults[static_cast<std::size_t>(*i)]);
}

namespace {

// The replacement pattern: the find text as an expression, or escaped to match itself; every match,
// case-insensitive unless asked. Null when the expression does not compile.
std::unique_ptr<JsRegex> replacePattern(const WorkbookState& s) {
  const std::string source = s.findUseRegex ? s.findText : escapeRegExp(s.findText);
  return JsRegex::compile(source, s.findCaseSensitive ? "g" : "gi");
}

// The text a cell becomes, or none when it is not to be written: no record, a formula cell while values
// are searched, a pattern that hit its limit, or a text that stays as it was.
std::optional<std::string> replacedText(const Cell* cell, const JsRegex& pattern, const WorkbookState& s) {
  if (!cell) return std::nullopt;
  if (cell->hasFormula() && !s.findInFormulas) return std::nullopt;
  const std::string before = editableText(*cell);
  std::string after = pattern.replace(before, s.replaceText);
  if (pattern.limitHit() || after == before) return std::nullopt;
  return after;
}

}  // namespace

void WorkbookStore::replaceCurrent() {
  const auto& results = state_.findResults;
  if (state_.findIndex < 0 || state_.findIndex >= static_cast<int64_t>(results.size())) return;
  const FindResult result = results[static_cast<std::size_t>(state_.findIndex)];
  Sheet* sheet = state_.sheetById(result.sheetId);
  if (!sheet) return;
  const std::unique_ptr<JsRegex> pattern = replacePattern(state_);
  if (!pattern) return;
  const std::optional<std::string> text =
      replacedText(sheet->cells.find(packKey(static_cast<uint32_t>(result.row), static_cast<uint32_t>(result.col))),
                   *pattern, state_);
  if (result.sheetId != state_.activeSheet()->id) {
    state_.activeSheetId = result.sheetId;
    copyActiveSpillRanges();
    publish(kFieldActiveSheet | kFieldSpillRanges);
  }
  if (text) setCellValue(result.row, result.col, *text);
  runFind();
}

void WorkbookStore::replaceAll() {
  const std::string startSheet = state_.activeSheet()->id;
  const std::unique_ptr<JsRegex> pattern = replacePattern(state_);
  // The results grouped by sheet in the order each sheet first appears.
  std::vector<std::string> order;
  for (const FindResult& r : state_.findResults)
    if (std::find(order.begin(), order.end(), r.sheetId) == order.end()) order.push_back(r.sheetId);
  if (pattern) {
    const std::vector<FindResult> results = state_.findResults;
    for (const std::string& id : order) {
      Sheet* sheet = state_.sheetById(id);
      if (!sheet) continue;
      std::vector<std::string> texts;
      std::vector<CellAddress> at;
      for (const FindResult& r : results) {
        if (r.sheetId != id) continue;
        const Cell* cell = sheet->cells.find(packKey(static_cast<uint32_t>(r.row), static_cast<uint32_t>(r.col)));
        if (auto text = replacedText(cell, *pattern, state_)) {
          texts.push_back(std::move(*text));
          at.push_back({r.row, r.col});
        }
      }
      if (texts.empty()) continue;
      if (id != state_.activeSheet()->id) {
        state_.activeSheetId = id;
        copyActiveSpillRanges();
        publish(kFieldActiveSheet | kFieldSpillRanges);
      }
      std::vector<TypedCell> cells;
      cells.reserve(texts.size());
      for (std::size_t i = 0; i < texts.size(); ++i) cells.push_back({at[i].row, at[i].col, texts[i]});
      writeTypedCells(cells, true);
    }
  }
  if (state_.activeSheet()->id != startSheet && state_.sheetById(startSheet)) {
    state_.activeSheetId = startSheet;
    copyActiveSpillRanges();
    publish(kFieldActiveSheet | kFieldSpillRanges);
  }
  runFind();
}

}  // namespace vg
