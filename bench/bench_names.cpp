// Finding a workbook name as a formula does (goal: at most 100 ns a lookup), over three sheets of 100
// names each: a name on the evaluating sheet, one found on another sheet, and a name nobody holds.
#include <benchmark/benchmark.h>

#include <string>

#include "core/rules/named_ranges.h"
#include "core/store/workbook_store.h"
#include "core/support/clock.h"

namespace vg {
namespace {

struct Names {
  FakeClock clock{1'700'000'000'000};
  WorkbookStore store{clock};
  NamedRangeLookup lookup{store};
  Names() {
    lookup.installInto(store);
    store.addSheet();
    store.addSheet();
    for (std::size_t s = 0; s < 3; ++s) {
      store.setActiveSheet(store.state().sheets[s].id);
      for (int i = 0; i < 100; ++i)
        store.defineNamedRange("Name" + std::to_string(s) + "_" + std::to_string(i),
                               CellRange{{i, 0}, {i + 9, 2}}, std::nullopt, std::nullopt, std::nullopt);
    }
    store.setActiveSheet(store.state().sheets[0].id);
  }
};

void BM_NameLookup(benchmark::State& state) {
  Names w;
  const std::string name = state.range(0) == 0 ? "NAME0_42" : state.range(0) == 1 ? "Name2_42" : "Nobody";
  const EngineHooks& hooks = w.store.engineHooks();
  for (auto _ : state) benchmark::DoNotOptimize(hooks.namedRange(name));
}
BENCHMARK(BM_NameLookup)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
}  // namespace vg
