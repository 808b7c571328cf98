#include "core/automation/workbook_methods.h"

#include <algorithm>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/automation/api_method_frame.h"
#include "core/formula/formula_shape.h"
#include "core/formula/parser.h"
#include "core/formula/references.h"
#include "core/model/addressing.h"
#include "core/model/sheet_protection.h"

namespace vg {
namespace {

using namespace api;

Json sheetRef(const Sheet& sheet) { return Json{{"id", sheet.id}, {"name", sheet.name}}; }

Json sheetList(const WorkbookState& s) {
  Json out = Json::array();
  for (const auto& sheet : s.sheets) out.push_back(sheetRef(sheet));
  return out;
}

Json keyList(const std::vector<PackedKey>& keys) {
  Json out = Json::array();
  for (PackedKey k : keys) out.push_back(cellKey(k));
  return out;
}

// What a set of entered texts costs to calculate, counted in cell reads: for each formula, each range it
// reads costs the cells it covers, at most as many as the largest sheet holds (reads follow the records
// present). A request whose formulas would keep the core busy far past any caller's wait is refused
// before anything changes.
constexpr uint64_t kMaxEstimatedCellReads = 500'000'000;
// The parsed shapes a request keeps while it counts.
constexpr std::size_t kMaxShapesKept = 10'000;
constexpr std::size_t kMaxShapeBytesKept = std::size_t{16} << 20;

uint64_t estimatedCellReads(const WorkbookState& state, std::span<const WorkbookStore::TypedCell> cells) {
  uint64_t records = 1;
  for (const Sheet& s : state.sheets) records = std::max<uint64_t>(records, s.cells.size());
  SheetResolver anySheet;
  anySheet.byName = [](std::string_view) { return std::optional<uint32_t>(0); };
  anySheet.run = [](std::string_view, std::string_view) { return std::vector<uint32_t>{0}; };
  // Formulas of one shape (the same text in relative form, as down a filled column) share one parse:
  // each is only tokenized and its shape's tree placed at its cell.
  ShapeCache shapes(kMaxShapesKept, kMaxShapeBytesKept);
  std::vector<Precedent> reads;
  uint64_t total = 0;
  for (const auto& cell : cells) {
    const std::string_view text = cell.text;
    if (!text.starts_with("=") || text.size() < 2) continue;
    FormulaShapePtr shape;
    try {
      shape = shapes.get(text.substr(1), cell.row, cell.col);
    } catch (const FormulaParseError&) {
      continue;
    }
    reads.clear();
    collectPrecedents(shape->placeAt(cell.row, cell.col), 0, anySheet, {}, reads);
    for (const Precedent& p : reads) total += std::min(p.rect.area(), records);
    if (total > kMaxEstimatedCellReads) break;
  }
  return total;
}

// Every element is checked, and protection asked, before the first is written: a bad element leaves
// the workbook as it was.
void setCells(WorkbookStore& store, const Json& cells) {
  if (cells.size() > kMaxSetCells) bad("cells", "a list of at most 1000000 cells");
  std::vector<WorkbookStore::TypedCell> entries;
  entries.reserve(cells.size());
  for (const Json& c : cells) {
    if (!c.is_object()) throw TypeFault("each cell must be an object with row, col and value");
    const int32_t row = index(c, "row");
    const int32_t col = index(c, "col");
    const Json& value = member(c, "value");
    if (!value.is_string()) throw TypeFault("value must be a text");
    entries.push_back({row, col, value.get_ref<const std::string&>()});
  }
  const Sheet& sheet = activeSheet(store);
  for (const auto& e : entries) {
    if (!canEditCell(sheet, e.row, e.col)) throw std::runtime_error(std::string(kProtectedCellMessage));
  }
  if (const uint64_t reads = estimatedCellReads(store.state(), entries); reads > kMaxEstimatedCellReads) {
    throw std::runtime_error("these formulas would read about " + std::to_string(reads) +
                             " cells, too many to calculate in one request; send fewer or smaller ones");
  }
  store.setCellValues(entries);
}

// The value of a formula read against the workbook without changing it; a leading "=" is optional.
// `context` may name the sheet its plain references read ({"sheetId"} or {"sheet": name}); the active
// sheet otherwise.
Json evaluate(WorkbookStore& store, const Json& params) {
  std::string formula = text(params, "formula");
  if (formula.starts_with("=")) formula.erase(0, 1);
  const WorkbookState& s = store.state();
  const Sheet* sheet = s.activeSheet();
  const Json& context = member(params, "context");
  if (const Json& id = member(context, "sheetId"); id.is_string()) {
    sheet = s.sheetById(id.get<std::string>());
    if (!sheet) throw std::invalid_argument("no sheet has the id " + id.get<std::string>());
  } else if (const Json& name = member(context, "sheet"); name.is_string()) {
    sheet = nullptr;
    for (const auto& candidate : s.sheets) {
      if (candidate.name == name.get<std::string>()) sheet = &candidate;
    }
    if (!sheet) throw std::invalid_argument("no sheet is named " + name.get<std::string>());
  }
  const EvalResult result = store.evaluateInSheet(formula, sheet->id);
  if (result.array) {
    Json rows = Json::array();
    for (const auto& row : *result.array) {
      Json out = Json::array();
      for (const auto& v : row) out.push_back(valueJson(v));
      rows.push_back(std::move(out));
    }
    return rows;
  }
  return valueJson(result.value);
}

}  // namespace

void installWorkbookApiMethods(MethodRegistry& registry, WorkbookStore& store, AppState& app) {
  api::Installer in(registry, store, app);
  WorkbookStore* st = &store;
  AppState* ap = &app;
  const auto& state = [st]() -> const WorkbookState& { return st->state(); };

  // Sheets and workbook state.
  in.read("get_sheets", [state](const Json&) { return sheetList(state()); });
  in.read("list_sheets", [state](const Json&) { return sheetList(state()); });
  in.read("get_active_sheet", [state](const Json&) { return sheetRef(*state().activeSheet()); });
  in.read("get_state", [state](const Json&) {
    const WorkbookState& s = state();
    const Sheet& sheet = *s.activeSheet();
    Json out = Json::object();
    out["activeSheetId"] = s.activeSheetId;
    out["sheetCount"] = s.sheets.size();
    out["sheets"] = sheetList(s);
    out["cellCount"] = sheet.cells.size();
    out["selectedCell"] = toA1Ref(s.selection.active.row, s.selection.active.col);
    return out;
  });
  in.add("add_sheet", Dirty::kOnChange, [st](const Json&) { return st->addSheet(), ok(); });
  in.add("rename_sheet", Dirty::kOnChange,
         [st](const Json& p) { return st->renameSheet(text(p, "id"), text(p, "name")), ok(); });
  in.add("duplicate_sheet", Dirty::kOnChange,
         [st](const Json& p) { return st->duplicateSheet(text(p, "id")), ok(); });
  in.add("delete_sheet", Dirty::kOnChange,
         [st](const Json& p) { return st->deleteSheet(text(p, "id")), ok(); });
  in.add("set_tab_color", Dirty::kOnChange, [st](const Json& p) {
    const Json& color = member(p, "color");
    if (!color.is_null() && !color.is_string()) bad("color", "a colour text or null");
    st->setSheetTabColor(text(p, "id"),
                         color.is_string() ? std::optional(color.get<std::string>()) : std::nullopt);
    return ok();
  });
  in.add("reorder_sheet", Dirty::kOnChange,
         [st](const Json& p) { return st->reorderSheet(index(p, "from"), index(p, "to")), ok(); });

  // Cells, ranges and selection.
  in.addStoppable("set_cell", Dirty::kAlways, [st](const Json& p) {
    const int32_t row = index(p, "row");
    const int32_t col = index(p, "col");
    const Json& value = member(p, "value");
    if (!value.is_string()) throw TypeFault("value must be a text");
    if (!canEditCell(activeSheet(*st), row, col))
      throw std::runtime_error(std::string(kProtectedCellMessage));
    st->setCellValue(row, col, value.get_ref<const std::string&>());
    return ok();
  });
  in.addStoppable("set_cells", Dirty::kNever, [st, ap](const Json& p) {
    const Json& cells = member(p, "cells");
    if (cells.is_array() && !cells.empty()) {
      setCells(*st, cells);
      ap->setDirty(true);
    }
    return ok();
  });
  in.read("get_selection", [state](const Json&) {
    const Selection& sel = state().selection;
    Json ranges = Json::array();
    for (const auto& r : sel.ranges)
      ranges.push_back(
          Json{{"start", toA1Ref(r.start.row, r.start.col)}, {"end", toA1Ref(r.end.row, r.end.col)}});
    return Json{{"active", toA1Ref(sel.active.row, sel.active.col)}, {"ranges", std::move(ranges)}};
  });
  in.read("get_selection_summary", [state](const Json&) {
    const SelectionSummary s = state().selectionSummary();
    Json out = Json::object();
    out["sum"] = s.sum;
    out["avg"] = s.avg;
    out["min"] = s.min;
    out["max"] = s.max;
    out["count"] = s.count;
    out["numCount"] = s.numCount;
    return out;
  });

  // Formatting, sizes, freeze and page layout.
  in.add("copy_format_painter", Dirty::kNever, [st](const Json&) { return st->copyFormatPainter(), ok(); });
  in.add("apply_format_painter", Dirty::kAlways,
         [st](const Json&) { return st->applyFormatPainter(), ok(); });
  in.add("auto_fit_col", Dirty::kOnChange,
         [st](const Json& p) { return st->autoFitCol(index(p, "col")), ok(); });
  in.add("auto_fit_row", Dirty::kOnChange,
         [st](const Json& p) { return st->autoFitRow(index(p, "row")), ok(); });
  in.add("set_frozen_rows", Dirty::kOnChange,
         [st](const Json& p) { return st->setFrozenRows(index(p, "count")), ok(); });
  in.add("set_frozen_cols", Dirty::kOnChange,
         [st](const Json& p) { return st->setFrozenCols(index(p, "count")), ok(); });
  for (const bool adding : {true, false}) {
    in.add(adding ? "add_page_break" : "remove_page_break", Dirty::kOnChange, [st, adding](const Json& p) {
      const Json& type = member(p, "type");
      const std::string kind = type.is_string() && type.get<std::string>() == "row" ? "row" : "col";
      const int32_t at = index(p, "index");
      adding ? st->addPageBreak(kind, at) : st->removePageBreak(kind, at);
      return ok();
    });
  }

  // Rows and columns.
  in.add("insert_rows", Dirty::kAlways, [st](const Json& p) {
    const int32_t at = index(p, "at");
    return st->insertRows(at, countFrom(p, at)), ok();
  });
  in.add("delete_rows", Dirty::kAlways, [st](const Json& p) {
    const int32_t from = index(p, "from");
    return st->deleteRows(from, countFrom(p, from)), ok();
  });
  in.add("insert_cols", Dirty::kAlways, [st](const Json& p) {
    const int32_t at = index(p, "at");
    return st->insertCols(at, countFrom(p, at)), ok();
  });
  in.add("delete_cols", Dirty::kAlways, [st](const Json& p) {
    const int32_t from = index(p, "from");
    return st->deleteCols(from, countFrom(p, from)), ok();
  });
  in.add("hide_rows", Dirty::kOnChange,
         [st](const Json& p) { return st->hideRows(indexList(p, "rows")), ok(); });
  in.add("unhide_rows", Dirty::kOnChange,
         [st](const Json& p) { return st->unhideRows(indexList(p, "rows")), ok(); });
  in.add("hide_cols", Dirty::kOnChange,
         [st](const Json& p) { return st->hideCols(indexList(p, "cols")), ok(); });
  in.add("unhide_cols", Dirty::kOnChange,
         [st](const Json& p) { return st->unhideCols(indexList(p, "cols")), ok(); });

  // Clipboard, auto-fill and history.
  in.add("copy", Dirty::kNever, [st](const Json&) { return st->copy(), ok(); });
  in.add("paste", Dirty::kAlways, [st](const Json&) { return st->paste(), ok(); });
  in.addStoppable("auto_fill", Dirty::kAlways, [st](const Json& p) {
    const Json& target = member(p, "targetRange");
    if (!target.is_object()) bad("targetRange", "a range with start and end");
    st->autoFillTo({addressOf(member(target, "start"), "start"), addressOf(member(target, "end"), "end")});
    return ok();
  });
  in.add("undo", Dirty::kAlways, [st](const Json&) { return st->undo(), ok(); });
  in.add("redo", Dirty::kAlways, [st](const Json&) { return st->redo(), ok(); });

  // Formulas.
  in.read("recalc_all", [st](const Json&) { return st->recalcAll(), ok(); });
  // A cell named by anything but two valid indexes is no cell: the answer is an empty list.
  auto traced = [](const Json& p) -> std::optional<CellAddress> {
    auto row = integerOf(member(p, "row"));
    auto col = integerOf(member(p, "col"));
    if (!row || !col || *row < 0 || *col < 0 || *row > kMaxIndex || *col > kMaxIndex) return std::nullopt;
    return CellAddress{static_cast<int32_t>(*row), static_cast<int32_t>(*col)};
  };
  in.read("trace_precedents", [st, traced](const Json& p) {
    auto at = traced(p);
    return at ? keyList(st->tracePrecedents(at->row, at->col)) : Json::array();
  });
  in.read("trace_dependents", [st, traced](const Json& p) {
    auto at = traced(p);
    return at ? keyList(st->traceDependents(at->row, at->col)) : Json::array();
  });
  in.read("evaluate_formula", [st](const Json& p) { return evaluate(*st, p); });

  // Settings.
  in.read("get_settings", [ap](const Json&) { return ap->settings(); });
  in.read("update_settings", [ap](const Json& p) {
    // A record that is not well-typed is refused whole.
    if (auto complaint = ap->updateSettings(member(p, "settings"))) throw std::invalid_argument(*complaint);
    return ok();
  });
  in.read("set_theme", [ap](const Json& p) {
    Json partial = Json::object();
    partial["theme"] = member(p, "theme");
    if (auto complaint = ap->updateSettings(partial)) throw std::invalid_argument(*complaint);
    return ok();
  });

  installCellAndFormatMethods(in);
  installAnalysisMethods(in);
  installCellNoteMethods(in);
  installDataToolApiMethods(in);
  installChartMethods(in);
  installRuleMethods(in);
  installConditionalFormatMethods(in);
  installMacroApiMethods(in);
}

}  // namespace vg
