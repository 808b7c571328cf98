#include "core/analysis/slicer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "core/formula/values.h"
#include "core/model/records.h"
#include "core/model/sheet_columns.h"
#include "core/support/collation.h"
#include "core/support/css_color.h"
#include "core/support/js_number.h"

namespace vg {
namespace {

// Rows a slicer tests beyond those holding records: a sheet whose last record sits far down would
// otherwise hide billions of empty rows one by one.
constexpr int64_t kMaxSlicerScanRows = 4'000'000;

const Json* find(const Json& record, const char* name) {
  auto it = record.find(name);
  return it == record.end() ? nullptr : &*it;
}

std::string fault(const char* member, std::string_view what) {
  return std::string("slicer.") + member + " must be " + std::string(what);
}

bool isTextList(const Json& v) {
  return v.is_array() && v.size() <= kMaxSlicerValues &&
         std::all_of(v.begin(), v.end(), [](const Json& e) { return e.is_string(); });
}

std::optional<int64_t> wholeNumber(const Json& v) {
  if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    return u > uint64_t(kMaxSlicerColumn) ? std::nullopt : std::optional<int64_t>(int64_t(u));
  }
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) <= 9e15) return static_cast<int64_t>(d);
  }
  return std::nullopt;
}

bool inRange(const Json* v, double lo, double hi) {
  if (!v || !v->is_number()) return false;
  const double d = v->get<double>();
  return std::isfinite(d) && d >= lo && d <= hi;
}

bool contains(const Json& list, std::string_view value) {
  return std::any_of(list.begin(), list.end(), [&](const Json& e) {
    return e.is_string() && e.get_ref<const std::string&>() == value;
  });
}

Json without(const Json& list, std::string_view value) {
  Json out = Json::array();
  for (const Json& e : list)
    if (!(e.is_string() && e.get_ref<const std::string&>() == value)) out.push_back(e);
  return out;
}

Json allBut(const Json& values, std::string_view value) { return without(values, value); }

// A cheap hash of a text for the selection table: its length and its first and last eight bytes. Cells of
// one column are looked up by the million, and most texts fit in those bytes.
uint64_t quickHash(std::string_view t) {
  uint64_t head = 0, tail = 0;
  std::memcpy(&head, t.data(), std::min<std::size_t>(t.size(), 8));
  if (t.size() > 8)
    std::memcpy(&tail, t.data() + t.size() - std::min<std::size_t>(t.size() - 8, 8),
                std::min<std::size_t>(t.size() - 8, 8));
  uint64_t h = (head ^ (tail * 0x9E3779B97F4A7C15ull) ^ t.size()) * 0xBF58476D1CE4E5B9ull;
  return h ^ (h >> 31);
}

// Whether a cell's value is among a selection's texts, without making the cell's text: texts are looked
// up as they are (an open-addressed table of the selected texts), and numbers by the values whose
// JavaScript text is selected.
class SelectionMatcher {
 public:
  explicit SelectionMatcher(const Json& selection) {
    std::size_t capacity = 16;
    while (capacity < selection.size() * 2) capacity *= 2;
    slots_.assign(capacity, nullptr);
    mask_ = capacity - 1;
    for (const Json& e : selection) {
      const std::string& t = e.get_ref<const std::string&>();
      insert(t);
      if (t.empty()) emptySelected_ = true;
      const double n = js::numberFromText(t);
      if (!std::isnan(n) && js::numberToString(n) == t) numbers_.insert(n);
    }
  }
  bool emptySelected() const { return emptySelected_; }
  bool matches(const CellValue& v) const {
    if (const std::string* s = v.ifText()) return containsText(*s);
    if (const double* n = v.ifNumber()) return !numbers_.empty() && numbers_.contains(*n);
    if (const bool* b = v.ifBool()) return containsText(*b ? "true" : "false");
    return emptySelected_;
  }

 private:
  void insert(const std::string& t) {
    for (std::size_t i = quickHash(t) & mask_;; i = (i + 1) & mask_) {
      if (!slots_[i]) {
        slots_[i] = &t;
        return;
      }
      if (*slots_[i] == t) return;
    }
  }
  bool containsText(std::string_view t) const {
    for (std::size_t i = quickHash(t) & mask_;; i = (i + 1) & mask_) {
      const std::string* s = slots_[i];
      if (!s) return false;
      if (s->size() == t.size() && std::memcmp(s->data(), t.data(), t.size()) == 0) return true;
    }
  }
  std::vector<const std::string*> slots_;  // points into the selection record
  std::size_t mask_ = 0;
  std::unordered_set<double> numbers_;
  bool emptySelected_ = false;
};

}  // namespace

