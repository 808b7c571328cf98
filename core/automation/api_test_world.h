// The workbook the automation method tests share: the real store and app state behind the registry, and
// helpers to call a method and read the active sheet.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/automation/api_dispatcher.h"
#include "core/automation/workbook_methods.h"
#include "core/store/store_test_fixture.h"

namespace vg::testing {

// A small workbook: A1 1, A2 2, B1 =A1+A2, C3 x on "Sheet 1", and a second sheet "Data"; made anew for
// every case so the cases stay independent.
struct World {
  FakeClock clock{1'700'000'000'000};
  WorkbookStore store{clock};
  AppState app;
  MethodRegistry registry;

  World() {
    installWorkbookApiMethods(registry, store, app);
    for (auto [a1, text] : {std::pair{"A1", "1"}, {"A2", "2"}, {"B1", "=A1+A2"}, {"C3", "x"}}) type(a1, text);
    store.addSheet();
    store.renameSheet(store.state().sheets[1].id, "Data");
    store.setActiveSheet(store.state().sheets[0].id);
    store.setActive(0, 0);
    app.setDirty(false);
  }
  // A result the method wrote as JSON text must be exactly what the JSON writer gives for its value;
  // it comes back read into `value` (and kept in `valueText`).
  MethodResult call(const std::string& method, const Json& params = Json::object()) {
    MethodResult out = MethodResult::failure("no reply");
    dispatchApiMethod(registry, method, params, [&](MethodResult r) { out = std::move(r); });
    if (!out.valueText.empty()) {
      auto read = parseJson(out.valueText);
      EXPECT_TRUE(read.value) << read.error;
      if (read.value) {
        EXPECT_EQ(out.valueText, stringify(*read.value));
        out.value = std::move(*read.value);
      }
    }
    return out;
  }
  void type(std::string_view a1, std::string_view text) {
    const PackedKey k = at(a1);
    store.setCellValue(static_cast<int32_t>(keyRow(k)), static_cast<int32_t>(keyCol(k)), text);
  }
  void select(std::string_view a1) {
    const CellRange r = range(a1);
    store.setSelection({r.start, {r}});
  }
  std::string id(size_t i) const { return store.state().sheets.at(i).id; }
  Sheet& sheet() { return *const_cast<WorkbookState&>(store.state()).activeSheet(); }
  CellValue shown(std::string_view a1) const {
    const Cell* c = store.state().activeSheet()->cells.find(at(a1));
    return c ? c->shownValue() : CellValue();
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const Sheet& s : store.state().sheets) out.push_back(s.name);
    return out;
  }
};

// One method call of a table: the parameters (made from the world, for sheet ids), the answer (null: not
// compared), whether the workbook ends up marked modified, a check of the store afterwards, and what to
// do to the world before the call.
struct MethodCase {
  std::string method;
  std::function<Json(World&)> params;
  Json result;
  bool dirty;
  std::function<bool(World&)> check = nullptr;
  std::function<void(World&)> setup = nullptr;
};

inline std::function<Json(World&)> params(Json p) {
  return [p](World&) { return p; };
}

// Runs each case on a fresh world; the modified flag is cleared after the setup.
inline void runMethodCases(const std::vector<MethodCase>& cases) {
  for (const auto& c : cases) {
    World w;
    if (c.setup) c.setup(w);
    w.app.setDirty(false);
    const Json p = c.params(w);
    SCOPED_TRACE(c.method + " " + p.dump());
    MethodResult r = w.call(c.method, p);
    ASSERT_TRUE(r.ok) << r.error;
    if (!c.result.is_null()) {
      EXPECT_EQ(r.value, c.result);
    }
    EXPECT_EQ(w.app.isDirty(), c.dirty);
    if (c.check) {
      EXPECT_TRUE(c.check(w));
    }
  }
}

}  // namespace vg::testing
