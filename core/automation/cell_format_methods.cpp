// Automation methods that read cells, ranges and the used extent (through a column index per sheet, so a
// read costs what it reads, not the sheet's size), move the selection, switch, hide and show sheets, format
// the selection, size columns and rows, change the print settings, cut and paste in its variants, and
// report the undo state.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/automation/api_method_frame.h"
#include "core/model/addressing.h"
#include "core/model/number_format.h"
#include "core/support/cell_column_index.h"

namespace vg::api {
namespace {

// Cells one get_range answer may hold (empty positions and empty rows count).
constexpr int64_t kMaxRangeCells = 1'000'000;
// Positions get_range places at a time before writing them.
constexpr int64_t kBandCells = 65'536;

// What get_range answers for a record, written as JSON: a formula's computed value (null without one),
// the element a spilled cell shows, or the stored value.
void appendRangeValue(std::string& out, const Cell& cell) {
  if (cell.hasFormula()) {
    const auto& computed = cell.computedValue();
    if (computed)
      appendValueJson(out, *computed);
    else
      out += "null";
    return;
  }
  appendValueJson(out, cell.shownValue());
}

// A long answer is written into one text, reserved first from a sample of its parts spread evenly over
// it (with a twentieth to spare), so it is not copied at each doubling on its way; a sample that guessed
// short only brings the doubling back. `measure(i)` appends the i-th sampled part of `count` to a text.
template <class Measure>
void reserveFromSample(std::string& out, size_t count, size_t fixedBytes, Measure measure) {
  constexpr size_t kSample = 1024;
  if (count <= kSample) return;
  std::string sample;
  for (size_t i = 0; i < kSample; ++i) measure(i * count / kSample, sample);
  const double perPart = double(sample.size()) / kSample;
  out.reserve(static_cast<size_t>(perPart * double(count) * 1.05) + fixedBytes + 64);
}

// The number format of a record's style; empty (General) without one.
std::string_view numberFormatOf(const WorkbookState& s, const Cell& cell) {
  const auto index = cell.styleIndex();
  if (!index || static_cast<size_t>(*index) >= s.styles.size()) return {};
  const auto& format = s.styles[static_cast<size_t>(*index)].numberFormat;
  return format ? std::string_view(*format) : std::string_view();
}

Json getCell(const WorkbookState& s, int32_t row, int32_t col) {
  Json out = Json::object();
  const Cell* cell = s.activeSheet()->cells.find(packKey(static_cast<uint32_t>(row), static_cast<uint32_t>(col)));
  if (!cell) {
    out["value"] = nullptr;
    out["formula"] = nullptr;
    out["display"] = "";
    return out;
  }
  out["value"] = valueJson(cell->value);
  out["formula"] = cell->formula() ? Json(*cell->formula()) : Json();
  out["computedValue"] = cell->computedValue() ? valueJson(*cell->computedValue()) : Json();
  out["display"] = formatValue(cell->shownValue(), numberFormatOf(s, *cell));
  out["ref"] = toA1Ref(row, col);
  return out;
}

// Column indexes of the sheets the range methods have read, kept between calls so a read costs the
// records inside its rectangle; an index catches up with edits itself (cell_column_index.h).
class RangeReader {
 public:
  // Rows of values, written as JSON text.
  std::string grid(const WorkbookState& s, int32_t r0, int32_t c0, int32_t r1, int32_t c1) {
    const int64_t rows = r1 >= r0 ? int64_t{r1} - r0 + 1 : 0;
    const int64_t cols = c1 >= c0 ? int64_t{c1} - c0 + 1 : 0;
    if (rows * std::max<int64_t>(cols, 1) > kMaxRangeCells)
      throw std::invalid_argument("range must cover at most 1000000 cells");
    std::string out = "[";
    if (cols == 0) {
      for (int64_t r = 0; r < rows; ++r) out += r ? ",[]" : "[]";
      out += ']';
      return out;
    }
    const Sheet& sheet = *s.activeSheet();
    CellColumnIndex& index = indexFor(s, sheet);
    // The visit goes column by column and the answer row by row, so the records of a band of rows are
    // placed first (by slot, kNone for an empty position), then the band is written.
    constexpr uint32_t kNone = UINT32_MAX;
    const int64_t bandRows = std::max<int64_t>(1, kBandCells / cols);
    reserveFromSample(out, static_cast<size_t>(rows * cols), static_cast<size_t>(rows * 3),
                      [&](size_t i, std::string& to) {
                        const auto row = static_cast<uint32_t>(r0 + static_cast<int64_t>(i) / cols);
                        const auto col = static_cast<uint32_t>(c0 + static_cast<int64_t>(i) % cols);
                        const Cell* cell = sheet.cells.find(packKey(row, col));
                        to += ',';
                        if (cell)
                          appendRangeValue(to, *cell);
                        else
                          to += "null";
                      });
    std::vector<uint32_t> band;
    for (int64_t top = 0; top < rows; top += bandRows) {
      const int64_t height = std::min(bandRows, rows - top);
      band.assign(static_cast<size_t>(height * cols), kNone);
      const auto bandRow0 = static_cast<uint32_t>(r0 + top);
      index.visitSlots(sheet.cells, bandRow0, static_cast<uint32_t>(c0),
                       static_cast<uint32_t>(bandRow0 + height - 1), static_cast<uint32_t>(c1),
                       [&](uint32_t slot) {
                         const auto* e = sheet.cells.slotEntry(slot);
                         band[(keyRow(e->key) - bandRow0) * static_cast<size_t>(cols) +
                              (keyCol(e->key) - static_cast<uint32_t>(c0))] = slot;
                       });
      size_t at = 0;
      for (int64_t r = 0; r < height; ++r) {
        out += top + r ? ",[" : "[";
        for (int64_t c = 0; c < cols; ++c, ++at) {
          if (c) out += ',';
          if (band[at] == kNone)
            out += "null";
          else
            appendRangeValue(out, sheet.cells.slotEntry(band[at])->value);
        }
        out += ']';
      }
    }
    out += ']';
    return out;
  }

