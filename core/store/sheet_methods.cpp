/*
 * Registers the workbook store's sheet, row, column, merge, print, format and clipboard actions as
 * named methods that take one JSON parameter object. Each call reads its fields through the small
 * checkers below, which throw std::invalid_argument on a bad value, and only then calls the store,
 * so a refused parameter leaves the workbook as it was. Most methods go through action(), which
 * answers a plain success; getMergeAt and applyStyle build their own replies because they return
 * data. The lambdas hold a bare pointer to the store, so it must outlive the registered methods.
 */
#include "core/store/sheet_methods.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/model/cell_style.h"
#include "core/model/page_setup_json.h"

namespace vg {
namespace {

// The number of indexes one hide or unhide call may carry.
constexpr std::size_t kMaxIndexList = 1'000'000;

// A missing field and a parent that is not an object both read as the shared null. Lookups can
// therefore be chained without testing each level, as rangeOf does. The result may point into
// params, so it must not be kept longer than params lives.
const Json& member(const Json& params, const char* name) {
  static const Json kNull;
  if (!params.is_object()) return kNull;
  auto it = params.find(name);
  return it == params.end() ? kNull : *it;
}

// Never returns, which is why indexOf can end on a call to it without a return statement.
[[noreturn]] void bad(const char* name, const char* what) {
  throw std::invalid_argument(std::string(name) + " must be " + what);
}

// Works on the number as a double, so 3 and 3.0 both give 3, while 2.5, -1 and 2147483648 are
// refused.
int32_t indexOf(const Json& v, const char* name) {
  constexpr double kMax = std::numeric_limits<int32_t>::max();
  if (v.is_number()) {
    const double d = v.get<double>();
    // The bounds are tested before the cast because converting an out-of-range double to int32_t
    // is undefined. NaN fails the first comparison and is refused too.
    if (d >= 0 && d <= kMax && d == std::floor(d)) return static_cast<int32_t>(d);
  }
  bad(name, "an integer from 0 to 2147483647");
}

int32_t index(const Json& params, const char* name) { return indexOf(member(params, name), name); }

// Any finite value passes, including zero and negative ones; sizes get no range check here.
double number(const Json& params, const char* name) {
  const Json& v = member(params, name);
  if (!v.is_number() || !std::isfinite(v.get<double>())) bad(name, "a finite number");
  return v.get<double>();
}

// An empty text passes; only a missing field or another type is refused.
std::string text(const Json& params, const char* name) {
  const Json& v = member(params, name);
  if (!v.is_string()) bad(name, "a text");
  return v.get<std::string>();
}

// Keeps the order and any duplicates, and an empty list is valid. One bad element refuses the
// whole list, with an error that names the list and not the position.
std::vector<int32_t> indexList(const Json& params, const char* name) {
  const Json& v = member(params, name);
  // The size is tested before reserve, so an oversized list is refused before memory is set aside
  // for it.
  if (!v.is_array() || v.size() > kMaxIndexList) bad(name, "a list of indexes");
  std::vector<int32_t> out;
  out.reserve(v.size());
  for (const Json& i : v) out.push_back(indexOf(i, name));
  return out;
}

// Reads {start: {row, col}, end: {row, col}}. The corners are kept as given: an end above or left
// of the start is neither refused nor swapped.
CellRange rangeOf(const Json& params, const char* name) {
  const Json& v = member(params, name);
  const Json& s = member(v, "start");
  const Json& e = member(v, "end");
  // If the range itself is missing, start and end both read as null, so this one test covers that
  // case as well.
  if (!s.is_object() || !e.is_object()) bad(name, "a range with start and end");
  return {{index(s, "row"), index(s, "col")}, {index(e, "row"), index(e, "col")}};
}

// Wraps a callable whose result is not reported: whatever f returns is dropped, and an exception
// from f passes through in place of the success reply. f is copied into the method, so it must own
// or outlive what it captures.
template <class F>
SyncMethod action(F f) {
  return [f](const Json& params) {
    f(params);
    return MethodResult::success();
  };
}

}  // namespace

void installSheetMethods(MethodRegistry& registry, WorkbookStore& store) {
  WorkbookStore* s = &store;
  // Sheets.
  registry.add("addSheet", action([s](const Json&) { s->addSheet(); }));
  registry.add("duplicateSheet", action([s](const Json& p) { s->duplicateSheet(text(p, "sheetId")); }));
  registry.add("deleteSheet", action([s](const Json& p) { s->deleteSheet(text(p, "sheetId")); }));
  registry.add("renameSheet",
               action([s](const Json& p) { s->renameSheet(text(p, "sheetId"), text(p, "name")); }));
  registry.add("setSheetTabColor", action([s](const Json& p) {
                 const Json& color = member(p, "color");
                 // A missing colour counts as null and reaches the store as nullopt; a number or
                 // an object is refused.
                 if (!color.is_null() && !color.is_string()) bad("color", "a colour text or null");
                 s->setSheetTabColor(text(p, "sheetId"), color.is_string()
                                                             ? std::optional(color.get<std::string>())
                                                             : std::nullopt);
               }));
  registry.add("setSheetPageSetup", action([s](const Json& p) {
                 const Json& setup = member(p, "pageSetup");
                 if (!setup.is_object()) bad("pageSetup", "a page setup record");
                 // Starts from the defaults, not from the sheet's current setup, so the record is
                 // not merged with what the sheet already has.
                 PageSetup page = defaultPageSetup;
                 layPageSetup(setup, page);
                 s->setSheetPageSetup(text(p, "sheetId"), std::move(page));
               }));
  registry.add("setActiveSheet", action([s](const Json& p) { s->setActiveSheet(text(p, "sheetId")); }));
  registry.add("reorderSheet",
               action([s](const Json& p) { s->reorderSheet(index(p, "from"), index(p, "to")); }));
  registry.add("hideSheet", action([s](const Json& p) { s->hideSheet(text(p, "sheetId")); }));
  registry.add("unhideSheet", action([s](const Json& p) { s->unhideSheet(text(p, "sheetId")); }));

  // Rows and columns.
  registry.add("insertRows",
               action([s](const Json& p) { s->insertRows(index(p, "at"), index(p, "count")); }));
  registry.add("deleteRows",
               action([s](const Json& p) { s->deleteRows(index(p, "from"), index(p, "count")); }));
  registry.add("insertCols",
               action([s](const Json& p) { s->insertCols(index(p, "at"), index(p, "count")); }));
  registry.add("deleteCols",
               action([s](const Json& p) { s->deleteCols(index(p, "from"), index(p, "count")); }));
  registry.add("resizeCol",
               action([s](const Json& p) { s->resizeCol(index(p, "col"), number(p, "width")); }));
  registry.add("resizeRow",
               action([s](const Json& p) { s->resizeRow(index(p, "row"), number(p, "height")); }));
  registry.add("autoFitCol", action([s](const Json& p) { s->autoFitCol(index(p, "col")); }));
  registry.add("autoFitRow", action([s](const Json& p) { s->autoFitRow(index(p, "row")); }));
  registry.add("setFrozenRows", action([s](const Json& p) { s->setFrozenRows(index(p, "count")); }));
  registry.add("setFrozenCols", action([s](const Json& p) { s->setFrozenCols(index(p, "count")); }));
  // The list is read completely before the store is called, so a bad index at its end hides
  // nothing.
  registry.add("hideRows", action([s](const Json& p) { s->hideRows(indexList(p, "rows")); }));
  registry.add("unhideRows", action([s](const Json& p) { s->unhideRows(indexList(p, "rows")); }));
  registry.add("hideCols", action([s](const Json& p) { s->hideCols(indexList(p, "cols")); }));
  registry.add("unhideCols", action([s](const Json& p) { s->unhideCols(indexList(p, "cols")); }));

  // Merges, groups, print settings.
  registry.add("mergeCells", action([s](const Json&) { s->mergeCells(); }));
  registry.add("unmergeCells", action([s](const Json&) { s->unmergeCells(); }));
  // Not wrapped in action() because it has a result. A cell outside any merge is a success without
  // a value, not an error, so callers must tell the two replies apart.
  registry.add("getMergeAt", [s](const Json& p) {
    auto m = s->getMergeAt(index(p, "row"), index(p, "col"));
    if (!m) return MethodResult::success();
    return MethodResult::success(
        {{"startRow", m->startRow}, {"startCol", m->startCol}, {"endRow", m->endRow}, {"endCol", m->endCol}});
  });
  registry.add("groupRows", action([s](const Json& p) { s->groupRows(index(p, "start"), index(p, "end")); }));
  registry.add("ungroupRows",
               action([s](const Json& p) { s->ungroupRows(index(p, "start"), index(p, "end")); }));
  registry.add("toggleRowGroup", action([s](const Json& p) { s->toggleRowGroup(index(p, "start")); }));
  registry.add("groupCols", action([s](const Json& p) { s->groupCols(index(p, "start"), index(p, "end")); }));
  registry.add("ungroupCols",
               action([s](const Json& p) { s->ungroupCols(index(p, "start"), index(p, "end")); }));
  registry.add("toggleColGroup", action([s](const Json& p) { s->toggleColGroup(index(p, "start")); }));
  // Passes the JSON record on as it came, unlike setSheetPageSetup, which converts it first; only
  // its being an object is checked here.
  registry.add("setPrintSettings", action([s](const Json& p) {
                 const Json& settings = member(p, "settings");
                 if (!settings.is_object()) bad("settings", "a page setup record");
                 s->setPrintSettings(settings);
               }));
  // Any text passes as the kind at this point; only the index is range-checked.
  registry.add("addPageBreak",
               action([s](const Json& p) { s->addPageBreak(text(p, "kind"), index(p, "index")); }));
  registry.add("removePageBreak",
               action([s](const Json& p) { s->removePageBreak(text(p, "kind"), index(p, "index")); }));
  registry.add("togglePrintPreview", action([s](const Json&) { s->togglePrintPreview(); }));

  // Formatting.
  // Answers {applied}: false when sheet protection refused the change.
  registry.add("applyStyle", [s](const Json& p) {
    const Json& style = member(p, "style");
    if (!style.is_object()) bad("style", "a style record");
    // A refused change is still a success reply, so the caller has to read the flag.
    return MethodResult::success(Json{{"applied", s->applyStyle(style)}});
  });
  registry.add(
      "applyOutsideBorders", action([s](const Json& p) {
        // Leaving the border out is the same as sending null: both give the store nullopt.
        const Json& border = member(p, "border");
        if (!border.is_null() && !border.is_object()) bad("border", "a border record or null");
        s->applyOutsideBorders(border.is_object() ? std::optional(borderFromJson(border)) : std::nullopt);
      }));
  registry.add("clearFormat", action([s](const Json&) { s->clearFormat(); }));
  registry.add("copyFormatPainter", action([s](const Json&) { s->copyFormatPainter(); }));
  registry.add("applyFormatPainter", action([s](const Json&) { s->applyFormatPainter(); }));
  registry.add("cancelFormatPainter", action([s](const Json&) { s->cancelFormatPainter(); }));

  // Clipboard and auto-fill.
  registry.add("copy", action([s](const Json&) { s->copy(); }));
  registry.add("cut", action([s](const Json&) { s->cut(); }));
  registry.add("paste", action([s](const Json&) { s->paste(); }));
  registry.add("pasteValuesOnly", action([s](const Json&) { s->pasteValuesOnly(); }));
  registry.add("pasteFormatOnly", action([s](const Json&) { s->pasteFormatOnly(); }));
  registry.add("pasteTransposed", action([s](const Json&) { s->pasteTransposed(); }));
  registry.add("pasteFromSystem", action([s](const Json& p) { s->pasteFromSystem(text(p, "text")); }));
  // Only the target range comes from the page; the source of the fill is not a parameter.
  registry.add("autoFillTo", action([s](const Json& p) { s->autoFillTo(rangeOf(p, "target")); }));
}

}  // namespace vg
