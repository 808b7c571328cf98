/*
 * Turns the names dialog's input into changes to the store and resolves names for formulas. A form
 * arrives as JSON, is read field by field with a size bound, passes the text checks and only then
 * reaches the store; the first failed check comes back as a message and nothing is written.
 * Formula lookups arrive through a hook on the store's engine and use an index of positions, not
 * of records, so a position is verified against the current state before its record is used. The
 * dialog and the index share only the store: the lookup notices a change by the publish count, the
 * sheet list or a position that no longer matches.
 */
#include "core/rules/named_ranges.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "core/model/addressing.h"
#include "core/store/workbook_store.h"
#include "core/support/js_number.h"
#include "core/support/method_registry.h"
#include "core/support/utf.h"

namespace vg {
namespace {

// Longer texts are no range the dialog could mean ("ZZZ2147483648:ZZZ2147483648" is 27 characters).
constexpr std::size_t kMaxRangeTextLength = 64;

constexpr std::string_view kNameRequired = "Name is required";
constexpr std::string_view kInvalidName =
    "Invalid name (letters, digits, underscore; cannot be a cell reference or reserved word)";
constexpr std::string_view kInvalidRange = "Invalid range (e.g. A1:B10)";
constexpr std::string_view kNotLambda = "Function formula must be a top-level LAMBDA(...).";
constexpr std::string_view kRangeRequired = "Range is required";

// Plain range tests on ASCII: bytes of a multi-byte character are neither letters nor digits,
// whatever the locale.
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// "$"? letters{1,3} "$"? digits+ — the whole text.
bool looksLikeCellReference(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && s[i] == '$') ++i;
  const std::size_t lettersFrom = i;
  while (i < s.size() && isLetter(s[i])) ++i;
  const std::size_t letters = i - lettersFrom;
  // Four letters or more cannot be a column here, so "DATA1" stays usable as a name while
  // "TAX2024" counts as a cell reference.
  if (letters < 1 || letters > 3) return false;
  if (i < s.size() && s[i] == '$') ++i;
  const std::size_t digitsFrom = i;
  while (i < s.size() && isDigit(s[i])) ++i;
  // Digits must be present and run to the end: "Q1_total" stops at "_" and "ABC" has no digits, so
  // neither is a reference.
  return i > digitsFrom && i == s.size();
}

// One cell of a range text: letters{1,3} then a row number from 1 within the sheet's rows.
std::optional<CellAddress> readCellText(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && isLetter(s[i])) ++i;
  // Also refuses "$A$1", where no letter comes first, and a bare column such as "B", which leaves
  // no digits.
  if (i < 1 || i > 3 || i == s.size()) return std::nullopt;
  std::string letters;
  for (std::size_t k = 0; k < i; ++k) letters.push_back(upperAscii(s[k]));
  const std::string_view digits = s.substr(i);
  // Ten digits at most keep the sum below far inside int64_t, so an overlong row number is refused
  // here instead of overflowing.
  if (digits.size() > 10 || !std::all_of(digits.begin(), digits.end(), isDigit)) return std::nullopt;
  int64_t row = 0;
  for (char c : digits) row = row * 10 + (c - '0');
  // The bound is tested on the 64-bit value, before the cast to int32_t. Typed rows count from 1
  // and stored ones from 0: "B12" gives row 11, and "B0" is refused.
  if (row < 1 || row - 1 > kMaxRowIndex) return std::nullopt;
  const std::optional<int32_t> col = lettersToColumn(letters);
  if (!col) return std::nullopt;
  return CellAddress{static_cast<int32_t>(row - 1), *col};
}

std::string lowerText(std::string_view s) { return utf::toLower(s); }

std::string trimmed(std::string_view s) { return std::string(js::trimJs(s)); }

// The range and formula checks shared by adding and saving, in the dialog's order.
struct Checked {
  // Set when a check failed; the range then holds nothing of use.
  std::optional<std::string> error;
  CellRange range;
};
Checked checkRangeAndFormula(const NamedRangeForm& form) {
  const std::string text = trimmed(form.rangeText);
  // A blank range stands in as "A1" so that a function, which needs no range, passes and is stored
  // with that cell. A plain range left blank gets through this step too and is caught by the last
  // check, with its own message.
  const std::optional<CellRange> range = readRangeText(text.empty() ? "A1" : text);
  if (!range) return {std::string(kInvalidRange), {}};
  if (form.function && !isLambdaDefinition(form.formula)) return {std::string(kNotLambda), {}};
  if (!form.function && text.empty()) return {std::string(kRangeRequired), {}};
  return {std::nullopt, *range};
}

