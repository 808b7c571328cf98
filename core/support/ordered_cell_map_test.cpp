#include "core/support/ordered_cell_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <list>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace vg {
namespace {

template <class V>
std::vector<PackedKey> keysOf(const OrderedCellMap<V>& map) {
  std::vector<PackedKey> keys;
  for (const auto& entry : map) keys.push_back(entry.key);
  return keys;
}

TEST(OrderedCellMap, OrderFollowsInsertionLikeAScriptMap) {
  const PackedKey a = packKey(0, 0), b = packKey(5, 1), c = packKey(1, 7), d = packKey(2, 2);
  OrderedCellMap<std::string> map;
  map.set(a, "a");
  map.set(b, "b");
  map.set(c, "c");
  EXPECT_EQ(keysOf(map), (std::vector<PackedKey>{a, b, c}));

  // Storing over an existing key keeps its place.
  map.set(a, "a2");
  map[b] = "b2";
  EXPECT_EQ(keysOf(map), (std::vector<PackedKey>{a, b, c}));
  EXPECT_EQ(*map.find(a), "a2");
  EXPECT_EQ(*map.find(b), "b2");

  // Erasing and storing again moves the key to the end.
  EXPECT_TRUE(map.erase(a));
  EXPECT_FALSE(map.erase(a));
  EXPECT_EQ(map.find(a), nullptr);
  map.set(a, "a3");
  map[d];  // default value, appended
  EXPECT_EQ(keysOf(map), (std::vector<PackedKey>{b, c, a, d}));
  EXPECT_EQ(map.size(), 4u);
  EXPECT_EQ(*map.find(d), "");

  // A moved-from map is empty and usable.
  OrderedCellMap<std::string> moved = std::move(map);
  EXPECT_EQ(keysOf(moved), (std::vector<PackedKey>{b, c, a, d}));
  EXPECT_EQ(map.size(), 0u);  // NOLINT(bugprone-use-after-move)
  map.set(a, "fresh");
  EXPECT_EQ(keysOf(map), (std::vector<PackedKey>{a}));
  map = std::move(moved);
  EXPECT_EQ(keysOf(map), (std::vector<PackedKey>{b, c, a, d}));
  EXPECT_TRUE(moved.empty());  // NOLINT(bugprone-use-after-move)

  map.clear();
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(map.begin(), map.end());
  map.set(c, "again");
  EXPECT_EQ(keysOf(map), (std::vector<PackedKey>{c}));
}

TEST(OrderedCellMap, HeavyEraseCompactsAndKeepsOrder) {
  OrderedCellMap<int> map;
  const int n = 10000;
  for (int i = 0; i < n; ++i) map.set(packKey(i, i % 7), i);
  // Erase nine in ten: dead slots far outnumber live ones, so the slots are compacted (several times).
  for (int i = 0; i < n; ++i) {
    if (i % 10 != 3) {
      EXPECT_TRUE(map.erase(packKey(i, i % 7)));
    }
  }
  ASSERT_EQ(map.size(), static_cast<size_t>(n / 10));

  std::vector<PackedKey> expected;
  for (int i = 3; i < n; i += 10) expected.push_back(packKey(i, i % 7));
  EXPECT_EQ(keysOf(map), expected);

  // Lookups after compaction find the moved entries, and erased keys stay gone.
  for (int i = 0; i < n; ++i) {
    const int* v = map.find(packKey(i, i % 7));
    if (i % 10 == 3) {
      ASSERT_NE(v, nullptr) << i;
      EXPECT_EQ(*v, i);
    } else {
      EXPECT_EQ(v, nullptr) << i;
    }
  }

  // New keys go after the survivors; a survivor updated in place stays put.
  map.set(packKey(3, 3), -3);
  map.set(packKey(0, 0), 0);
  map.set(packKey(1, 1), 1);
  expected.push_back(packKey(0, 0));
  expected.push_back(packKey(1, 1));
  EXPECT_EQ(keysOf(map), expected);
  EXPECT_EQ(*map.find(packKey(3, 3)), -3);
}

// Random operations against a plain model of an insertion-ordered map (list + index).
TEST(OrderedCellMap, MatchesModelUnderRandomOperations) {
  std::mt19937_64 rng(12345);
  OrderedCellMap<uint64_t> map;
  std::list<std::pair<PackedKey, uint64_t>> order;
  std::unordered_map<PackedKey, std::list<std::pair<PackedKey, uint64_t>>::iterator> index;

  auto check = [&](int step) {
    ASSERT_EQ(map.size(), order.size()) << step;
    auto it = order.begin();
    for (const auto& entry : map) {
      ASSERT_EQ(entry.key, it->first) << step;
      ASSERT_EQ(entry.value, it->second) << step;
      ++it;
    }
  };

  for (int step = 0; step < 200000; ++step) {
    // A small key space so sets, erases and re-inserts of the same keys are frequent; phases that
    // erase more than they insert drive the map through compaction repeatedly.
    bool erasePhase = (step / 5000) % 2 == 1;
    PackedKey key = packKey(static_cast<uint32_t>(rng() % 300), static_cast<uint32_t>(rng() % 10));
    uint64_t op = rng() % 10;
    if (op < (erasePhase ? 7u : 3u)) {
      bool had = index.count(key) != 0;
      EXPECT_EQ(map.erase(key), had);
      if (had) {
        order.erase(index[key]);
        index.erase(key);
      }
    } else if (op < 9) {
      uint64_t value = rng();
      map.set(key, value);
      auto found = index.find(key);
      if (found != index.end()) {
        found->second->second = value;
      } else {
        order.emplace_back(key, value);
        index[key] = std::prev(order.end());
      }
    } else {
      const uint64_t* v = map.find(key);
      auto found = index.find(key);
      ASSERT_EQ(v != nullptr, found != index.end());
      if (v) {
        ASSERT_EQ(*v, found->second->second);
      }
    }
    if (step % 997 == 0) check(step);
    if (step == 100000) {
      map.reserve(5000);
      check(step);
    }
  }
  check(-1);
}

TEST(OrderedCellMap, RekeyMovesAndErasesInPlaceKeepingOrder) {
  OrderedCellMap<int> map;
  for (uint32_t r = 0; r < 200; ++r) map.set(packKey(199 - r, 0), static_cast<int>(r));
  // Every row moves down by one, except rows 10..19, which go.
  map.rekey([](PackedKey key, int& value) -> std::optional<PackedKey> {
    const uint32_t row = keyRow(key);
    if (row >= 10 && row < 20) return std::nullopt;
    value += 1000;
    return packKey(row + 1, 0);
  });
  ASSERT_EQ(map.size(), 190u);
  EXPECT_EQ(map.find(packKey(0, 0)), nullptr);
  EXPECT_EQ(*map.find(packKey(200, 0)), 1000);  // was row 199, the first stored
  EXPECT_EQ(map.find(packKey(15, 0)), nullptr);
  EXPECT_EQ(*map.find(packKey(21, 0)), 1179);  // was row 20
  EXPECT_EQ(*map.find(packKey(10, 0)), 1190);  // was row 9
  EXPECT_EQ(map.find(packKey(20, 0)), nullptr);
  std::vector<uint32_t> rows;
  for (const auto& e : map) rows.push_back(keyRow(e.key));
  EXPECT_EQ(rows.front(), 200u);
  EXPECT_EQ(rows.back(), 1u);
  EXPECT_TRUE(std::is_sorted(rows.rbegin(), rows.rend()));
  map.set(packKey(0, 0), 7);  // still a working map
  EXPECT_EQ(*map.find(packKey(0, 0)), 7);
}

}  // namespace
}  // namespace vg