  // The records inside a range text, in the sheet's order, written as JSON text.
  std::string records(const WorkbookState& s, const std::string& text) {
    const auto range = rangeOfCellsText(text);
    if (!range) return "[]";
    const Sheet& sheet = *s.activeSheet();
    std::vector<uint32_t> slots;
    indexFor(s, sheet).visitSlots(
        sheet.cells, static_cast<uint32_t>(range->start.row), static_cast<uint32_t>(range->start.col),
        static_cast<uint32_t>(range->end.row), static_cast<uint32_t>(range->end.col),
        [&](uint32_t slot) { slots.push_back(slot); });
    std::sort(slots.begin(), slots.end());
    auto write = [&](size_t i, std::string& to) {
      const auto* e = sheet.cells.slotEntry(slots[i]);
      const RangeCellEntry cell = rangeCellEntry(e->key, e->value);
      to += ",{\"ref\":\"";
      appendJsonStringBody(to, cell.ref);
      to += "\",\"value\":";
      appendValueJson(to, cell.value);
      if (cell.formula) {
        to += ",\"formula\":\"";
        appendJsonStringBody(to, *cell.formula);
        to += '"';
      }
      if (!cell.computedValue.isEmpty()) {
        to += ",\"computedValue\":";
        appendValueJson(to, cell.computedValue);
      }
      to += '}';
    };
    std::string out;
    reserveFromSample(out, slots.size(), 2, write);
    for (size_t i = 0; i < slots.size(); ++i) write(i, out);
    if (out.empty()) return "[]";
    // Each record was written after a comma; the first one's becomes the list's opening bracket.
    out[0] = '[';
    out += ']';
    return out;
  }

  // The largest used row and column of the active sheet, 0 when it is empty.
  std::pair<uint32_t, uint32_t> extent(const WorkbookState& s) {
    const Sheet& sheet = *s.activeSheet();
    return indexFor(s, sheet).extent(sheet.cells).value_or(std::pair<uint32_t, uint32_t>{0, 0});
  }