// A field left blank or holding only white space becomes no value rather than an empty text.
std::optional<std::string> optionalTrimmed(std::string_view s) {
  std::string t = trimmed(s);
  return t.empty() ? std::nullopt : std::optional<std::string>(std::move(t));
}

}  // namespace

bool isValidRangeName(std::string_view name) {
  // The size is in bytes, which equals characters for any name that passes, since the checks below
  // refuse every non-ASCII byte.
  if (name.empty() || name.size() > kMaxRangeNameLength) return false;
  if (!isLetter(name.front()) && name.front() != '_') return false;
  for (char c : name.substr(1))
    if (!isLetter(c) && !isDigit(c) && c != '_' && c != '.') return false;
  if (looksLikeCellReference(name)) return false;
  static constexpr std::array<std::string_view, 10> kReserved{"TRUE", "FALSE", "NULL", "ERROR", "NA",
                                                              "REF",  "VALUE", "NAME", "NUM",   "DIV"};
  // The longest reserved words have five letters, so a longer name cannot be one of them and needs
  // no upper-casing.
  if (name.size() > 5) return true;
  std::string upper;
  for (char c : name) upper.push_back(upperAscii(c));
  return std::find(kReserved.begin(), kReserved.end(), upper) == kReserved.end();
}

std::optional<CellRange> readRangeText(std::string_view text) {
  if (text.empty() || text.size() > kMaxRangeTextLength) return std::nullopt;
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    const std::optional<CellAddress> cell = readCellText(text);
    if (!cell) return std::nullopt;
    return CellRange{*cell, *cell};
  }
  const std::optional<CellAddress> start = readCellText(text.substr(0, colon));
  // A second colon lands in this part and fails as a digit: "A1:B2:C3" leaves "B2:C3", whose row
  // text is "2:C3".
  const std::optional<CellAddress> end = readCellText(text.substr(colon + 1));
  if (!start || !end) return std::nullopt;
  return CellRange{*start, *end};
}

std::string rangeText(const CellRange& range) {
  const CellRange r = normalizeRange(range);
  const std::string first = toA1Ref(r.start.row, r.start.col);
  // Compared after normalising, so a range whose two corners are the same cell shows as "B2" and
  // not "B2:B2".
  if (r.start == r.end) return first;
  return first + ":" + toA1Ref(r.end.row, r.end.col);
}

// ---- lookup ----

void NamedRangeLookup::refresh(const WorkbookState& state, bool force) {
  // Must be worked out before the fields below are overwritten, or a moved list would look
  // unchanged.
  const bool listMoved = state.sheets.data() != seenSheets_ || state.sheets.size() != seenCount_;
  // Noted even when the index turns out to be current, so that the next find() passes its cheap
  // test and does not gather the identities again until something moves.
  seenGeneration_ = state.generation;
  seenSheets_ = state.sheets.data();
  seenCount_ = state.sheets.size();
  std::vector<std::pair<std::string, uint64_t>> identities;
  identities.reserve(state.sheets.size());
  for (const Sheet& sheet : state.sheets)
    identities.emplace_back(sheet.id, state.sheetGeneration(sheet.id).identity);
  // A publish that replaced no sheet record ends here, at the cost of comparing ids and
  // identities, and keeps the index.
  if (!force && !listMoved && identities == seenIdentities_) return;
  seenIdentities_ = std::move(identities);
  holders_.clear();
  // Sheets are visited in list order, so each name's holders are in that order too. The lookup's
  // second step relies on it to find the first sheet, and the test on the last holder relies on it
  // to spot a repeated key within one sheet.
  for (std::size_t s = 0; s < state.sheets.size(); ++s) {
    const Sheet& sheet = state.sheets[s];
    if (!sheet.namedRanges) continue;
    for (std::size_t p = 0; p < sheet.namedRanges->size(); ++p) {
      std::vector<Holder>& list = holders_[(*sheet.namedRanges)[p].first];
      // One key per sheet: the first record under it is the one a lookup meets.
      if (list.empty() || list.back().sheet != s)
        list.push_back({static_cast<uint32_t>(s), static_cast<uint32_t>(p), sheet.id});
    }
  }
}

// Checks each stored position before using it, because the sheet list or a map may have shrunk or
// been reordered since the index was made. The pointer leads into the given state and is good only
// while that state stays unchanged.
const NamedRange* NamedRangeLookup::recordOf(const WorkbookState& state, const Holder& holder,
                                             std::string_view upper) const {
  if (holder.sheet >= state.sheets.size()) return nullptr;
  const Sheet& sheet = state.sheets[holder.sheet];
  if (sheet.id != holder.sheetId || !sheet.namedRanges || holder.position >= sheet.namedRanges->size())
    return nullptr;
  const auto& [key, record] = (*sheet.namedRanges)[holder.position];
  // The position may now hold another name, for instance after an earlier entry was removed, so
  // the key has the last word.
  return key == upper ? &record : nullptr;
}