std::optional<std::string> checkSlicerRecord(const Json& record) {
  if (!record.is_object()) return std::string("slicer must be a record");
  for (const char* name : {"id", "sourceSheetId"}) {
    const Json* v = find(record, name);
    if (!v || !v->is_string()) return fault(name, "a text");
  }
  const Json* column = find(record, "sourceColumn");
  const std::optional<int64_t> col = column ? wholeNumber(*column) : std::nullopt;
  if (!col || *col < 0 || *col > kMaxSlicerColumn)
    return fault("sourceColumn", "an integer from 0 to 2147483647");
  const Json* label = find(record, "label");
  if (!label || !label->is_string()) return fault("label", "a text");
  for (const char* name : {"selectedValues", "allValues"}) {
    const Json* v = find(record, name);
    if (!v || !isTextList(*v)) return fault(name, "a list of at most 1000000 texts");
  }
  for (const char* name : {"x", "y"})
    if (!inRange(find(record, name), 0, kMaxSlicerGeometry)) return fault(name, "a number from 0 to 100000");
  if (!inRange(find(record, "width"), kMinSlicerWidth, kMaxSlicerGeometry))
    return fault("width", "a number from 160 to 100000");
  if (!inRange(find(record, "height"), kMinSlicerHeight, kMaxSlicerGeometry))
    return fault("height", "a number from 140 to 100000");
  if (const Json* v = find(record, "multiSelect"); v && !v->is_boolean())
    return fault("multiSelect", "a boolean");
  if (const Json* v = find(record, "sortOrder"); v && !v->is_string()) return fault("sortOrder", "a text");
  if (const Json* v = find(record, "accentColor");
      v && !(v->is_string() && isDrawableColor(v->get_ref<const std::string&>())))
    return fault("accentColor", "a colour: \"#\" and hex digits, rgb(), hsl() or a colour name");
  return std::nullopt;
}

int32_t Slicer::sourceColumn() const {
  const Json& v = record_->at("sourceColumn");
  return v.is_number_float() ? static_cast<int32_t>(v.get<double>()) : v.get<int32_t>();
}

bool Slicer::multiSelect() const {
  const Json* v = find(*record_, "multiSelect");
  return !v || v->get<bool>();
}

std::string Slicer::accentColor() const {
  const Json* v = find(*record_, "accentColor");
  return v ? v->get<std::string>() : std::string(kDefaultSlicerAccent);
}

std::size_t countSelectedValues(const Json& selection) {
  return static_cast<std::size_t>(std::count_if(selection.begin(), selection.end(), [](const Json& e) {
    return !(e.is_string() && e.get_ref<const std::string&>() == kSlicerNoneMarker);
  }));
}

bool isSlicerValueSelected(const Slicer& slicer, std::string_view value) {
  const Json& selection = slicer.selectedValues();
  return selection.empty() || contains(selection, value);
}

bool isSlicerAllSelected(const Slicer& slicer) {
  const Json& selection = slicer.selectedValues();
  return selection.empty() || countSelectedValues(selection) == slicer.allValues().size();
}

Json nextSlicerSelection(const Slicer& slicer, std::string_view value) {
  const Json& selection = slicer.selectedValues();
  if (selection.empty()) return allBut(slicer.allValues(), value);
  if (contains(selection, value)) {
    Json out = without(selection, value);
    return countSelectedValues(out) == 0 ? Json::array() : out;
  }
  Json out = selection;
  out.push_back(std::string(value));
  return countSelectedValues(out) == slicer.allValues().size() ? Json::array() : out;
}

Json panelSelection(const Slicer& slicer, std::string_view value) {
  const Json& selection = slicer.selectedValues();
  if (!slicer.multiSelect()) {
    const bool onlyThis = countSelectedValues(selection) == 1 && contains(selection, value);
    return onlyThis ? Json::array() : Json::array({std::string(value)});
  }
  if (selection.empty()) return allBut(slicer.allValues(), value);
  if (contains(selection, value)) {
    Json out = without(selection, value);
    return countSelectedValues(out) == 0 ? Json::array({std::string(kSlicerNoneMarker)}) : out;
  }
  Json out = selection;
  out.push_back(std::string(value));
  return countSelectedValues(out) == slicer.allValues().size() ? Json::array() : out;
}

std::string slicerCellText(const Sheet& sheet, int64_t row, int32_t col) {
  if (row < 0 || col < 0 || row > int64_t(UINT32_MAX)) return {};
  const Cell* cell = sheet.cells.find(packKey(uint32_t(row), uint32_t(col)));
  return cell ? toText(cell->shownValue()) : std::string();
}

std::vector<std::string> collectSlicerValues(const Sheet& sheet, int32_t col) {
  SheetColumns columns;
  columns.sync(sheet);
  return collectSlicerValues(sheet, col, columns);
}