namespace vg {
namespace {

// Bulk loading must leave the map exactly as set() one entry at a time would: the same order, values and
// lookups, with repeated keys (inside a batch or already present) and with erased keys' tombstones about.
TEST(OrderedCellMap, BulkAppendThenIndexMatchesSetOneByOne) {
  std::mt19937_64 rng(777);
  OrderedCellMap<uint64_t> bulk, single;
  for (int round = 0; round < 40; ++round) {
    const int batch = round % 3 == 0 ? 2000 : static_cast<int>(rng() % 50);
    for (int i = 0; i < batch; ++i) {
      const PackedKey key = packKey(static_cast<uint32_t>(rng() % 400), static_cast<uint32_t>(rng() % 8));
      const uint64_t value = rng();
      bulk.appendUnindexed(key, value);
      single.set(key, value);
      // Making room halfway through a batch must keep the entries appended so far.
      if (round % 4 == 1 && i == batch / 2) bulk.reserve(bulk.size() + 4096);
    }
    bulk.indexAppended();
    for (int i = 0; i < 300; ++i) {  // erases leave tombstones for the next batch to meet
      const PackedKey key = packKey(static_cast<uint32_t>(rng() % 400), static_cast<uint32_t>(rng() % 8));
      ASSERT_EQ(bulk.erase(key), single.erase(key));
    }
    ASSERT_EQ(bulk.size(), single.size()) << round;
    ASSERT_EQ(keysOf(bulk), keysOf(single)) << round;
    for (const auto& entry : single) {
      const uint64_t* v = bulk.find(entry.key);
      ASSERT_TRUE(v) << round;
      ASSERT_EQ(*v, entry.value) << round;
    }
  }
}

}  // namespace
}  // namespace vg

