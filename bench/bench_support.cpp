// Cell storage, number text and JSON text: the support pieces every cell goes through.
// OrderedCellMap is timed next to std::unordered_map (which keeps no order) for scale.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/model/cell_value.h"
#include "core/support/js_number.h"
#include "core/support/json.h"
#include "core/support/ordered_cell_map.h"

namespace vg {
namespace {

constexpr int kInserts = 1000000;
constexpr int kErases = 100000;
constexpr int kNumbers = 1000000;

// A sheet filled row by row: 50,000 rows of 20 columns.
std::vector<PackedKey> sheetKeys() {
  std::vector<PackedKey> keys;
  keys.reserve(kInserts);
  for (uint32_t row = 0; keys.size() < kInserts; ++row)
    for (uint32_t col = 0; col < 20; ++col) keys.push_back(packKey(row, col));
  return keys;
}

// Every tenth key, in a shuffled order.
std::vector<PackedKey> eraseKeys(const std::vector<PackedKey>& keys) {
  std::vector<PackedKey> out;
  for (int i = 0; i < kErases; ++i) out.push_back(keys[static_cast<size_t>(i) * 10]);
  std::shuffle(out.begin(), out.end(), std::mt19937_64(7));
  return out;
}

void BM_OrderedCellMap_Insert(benchmark::State& state) {
  auto keys = sheetKeys();
  for (auto _ : state) {
    OrderedCellMap<CellValue> map;
    for (size_t i = 0; i < keys.size(); ++i) map.set(keys[i], CellValue(static_cast<double>(i)));
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(state.iterations() * kInserts);
}

void BM_UnorderedMap_Insert(benchmark::State& state) {
  auto keys = sheetKeys();
  for (auto _ : state) {
    std::unordered_map<PackedKey, CellValue> map;
    for (size_t i = 0; i < keys.size(); ++i) map.insert_or_assign(keys[i], CellValue(static_cast<double>(i)));
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(state.iterations() * kInserts);
}

// The same inserts into a map that was cleared, so its memory is already mapped: the CPU cost alone.
// (A fresh map's vectors come as new pages from the system on every run, while unordered_map's nodes
// are recycled from the heap after the first run; on a virtual machine those page faults dominate.)
void BM_OrderedCellMap_InsertWarm(benchmark::State& state) {
  auto keys = sheetKeys();
  OrderedCellMap<CellValue> map;
  for (size_t i = 0; i < keys.size(); ++i) map.set(keys[i], CellValue(static_cast<double>(i)));  // warm up
  for (auto _ : state) {
    state.PauseTiming();
    map.clear();
    state.ResumeTiming();
    for (size_t i = 0; i < keys.size(); ++i) map.set(keys[i], CellValue(static_cast<double>(i)));
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(state.iterations() * kInserts);
}

void BM_UnorderedMap_InsertWarm(benchmark::State& state) {
  auto keys = sheetKeys();
  std::unordered_map<PackedKey, CellValue> map;
  for (size_t i = 0; i < keys.size(); ++i) map.insert_or_assign(keys[i], CellValue(static_cast<double>(i)));
  for (auto _ : state) {
    state.PauseTiming();
    map.clear();
    state.ResumeTiming();
    for (size_t i = 0; i < keys.size(); ++i) map.insert_or_assign(keys[i], CellValue(static_cast<double>(i)));
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(state.iterations() * kInserts);
}

void BM_OrderedCellMap_Erase(benchmark::State& state) {
  auto keys = sheetKeys();
  auto gone = eraseKeys(keys);
  for (auto _ : state) {
    state.PauseTiming();
    OrderedCellMap<CellValue> map;
    for (size_t i = 0; i < keys.size(); ++i) map.set(keys[i], CellValue(static_cast<double>(i)));
    state.ResumeTiming();
    for (PackedKey k : gone) map.erase(k);
    benchmark::DoNotOptimize(map.size());
    state.PauseTiming();
    map = {};  // freeing is not part of the figure
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kErases);
}

void BM_UnorderedMap_Erase(benchmark::State& state) {
  auto keys = sheetKeys();
  auto gone = eraseKeys(keys);
  for (auto _ : state) {
    state.PauseTiming();
    std::unordered_map<PackedKey, CellValue> map;
    for (size_t i = 0; i < keys.size(); ++i) map.insert_or_assign(keys[i], CellValue(static_cast<double>(i)));
    state.ResumeTiming();
    for (PackedKey k : gone) map.erase(k);
    benchmark::DoNotOptimize(map.size());
    state.PauseTiming();
    map = {};
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kErases);
}

// Full iteration after the erases (the dead slots are skipped or compacted away).
void BM_OrderedCellMap_Iterate(benchmark::State& state) {
  auto keys = sheetKeys();
  OrderedCellMap<CellValue> map;
  for (size_t i = 0; i < keys.size(); ++i) map.set(keys[i], CellValue(static_cast<double>(i)));
  for (PackedKey k : eraseKeys(keys)) map.erase(k);
  for (auto _ : state) {
    double sum = 0;
    for (const auto& entry : map) sum += *entry.value.ifNumber();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(map.size()));
}

void BM_UnorderedMap_Iterate(benchmark::State& state) {
  auto keys = sheetKeys();
  std::unordered_map<PackedKey, CellValue> map;
  for (size_t i = 0; i < keys.size(); ++i) map.insert_or_assign(keys[i], CellValue(static_cast<double>(i)));
  for (PackedKey k : eraseKeys(keys)) map.erase(k);
  for (auto _ : state) {
    double sum = 0;
    for (const auto& entry : map) sum += *entry.second.ifNumber();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(map.size()));
}

// The whole sequence in one figure: 1,000,000 inserts, 100,000 erases, one full iteration.
void BM_OrderedCellMap_InsertEraseIterate(benchmark::State& state) {
  auto keys = sheetKeys();
  auto gone = eraseKeys(keys);
  for (auto _ : state) {
    OrderedCellMap<CellValue> map;
    for (size_t i = 0; i < keys.size(); ++i) map.set(keys[i], CellValue(static_cast<double>(i)));
    for (PackedKey k : gone) map.erase(k);
    double sum = 0;
    for (const auto& entry : map) sum += *entry.value.ifNumber();
    benchmark::DoNotOptimize(sum);
  }
}

void BM_UnorderedMap_InsertEraseIterate(benchmark::State& state) {
  auto keys = sheetKeys();
  auto gone = eraseKeys(keys);
  for (auto _ : state) {
    std::unordered_map<PackedKey, CellValue> map;
    for (size_t i = 0; i < keys.size(); ++i) map.insert_or_assign(keys[i], CellValue(static_cast<double>(i)));
    for (PackedKey k : gone) map.erase(k);
    double sum = 0;
    for (const auto& entry : map) sum += *entry.second.ifNumber();
    benchmark::DoNotOptimize(sum);
  }
}

// A mix like a sheet's: integers, short decimals (0.1 * k), and large or tiny magnitudes.
std::vector<double> numberMix() {
  std::vector<double> values;
  values.reserve(kNumbers);
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int k = 0; values.size() < kNumbers; ++k) {
    values.push_back(static_cast<double>(k % 100000));
    values.push_back(0.1 * k);
    values.push_back(unit(rng) * std::pow(10.0, static_cast<int>(rng() % 60) - 30));
  }
  values.resize(kNumbers);
  return values;
}

void BM_NumberToString(benchmark::State& state) {
  auto values = numberMix();
  for (auto _ : state) {
    size_t total = 0;
    for (double v : values) total += js::numberToString(v).size();
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kNumbers);
}

void BM_AppendNumber(benchmark::State& state) {
  auto values = numberMix();
  std::string out;
  out.reserve(32 * kNumbers);
  for (auto _ : state) {
    out.clear();
    for (double v : values) {
      js::appendNumber(out, v);
      out += ',';
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kNumbers);
}

// A saved sheet's shape: 100,000 cells under "row,col" names, each a small record. Built as text and
// read back: inserting members one by one into an ordered_json is linear per member.
Json cellDocument() {
  auto numbers = numberMix();
  std::string text = "{\"version\":1,\"cells\":{";
  for (int i = 0; i < 100000; ++i) {
    if (i) text += ',';
    text += '"' + std::to_string(i / 20) + "," + std::to_string(i % 20) + "\":{\"value\":";
    js::appendNumber(text, numbers[static_cast<size_t>(i)]);
    if (i % 5 == 0) text += ",\"formula\":\"=SUM(A1:B" + std::to_string(i) + ")\"";
    text += '}';
  }
  text += "}}";
  return *parseJson(text).value;
}

void BM_JsonStringify(benchmark::State& state) {
  Json doc = cellDocument();
  int indent = static_cast<int>(state.range(0));
  size_t bytes = 0;
  for (auto _ : state) {
    std::string text = stringify(doc, indent);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

void BM_JsonParse(benchmark::State& state) {
  std::string text = stringify(cellDocument(), 2);
  JsonParseOptions options;
  options.rejectDuplicates = state.range(0) != 0;
  for (auto _ : state) {
    auto result = parseJson(text, options);
    benchmark::DoNotOptimize(result.value);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

// nlohmann's own reader into ordered_json, for scale (it keeps no JSON.stringify rules).
void BM_NlohmannParse(benchmark::State& state) {
  std::string text = stringify(cellDocument(), 2);
  for (auto _ : state) {
    Json value = Json::parse(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

BENCHMARK(BM_OrderedCellMap_Insert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedMap_Insert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderedCellMap_InsertWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedMap_InsertWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderedCellMap_Erase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedMap_Erase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderedCellMap_Iterate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedMap_Iterate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderedCellMap_InsertEraseIterate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedMap_InsertEraseIterate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NumberToString)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendNumber)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonStringify)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vg
