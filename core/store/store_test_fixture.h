// A store with a fake clock and the small helpers the store action tests share: A1 addressing, typing,
// selecting and reading cells of the active sheet.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/addressing.h"
#include "core/model/sheet_protection.h"
#include "core/store/workbook_store.h"
#include "core/support/clock.h"
#include "core/support/js_number.h"

namespace vg::testing {

inline PackedKey at(std::string_view a1) {
  auto ref = parseA1Ref(a1);
  EXPECT_TRUE(ref) << a1;
  return packKey(static_cast<uint32_t>(ref->row), static_cast<uint32_t>(ref->col));
}

inline CellRange range(std::string_view a1) {
  if (auto r = parseA1Range(a1)) return *r;
  auto ref = parseA1Ref(a1);
  return {{ref->row, ref->col}, {ref->row, ref->col}};
}

// Every record of a sheet by position, one line each: value, formula, computed value and spill mark (texts
// marked with a quote). Tests that run the same actions two ways compare these. Cells a spill fills may
// stand at another place in the map's order, so records are listed by position.
inline std::string describeRecords(const Sheet& sheet) {
  auto text = [](const CellValue& v) -> std::string {
    if (v.isNumber()) return js::numberToString(v.number());
    if (v.isBool()) return v.boolean() ? "TRUE" : "FALSE";
    if (v.isText()) return "'" + v.text();
    return "";
  };
  std::vector<OrderedCellMap<Cell>::Entry> entries;
  for (const auto& entry : sheet.cells) entries.push_back(entry);
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
  std::string out;
  for (const auto& entry : entries) {
    const Cell& c = entry.value;
    out += toA1Ref(int32_t(keyRow(entry.key)), int32_t(keyCol(entry.key))) + " v=" + text(c.value);
    if (c.formula()) out += " f=" + *c.formula();
    if (c.computedValue()) out += " =" + text(*c.computedValue());
    if (c.spilledFrom()) out += " from=" + std::to_string(*c.spilledFrom());
    out += "\n";
  }
  return out;
}

class StoreFixture : public ::testing::Test {
 protected:
  void type(std::string_view a1, std::string_view text) {
    const PackedKey k = at(a1);
    store.setCellValue(static_cast<int32_t>(keyRow(k)), static_cast<int32_t>(keyCol(k)), text);
  }
  const Cell* cell(std::string_view a1) { return store.state().activeSheet()->cells.find(at(a1)); }
  CellValue shown(std::string_view a1) {
    const Cell* c = cell(a1);
    return c ? c->shownValue() : CellValue();
  }
  std::string formula(std::string_view a1) {
    const Cell* c = cell(a1);
    return c && c->formula() ? *c->formula() : std::string();
  }
  Sheet& sheet() { return *const_cast<WorkbookState&>(store.state()).activeSheet(); }
  Sheet& sheetAt(std::size_t i) { return const_cast<WorkbookState&>(store.state()).sheets.at(i); }
  void select(std::string_view a1) {
    const CellRange r = range(a1);
    store.setSelection({r.start, {r}});
  }
  void protect(Json flags = Json::object()) {
    flags["enabled"] = true;
    sheet().protection = flags;
  }
  void unlock(std::string_view a1) {
    Cell* c = sheet().cells.find(at(a1));
    if (!c) c = &sheet().cells.set(at(a1), Cell{});
    c->setLocked(false);
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const Sheet& s : store.state().sheets) out.push_back(s.name);
    return out;
  }

  FakeClock clock{1'700'000'000'000};
  WorkbookStore store{clock};
};

}  // namespace vg::testing