std::vector<std::string> collectSlicerValues(const Sheet& sheet, int32_t col, SheetColumns& columns) {
  // Each distinct text with the first row that holds it: equal-sorting texts keep the order of rows.
  const ColumnValues& column = columns.column(sheet, uint32_t(col));
  std::vector<uint32_t> firstRowOf(column.distinct.size(), UINT32_MAX);
  for (std::size_t i = column.positions(1, UINT32_MAX).first; i < column.rows.size(); ++i) {
    uint32_t& first = firstRowOf[column.ids[i]];
    if (first == UINT32_MAX) first = column.rows[i];  // rows ascend: the first seen is the first
  }
  // Distinct values may share a text (the number 1 and the text "1").
  std::unordered_map<std::string, uint32_t> firstRow;
  std::string text;
  for (uint32_t id = 1; id < firstRowOf.size(); ++id) {
    if (firstRowOf[id] == UINT32_MAX) continue;
    text.clear();
    appendText(text, column.distinct.values()[id]);
    if (text.empty()) continue;
    auto [it, added] = firstRow.try_emplace(text, firstRowOf[id]);
    if (!added) it->second = std::min(it->second, firstRowOf[id]);
  }
  struct Keyed {
    std::string collation;
    uint32_t row;
    const std::string* text;
  };
  const CollatorOptions options{true, true, true};
  std::vector<Keyed> keyed;
  keyed.reserve(firstRow.size());
  for (const auto& [t, row] : firstRow) keyed.push_back({collationSortKey(t, options), row, &t});
  // std::string compares bytes as unsigned, as sort keys need.
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (int c = a.collation.compare(b.collation); c != 0) return c < 0;
    return a.row < b.row;
  });
  std::vector<std::string> out;
  out.reserve(keyed.size());
  for (const Keyed& k : keyed) out.push_back(*k.text);
  return out;
}

std::vector<int32_t> slicerHiddenRows(const std::vector<Json>& slicers, const Sheet& sheet,
                                      std::string_view sheetId) {
  SheetColumns columns;
  columns.sync(sheet);
  return slicerHiddenRows(slicers, sheet, sheetId, columns);
}

std::vector<int32_t> slicerHiddenRows(const std::vector<Json>& slicers, const Sheet& sheet, std::string_view sheetId,
                                      SheetColumns& columns) {
  struct Active {
    uint32_t col;
    SelectionMatcher matcher;
  };
  std::vector<Active> active;
  for (const Json& record : slicers) {
    if (checkSlicerRecord(record)) continue;
    const Slicer slicer(record);
    if (slicer.sourceSheetId() != sheetId || slicer.selectedValues().empty()) continue;
    active.push_back({uint32_t(slicer.sourceColumn()), SelectionMatcher(slicer.selectedValues())});
  }
  if (active.empty()) return {};
  const std::optional<uint32_t> lastRow = columns.lastRow(sheet);
  if (!lastRow) return {};

  // A row shows when every active slicer passes it: a slicer that selected the empty text fails only the
  // rows whose value it does not select; any other slicer also fails the rows without a value in its
  // column. Whether a selection holds a value is decided once per distinct value of the column.
  const uint32_t scanEnd = std::min(*lastRow, static_cast<uint32_t>(kMaxSlicerScanRows - 1));
  std::vector<uint8_t> hides(std::size_t(scanEnd) + 1, 0);
  for (const Active& a : active) {
    const ColumnValues& column = columns.column(sheet, a.col);
    std::vector<int8_t> selected(column.distinct.size(), -1);
    auto isSelected = [&](uint32_t id) {
      int8_t& match = selected[id];
      if (match < 0) match = a.matcher.matches(column.distinct.values()[id]) ? 1 : 0;
      return match == 1;
    };
    const auto [first, last] = column.positions(1, scanEnd);
    if (a.matcher.emptySelected()) {
      for (std::size_t i = first; i < last; ++i) hides[column.rows[i]] |= isSelected(column.ids[i]) ? 0 : 1;
      continue;
    }
    uint32_t next = 1;  // the first row not yet decided for this slicer
    for (std::size_t i = first; i < last; ++i) {
      const uint32_t row = column.rows[i];
      std::fill(hides.begin() + next, hides.begin() + row, uint8_t(1));
      hides[row] |= isSelected(column.ids[i]) ? 0 : 1;
      next = row + 1;
    }
    std::fill(hides.begin() + next, hides.end(), uint8_t(1));
  }
  std::vector<int32_t> hidden;
  hidden.reserve(std::size_t(std::count(hides.begin() + 1, hides.end(), uint8_t(1))));
  for (uint32_t r = 1; r <= scanEnd; ++r)
    if (hides[r]) hidden.push_back(static_cast<int32_t>(r));
  return hidden;
}

std::string makeSlicerId(double nowMs, const std::function<double()>& random) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string id = "slicer-" + js::numberToString(std::floor(nowMs)) + "-";
  for (int i = 0; i < 4; ++i) {
    const double r = std::clamp(random(), 0.0, 0.999999999);
    id += kDigits[static_cast<int>(r * 36)];
  }
  return id;
}

}  // namespace vg
