// Data validation on the paths a user waits on. Goals: a typed entry's commit check (find and check, then the
// write) <= 20 us; a custom-expression check <= 1 us once its rule is read; a check against a 10,000-item
// list
// <= 1 us; the marks of a 50 x 40 grid window under 1,000 rules <= 2 ms.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/model/addressing.h"
#include "core/rules/validation.h"
#include "core/rules/validation_service.h"
#include "core/store/workbook_store.h"
#include "core/support/clock.h"
#include "core/views/grid_viewport.h"

namespace {

using namespace vg;

Json ranged(Json rule, int r0, int c0, int r1, int c1) {
  rule["range"] = cellRangeToJson(CellRange{{r0, c0}, {r1, c1}});
  return rule;
}

const Json kWhole{
    {"type", "integer"}, {"operator", "between"}, {"value1", "1"}, {"value2", "10"}, {"errorStyle", "stop"}};

// 999 one-cell rules over a 100 x 100 block, then one rule over the whole block.
std::vector<Json> thousandRules() {
  std::vector<Json> rules;
  for (int i = 0; i < 999; ++i)
    rules.push_back(ranged(kWhole, (i * 7) % 100, (i * 13) % 100, (i * 7) % 100, (i * 13) % 100));
  rules.push_back(ranged(Json{{"type", "list"}, {"value1", "a,b,c"}, {"showDropdown", true}}, 0, 0, 99, 99));
  return rules;
}

void BM_CommitCheckedEntry(benchmark::State& state) {
  FakeClock clock;
  WorkbookStore store(clock);
  RulesValidationService service(store.state());
  store.setValidationService(&service);
  for (const Json& r : thousandRules()) store.addValidationRule(r);
  store.setActive(5, 5);
  int n = 0;
  for (auto _ : state) {
    store.startEditing(std::to_string(1 + n++ % 9));
    store.commitEdit();
  }
  store.setValidationService(nullptr);
}
BENCHMARK(BM_CommitCheckedEntry)->Unit(benchmark::kMicrosecond);

void BM_CommitCheckAlone(benchmark::State& state) {
  FakeClock clock;
  WorkbookStore store(clock);
  RulesValidationService service(store.state());
  for (const Json& r : thousandRules()) store.addValidationRule(r);
  const Sheet& sheet = *store.state().activeSheet();
  for (auto _ : state) benchmark::DoNotOptimize(service.checkCellValue(sheet, 99, 99, CellValue(5.0)));
}
BENCHMARK(BM_CommitCheckAlone)->Unit(benchmark::kMicrosecond);

void BM_CustomExpressionCheck(benchmark::State& state) {
  const CompiledValidationRule rule(Json{{"type", "custom"}, {"value1", "AND(VALUE>0, VALUE<10)"}});
  double v = 0;
  for (auto _ : state) benchmark::DoNotOptimize(rule.check(CellValue(v++)));
}
BENCHMARK(BM_CustomExpressionCheck);

void BM_TenThousandItemListCheck(benchmark::State& state) {
  std::string items;
  for (int i = 0; i < 10'000; ++i) items += (i ? "," : "") + std::string("item") + std::to_string(i);
  const CompiledValidationRule rule(Json{{"type", "list"}, {"value1", items}});
  const CellValue hit("item5000"), miss("item10000");
  bool flip = false;
  for (auto _ : state) benchmark::DoNotOptimize(rule.check((flip = !flip) ? hit : miss));
}
BENCHMARK(BM_TenThousandItemListCheck);

void BM_ViewportMarksUnderThousandRules(benchmark::State& state) {
  Sheet sheet = createSheet("s1", "Sheet 1");
  for (int r = 0; r < 100; ++r)
    for (int c = 0; c < 100; ++c) sheet.cells[packKey(r, c)].value = CellValue(double((r + c) % 12));
  sheet.validationRules = thousandRules();
  LayoutCache layout;
  ValidationRuleCache rules;
  const GridExtents extents = gridExtents(sheet);
  const ViewportWindow window{0, 0, 40 * 96, 50 * 24};  // 50 rows of 40 columns
  for (auto _ : state)
    benchmark::DoNotOptimize(buildViewport(sheet, {}, layout, extents, window, &rules, {1, 1}));
  state.counters["cells"] = 2000;
}
BENCHMARK(BM_ViewportMarksUnderThousandRules)->Unit(benchmark::kMillisecond);

// The same window without rules: what the marks add is the difference.
void BM_ViewportWithoutRules(benchmark::State& state) {
  Sheet sheet = createSheet("s1", "Sheet 1");
  for (int r = 0; r < 100; ++r)
    for (int c = 0; c < 100; ++c) sheet.cells[packKey(r, c)].value = CellValue(double((r + c) % 12));
  LayoutCache layout;
  const GridExtents extents = gridExtents(sheet);
  const ViewportWindow window{0, 0, 40 * 96, 50 * 24};
  for (auto _ : state) benchmark::DoNotOptimize(buildViewport(sheet, {}, layout, extents, window));
}
BENCHMARK(BM_ViewportWithoutRules)->Unit(benchmark::kMillisecond);

}  // namespace