namespace vg {
namespace {

// The change journal is what cached readers trust to see every change: each way of changing an entry
// must either note its key or start the journal over, and reading must do neither.
TEST(OrderedCellMap, ChangeJournalNotesEveryChangeAndNothingElse) {
  using Map = OrderedCellMap<int>;
  const PackedKey kept = packKey(3, 1), absent = packKey(9, 9);
  enum class Journal { kUntouched, kNotes, kRestarts };
  struct Case {
    const char* what;
    std::function<void(Map&)> act;
    Journal expect;
  };
  const std::vector<Case> cases = {
      {"const find, contains, slotOf and iteration",
       [&](Map& m) {
         const Map& c = m;
         EXPECT_EQ(*c.find(kept), 31);
         EXPECT_TRUE(c.contains(kept));
         EXPECT_TRUE(c.slotOf(kept).has_value());
         EXPECT_FALSE(c.slotOf(absent).has_value());
         int sum = 0;
         for (const auto& e : c) sum += e.value;
         EXPECT_GT(sum, 0);
       },
       Journal::kUntouched},
      {"find of an absent key on a non-const map", [&](Map& m) { EXPECT_EQ(m.find(absent), nullptr); },
       Journal::kUntouched},
      {"set over an entry", [&](Map& m) { m.set(kept, 5); }, Journal::kNotes},
      {"set of a new key", [&](Map& m) { m.set(absent, 5); }, Journal::kNotes},
      {"operator[] of an entry", [&](Map& m) { m[kept] = 6; }, Journal::kNotes},
      {"operator[] of a new key", [&](Map& m) { m[absent]; }, Journal::kNotes},
      {"find on a non-const map", [&](Map& m) { *m.find(kept) = 7; }, Journal::kNotes},
      {"erase", [&](Map& m) { m.erase(kept); }, Journal::kNotes},
      {"iteration through a non-const iterator",
       [&](Map& m) {
         for (auto& e : m) e.value = 0;
       },
       Journal::kRestarts},
      {"rekey",
       [&](Map& m) { m.rekey([](PackedKey k, int&) -> std::optional<PackedKey> { return packKey(keyRow(k) + 1, keyCol(k)); }); },
       Journal::kRestarts},
      {"assigned a copy",
       [&](Map& m) {
         Map other = m;
         other.set(kept, 1);
         m = other;
       },
       Journal::kRestarts},
      {"cleared", [&](Map& m) { m.clear(); }, Journal::kRestarts},
      {"grown past its table", [&](Map& m) {
         for (uint32_t r = 100; r < 200; ++r) m.set(packKey(r, 0), 1);
       },
       Journal::kRestarts},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Map map;
    map.reserve(64);
    for (uint32_t r = 0; r < 10; ++r) map.set(packKey(r, 1), int(r * 10 + 1));
    const uint64_t id = map.changeJournal();
    const std::size_t noted = map.changedKeys().size();
    c.act(map);
    switch (c.expect) {
      case Journal::kUntouched:
        EXPECT_EQ(map.changeJournal(), id);
        EXPECT_EQ(map.changedKeys().size(), noted);
        break;
      case Journal::kNotes: {
        ASSERT_EQ(map.changeJournal(), id);
        const std::vector<PackedKey> since(map.changedKeys().begin() + noted, map.changedKeys().end());
        EXPECT_EQ(since.size(), 1u);
        EXPECT_TRUE(since == std::vector<PackedKey>{kept} || since == std::vector<PackedKey>{absent});
        break;
      }
      case Journal::kRestarts:
        EXPECT_NE(map.changeJournal(), id);
        break;
    }
  }

  // A move carries the journal along; the moved-from map starts a journal of its own.
  Map a;
  a.set(kept, 1);
  const uint64_t id = a.changeJournal();
  Map b = std::move(a);
  EXPECT_EQ(b.changeJournal(), id);
  EXPECT_EQ(b.changedKeys(), std::vector<PackedKey>{kept});
  EXPECT_NE(a.changeJournal(), id);

  // A journal outgrowing a quarter of the slots starts over rather than grow without end.
  Map big;
  for (uint32_t r = 0; r < 8000; ++r) big.set(packKey(r, 0), 1);
  const uint64_t bigId = big.changeJournal();
  for (int round = 0; round < 3; ++round)
    for (uint32_t r = 0; r < 8000; ++r) big.set(packKey(r, 0), round);
  EXPECT_NE(big.changeJournal(), bigId);
  EXPECT_LE(big.changedKeys().size(), 2000u);
}

}  // namespace
}  // namespace vg