std::optional<NamedRangeEntry> NamedRangeLookup::find(std::string_view name,
                                                      const std::optional<std::string>& evaluatingSheetId) {
  const WorkbookState& state = store_.state();
  // Three comparisons per lookup are the usual cost; the identities are gathered only when one of
  // them differs.
  if (state.generation != seenGeneration_ || state.sheets.data() != seenSheets_ ||
      state.sheets.size() != seenCount_)
    refresh(state, false);
  std::string upper;
  bool ascii = true;
  for (char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
    upper.push_back(upperAscii(c));
  }
  // The byte-wise result is right only for ASCII names. Others are upper-cased again as Unicode
  // text, so that "é" can meet a key holding "É".
  if (!ascii) upper = utf::toUpper(name);
  const std::string& own = evaluatingSheetId ? *evaluatingSheetId : state.activeSheetId;
  // A list changed between two publishes (a load recalculates before it publishes) shows as a holder that
  // no longer matches: the index is made again once and the lookup runs over the new one.
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool stale = false;
    auto found = holders_.find(std::string_view(upper));
    if (found == holders_.end()) return std::nullopt;
    // Step 1: the evaluating sheet's own map.
    for (const Holder& h : found->second) {
      // Matched by sheet id and not by position, so another sheet's holder is left for the second
      // step.
      if (h.sheetId != own) continue;
      const NamedRange* n = recordOf(state, h, upper);
      if (!n) {
        // One mismatch puts the whole index in doubt, so the second step is skipped and the index
        // is made again.
        stale = true;
        break;
      }
      // The sheet name stays empty unless the record carries the id of a sheet that exists.
      NamedRangeEntry e{
          {n->range.start.row, n->range.start.col}, {n->range.end.row, n->range.end.col}, {}, n->formula};
      if (n->sheetId)
        if (const Sheet* target = state.sheetById(*n->sheetId)) e.sheetName = target->name;
      return e;
    }
    // Step 2: the first sheet holding it without a sheet id; the reference falls on that sheet.
    if (!stale) {
      for (const Holder& h : found->second) {
        const NamedRange* n = recordOf(state, h, upper);
        if (!n) {
          stale = true;
          break;
        }
        // A name tied to a sheet id can be found only through the first step, by formulas on the
        // sheet that holds it.
        if (n->sheetId) continue;
        NamedRangeEntry e{{n->range.start.row, n->range.start.col},
                          {n->range.end.row, n->range.end.col},
                          state.sheets[h.sheet].name,
                          n->formula};
        return e;
      }
      // The holders were all current and none was visible from this sheet, so a new index would
      // give the same answer.
      if (!stale) return std::nullopt;
    }
    // Forced, because the generation and identities may look unchanged although a map differs. The
    // second attempt then runs over positions just taken from this same state.
    refresh(state, true);
  }
  return std::nullopt;
}

void NamedRangeLookup::installInto(WorkbookStore& store) {
  // The evaluating sheet is asked for at each call, since it changes from formula to formula.
  // Names are read from the store given to the constructor, so that must be the same store as this
  // one.
  store.engineHooks().setNamedRangeResolver([this, &store](std::string_view name) {
    return find(name, store.engineHooks().getEvaluatingSheetId());
  });
}

// ---- the dialog ----

std::vector<NamedRangeRow> namedRangeRows(const WorkbookStore& store, std::string_view search) {
  // An empty search skips the matching below and lists every name.
  const std::string needle = lowerText(search);
  std::vector<NamedRangeRow> rows;
  for (const Sheet& sheet : store.state().sheets) {
    if (!sheet.namedRanges) continue;
    for (const auto& [key, n] : *sheet.namedRanges) {
      if (!needle.empty()) {
        // The range is matched as the text the table shows: "b2" finds "B2:C13", and "B20" as
        // well.
        const bool hit = lowerText(n.name).find(needle) != std::string::npos ||
                         lowerText(rangeText(n.range)).find(needle) != std::string::npos ||
                         lowerText(sheet.name).find(needle) != std::string::npos ||
                         (n.formula && lowerText(*n.formula).find(needle) != std::string::npos) ||
                         (n.comment && lowerText(*n.comment).find(needle) != std::string::npos);
        if (!hit) continue;
      }
      rows.push_back({n, sheet.id, sheet.name});
    }
  }
  return rows;
}