 private:
  CellColumnIndex& indexFor(const WorkbookState& s, const Sheet& sheet) {
    // Drop the indexes of sheets that are gone.
    if (indexes_.size() > s.sheets.size()) {
      std::unordered_set<std::string> ids;
      for (const Sheet& each : s.sheets) ids.insert(each.id);
      std::erase_if(indexes_, [&](const auto& entry) { return !ids.contains(entry.first); });
    }
    return indexes_[sheet.id];
  }

  std::unordered_map<std::string, CellColumnIndex> indexes_;
};

Json spillRecord(const SpillRange& range) {
  Json cells = Json::array();
  for (PackedKey k : range.cells) cells.push_back(cellKey(k));
  Json out = Json::object();
  out["source"] = cellKey(range.source);
  out["cells"] = std::move(cells);
  out["rows"] = range.rows;
  out["cols"] = range.cols;
  return out;
}

bool isIndex(const Json& v) {
  const auto i = integerOf(v);
  return i && *i >= 0 && *i <= kMaxIndex;
}

bool sheetExists(const WorkbookState& s, const std::string& id) { return s.sheetById(id) != nullptr; }

// The page setup members the store keeps, each checked for its type; others are left out.
Json pageSettings(const Json& params) {
  const Json& settings = member(params, "settings");
  if (!settings.is_object()) bad("settings", "a page setup record");
  enum Kind { kText, kNumber, kBool, kHeaderFooter, kSpan, kRange };
  static const std::pair<const char*, Kind> kMembers[] = {
      {"paperSize", kText},          {"orientation", kText},          {"marginTop", kNumber},
      {"marginBottom", kNumber},     {"marginLeft", kNumber},         {"marginRight", kNumber},
      {"headerText", kText},         {"footerText", kText},           {"header", kHeaderFooter},
      {"footer", kHeaderFooter},     {"printGridlines", kBool},       {"printRowColHeaders", kBool},
      {"scaling", kNumber},          {"fitToWidth", kBool},           {"fitToPagesWide", kNumber},
      {"fitToPagesTall", kNumber},   {"repeatRows", kSpan},           {"repeatCols", kSpan},
      {"printArea", kRange},         {"centerHorizontally", kBool},   {"centerVertically", kBool},
  };
  Json out = Json::object();
  for (const auto& [name, kind] : kMembers) {
    auto it = settings.find(name);
    if (it == settings.end()) continue;
    const Json& v = *it;
    const std::string path = std::string("settings.") + name;
    switch (kind) {
      case kText:
        if (!v.is_string()) bad(path, "a text");
        break;
      case kNumber:
        if (!v.is_number() || !std::isfinite(v.get<double>())) bad(path, "a finite number");
        break;
      case kBool:
        if (!v.is_boolean()) bad(path, "a boolean");
        break;
      case kHeaderFooter:
        if (!v.is_object()) bad(path, "a record with left, center and right texts");
        for (const char* part : {"left", "center", "right"}) {
          if (v.contains(part) && !v[part].is_string()) bad(path + "." + part, "a text");
        }
        break;
      case kSpan:
        if (!v.is_null() && !(v.is_array() && v.size() == 2 && isIndex(v[0]) && isIndex(v[1])))
          bad(path, "null or a list of a first and a last index");
        break;
      case kRange:
        if (!v.is_null()) {
          addressOf(member(v, "start"), (path + ".start").c_str());
          addressOf(member(v, "end"), (path + ".end").c_str());
        }
        break;
    }
    out[name] = v;
  }
  return out;
}

}  // namespace

void installCellAndFormatMethods(Installer& in) {
  WorkbookStore* st = &in.store();

  // Cells, ranges and selection.
  in.read("get_cell", [st](const Json& p) {
    const int32_t row = index(p, "row");
    const int32_t col = index(p, "col");
    return getCell(st->state(), row, col);
  });
  auto ranges = std::make_shared<RangeReader>();
  in.readText("get_range", [st, ranges](const Json& p) {
    const int32_t r0 = index(p, "startRow");
    const int32_t c0 = index(p, "startCol");
    const int32_t r1 = index(p, "endRow");
    const int32_t c1 = index(p, "endCol");
    return ranges->grid(st->state(), r0, c0, r1, c1);
  });
  // A range text that cannot be read names no cells: an empty list.
  in.readText("get_cells", [st, ranges](const Json& p) {
    const Json& range = member(p, "range");
    return range.is_string() ? ranges->records(st->state(), range.get_ref<const std::string&>())
                             : std::string("[]");
  });
  in.read("get_stats", [st, ranges](const Json&) {
    const WorkbookState& s = st->state();
    const auto [maxRow, maxCol] = ranges->extent(s);
    Json out = Json::object();
    out["maxRow"] = maxRow;
    out["maxCol"] = maxCol;
    out["cellCount"] = s.activeSheet()->cells.size();
    out["sheetCount"] = s.sheets.size();
    return out;
  });
  in.add("set_selection", Dirty::kNever, [st](const Json& p) {
    const int32_t row = index(p, "row");
    const int32_t col = index(p, "col");
    return st->setActive(row, col), ok();
  });
  // Anything that does not name a cell as "row,col" has no spill: null.
  in.read("get_spill_range", [st](const Json& p) -> Json {
    const Json& key = member(p, "key");
    if (!key.is_string()) return nullptr;
    const auto source = parsePackedKey(key.get_ref<const std::string&>());
    if (!source) return nullptr;
    const auto range = st->getSpillRange(*source);
    return range ? spillRecord(*range) : Json();
  });

  // Sheets. An id that names no sheet changes nothing.
  in.add("set_active_sheet", Dirty::kNever, [st](const Json& p) {
    const std::string id = text(p, "id");
    if (sheetExists(st->state(), id)) st->setActiveSheet(id);
    return ok();
  });
  in.add("hide_sheet", Dirty::kNever, [st](const Json& p) {
    const std::string id = text(p, "id");
    if (sheetExists(st->state(), id)) st->hideSheet(id);
    return ok();
  });
  in.add("unhide_sheet", Dirty::kNever, [st](const Json& p) {
    const std::string id = text(p, "id");
    if (sheetExists(st->state(), id)) st->unhideSheet(id);
    return ok();
  });

  // Formatting, sizes and page layout.
  in.add("set_style", Dirty::kAlways, [st](const Json& p) {
    const Json& style = member(p, "style");
    if (!style.is_object()) bad("style", "a style record");
    return st->applyStyle(style), ok();
  });
  in.add("clear_format", Dirty::kAlways, [st](const Json&) { return st->clearFormat(), ok(); });
  in.add("merge_cells", Dirty::kAlways, [st](const Json&) { return st->mergeCells(), ok(); });
  in.add("unmerge_cells", Dirty::kAlways, [st](const Json&) { return st->unmergeCells(), ok(); });
  // Sizes are saved, so a size that changed marks the workbook.
  in.add("resize_col", Dirty::kOnChange, [st](const Json& p) {
    const int32_t col = index(p, "col");
    return st->resizeCol(col, finiteNumber(p, "width")), ok();
  });
  in.add("resize_row", Dirty::kOnChange, [st](const Json& p) {
    const int32_t row = index(p, "row");
    return st->resizeRow(row, finiteNumber(p, "height")), ok();
  });
  in.add("set_print_settings", Dirty::kOnChange,
         [st](const Json& p) { return st->setPrintSettings(pageSettings(p)), ok(); });

  // Clipboard and history.
  in.add("cut", Dirty::kAlways, [st](const Json&) { return st->cut(), ok(); });
  in.add("paste_values", Dirty::kAlways, [st](const Json&) { return st->pasteValuesOnly(), ok(); });
  in.add("paste_format", Dirty::kAlways, [st](const Json&) { return st->pasteFormatOnly(), ok(); });
  in.add("paste_transposed", Dirty::kAlways, [st](const Json&) { return st->pasteTransposed(), ok(); });
  in.read("can_undo", [st](const Json&) {
    Json out = Json::object();
    out["canUndo"] = st->canUndo();
    out["canRedo"] = st->canRedo();
    return out;
  });
}

}  // namespace vg::api