std::optional<std::string> addNamedRangeFromForm(WorkbookStore& store, const NamedRangeForm& form) {
  const std::string name = trimmed(form.name);
  if (name.empty()) return std::string(kNameRequired);
  if (!isValidRangeName(name)) return std::string(kInvalidName);
  const Checked checked = checkRangeAndFormula(form);
  if (checked.error) return checked.error;
  const std::string upper = utf::toUpper(name);
  // Looks through every sheet, not just the active one, and compares both the key and the record's
  // own name, so "Rate" is refused when any sheet holds "RATE".
  for (const Sheet& sheet : store.state().sheets) {
    if (!sheet.namedRanges) continue;
    for (const auto& [key, n] : *sheet.namedRanges)
      if (key == upper || utf::toUpper(n.name) == upper) return "Name \"" + name + "\" already exists";
  }
  // A formula typed before the kind was switched back to a range is dropped here.
  store.defineNamedRange(name, checked.range, std::nullopt, optionalTrimmed(form.comment),
                         form.function ? std::optional<std::string>(trimmed(form.formula)) : std::nullopt);
  return std::nullopt;
}

std::optional<std::string> saveNamedRangeFromForm(WorkbookStore& store, const NamedRangeForm& form,
                                                  const std::string& sheetId) {
  const Checked checked = checkRangeAndFormula(form);
  if (checked.error) return checked.error;
  // The name goes through as given, without trimming or the name rules, because it identifies an
  // existing record, possibly one the dialog would not have accepted as new.
  store.updateNamedRange(form.name, checked.range, optionalTrimmed(form.comment),
                         form.function ? std::optional<std::string>(trimmed(form.formula)) : std::nullopt,
                         sheetId.empty() ? std::nullopt : std::optional<std::string>(sheetId));
  return std::nullopt;
}

namespace {

// Texts of the page's form, each bounded: a dialog field holds far less.
std::string formText(const Json& params, const char* name) {
  constexpr std::size_t kMaxFieldBytes = 1 << 20;
  const auto it = params.find(name);
  // A missing or null field reads as empty, so the page may leave out what it has no value for.
  if (it == params.end() || it->is_null()) return {};
  if (!it->is_string()) throw std::invalid_argument(std::string(name) + " must be a text");
  std::string s = it->get<std::string>();
  if (s.size() > kMaxFieldBytes) throw std::invalid_argument(std::string(name) + " is too long");
  return s;
}

NamedRangeForm formOf(const Json& params) {
  if (!params.is_object()) throw std::invalid_argument("the form must be a record");
  NamedRangeForm form;
  form.name = formText(params, "name");
  form.rangeText = formText(params, "rangeText");
  // Any other kind, or none at all, is treated as a range.
  form.function = formText(params, "kind") == "function";
  form.formula = formText(params, "formula");
  form.comment = formText(params, "comment");
  return form;
}

// A failed check is a normal answer with an "error" member for the dialog to show; only malformed
// parameters throw.
MethodResult formAnswer(const std::optional<std::string>& error) {
  return MethodResult::success(error ? Json{{"error", *error}} : Json{{"ok", true}});
}

}  // namespace

void installNamedRangeDialogMethods(MethodRegistry& registry, WorkbookStore& store) {
  // The registered methods keep this pointer, so the store must live as long as they can be
  // called.
  WorkbookStore* s = &store;
  registry.add("namedRangeRows", [s](const Json& params) {
    const std::string search = params.is_object() ? formText(params, "search") : std::string();
    Json rows = Json::array();
    for (const NamedRangeRow& row : namedRangeRows(*s, search)) {
      const NamedRange& n = row.record;
      rows.push_back(Json{{"name", n.name},
                          {"kind", n.formula ? "function" : "range"},
                          {"rangeText", rangeText(n.range)},
                          {"formula", n.formula.value_or("")},
                          {"comment", n.comment.value_or("")},
                          {"sheetId", row.sheetId},
                          {"sheetName", row.sheetName}});
    }
    // Asked of the store and not of the filtered rows, so the page can tell a workbook without
    // names from a search that found nothing.
    bool any = false;
    for (const Sheet& sheet : s->state().sheets)
      any = any || (sheet.namedRanges && !sheet.namedRanges->empty());
    return MethodResult::success(Json{{"rows", std::move(rows)}, {"any", any}});
  });
  registry.add("addNamedRangeFromDialog",
               [s](const Json& params) { return formAnswer(addNamedRangeFromForm(*s, formOf(params))); });
  registry.add("saveNamedRangeFromDialog", [s](const Json& params) {
    return formAnswer(saveNamedRangeFromForm(*s, formOf(params), formText(params, "sheetId")));
  });
}

}  // namespace vg
