#include "core/support/ordered_cell_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <list>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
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

namespace vg {
namespace {

// A value large enough that a few hundred entries fill a chunk, so copies meet many chunk boundaries.
struct Wide {
  uint64_t v = 0;
  std::array<char, 4088> pad{};
};

// The map as a plain insertion-ordered list with an index.
struct ModelMap {
  std::list<std::pair<PackedKey, uint64_t>> order;
  std::unordered_map<PackedKey, std::list<std::pair<PackedKey, uint64_t>>::iterator> index;

  ModelMap() = default;
  ModelMap(const ModelMap& other) : order(other.order) { reindex(); }
  ModelMap& operator=(const ModelMap& other) {
    order = other.order;
    reindex();
    return *this;
  }
  void reindex() {
    index.clear();
    for (auto it = order.begin(); it != order.end(); ++it) index[it->first] = it;
  }
  void set(PackedKey key, uint64_t value) {
    if (auto found = index.find(key); found != index.end()) {
      found->second->second = value;
      return;
    }
    order.emplace_back(key, value);
    index[key] = std::prev(order.end());
  }
  bool erase(PackedKey key) {
    auto found = index.find(key);
    if (found == index.end()) return false;
    order.erase(found->second);
    index.erase(found);
    return true;
  }
};

// Copies share their storage until one side changes it: every way of changing either side must leave
// the other exactly as it was, whatever chunks the change meets, and both must go on working as maps.
TEST(OrderedCellMap, CopiesAreIndependentOfTheirOriginalUnderRandomOperations) {
  using Map = OrderedCellMap<Wide>;
  std::mt19937_64 rng(4242);
  std::vector<Map> maps(3);
  std::vector<ModelMap> models(3);
  auto check = [&](std::size_t m, int step) {
    ASSERT_EQ(maps[m].size(), models[m].order.size()) << m << " at " << step;
    auto it = models[m].order.begin();
    for (const auto& entry : maps[m]) {
      ASSERT_EQ(entry.key, it->first) << m << " at " << step;
      ASSERT_EQ(entry.value.v, it->second) << m << " at " << step;
      ++it;
    }
    for (const auto& [key, at] : models[m].index) {
      const Wide* found = std::as_const(maps[m]).find(key);
      ASSERT_TRUE(found) << m << " at " << step;
      ASSERT_EQ(found->v, at->second) << m << " at " << step;
    }
  };
  for (int step = 0; step < 60000; ++step) {
    const std::size_t m = rng() % maps.size();
    Map& map = maps[m];
    ModelMap& model = models[m];
    const PackedKey key = packKey(static_cast<uint32_t>(rng() % 400), static_cast<uint32_t>(rng() % 6));
    const uint64_t value = rng();
    const uint64_t op = rng() % 1000;
    if (op < 300) {
      map.set(key, Wide{value, {}});
      model.set(key, value);
    } else if (op < 450) {
      map[key].v = value;
      model.set(key, value);
    } else if (op < 550) {
      if (Wide* found = map.find(key)) {
        found->v = value;
        model.set(key, value);
      } else {
        ASSERT_FALSE(model.index.count(key));
      }
    } else if (op < 850) {
      ASSERT_EQ(map.erase(key), model.erase(key));
    } else if (op < 989) {
      ASSERT_EQ(std::as_const(map).contains(key), model.index.count(key) == 1);
    } else if (op < 990) {
      // Emptied, the map keeps the memory of the chunks it alone holds, never of shared ones.
      map.clear();
      model = ModelMap();
    } else if (op < 994) {
      // Another map becomes a copy of this one, by assignment or construction.
      const std::size_t other = (m + 1 + rng() % (maps.size() - 1)) % maps.size();
      if (op % 2 == 0) {
        maps[other] = map;
      } else {
        Map copy(map);
        maps[other] = std::move(copy);
      }
      models[other] = model;
    } else if (op < 996) {
      for (auto& entry : map) entry.value.v ^= 1;
      for (auto& entry : model.order) entry.second ^= 1;
    } else if (op < 998) {
      map.reserve(map.size() + rng() % 3000);
    } else {
      map.rekey([](PackedKey k, Wide&) -> std::optional<PackedKey> {
        return packKey(keyRow(k), (keyCol(k) + 1) % 6);
      });
      for (auto& entry : model.order)
        entry.first = packKey(keyRow(entry.first), (keyCol(entry.first) + 1) % 6);
      model.reindex();
    }
    if (step % 1499 == 0)
      for (std::size_t i = 0; i < maps.size(); ++i) check(i, step);
  }
  for (std::size_t i = 0; i < maps.size(); ++i) check(i, -1);
}

// Each way of changing a map, applied to either side of a copy, must leave the other side exactly as it
// was: the ways that empty or shrink a map keep memory for reuse, and must never keep a shared chunk.
TEST(OrderedCellMap, EachWayOfChangingOneSideOfACopyLeavesTheOther) {
  using Map = OrderedCellMap<Wide>;
  static constexpr uint32_t kRows = 2000;  // a few chunks of these wide values
  struct Change {
    const char* what;
    std::function<void(Map&)> act;
  };
  const std::vector<Change> changes = {
      {"set in place", [](Map& m) { m.set(packKey(1500, 0), Wide{1, {}}); }},
      {"operator[] on a new key", [](Map& m) { m[packKey(kRows, 0)].v = 2; }},
      {"write through find", [](Map& m) { m.find(packKey(3, 0))->v = 3; }},
      {"erase", [](Map& m) { m.erase(packKey(700, 0)); }},
      {"erase most, which compacts",
       [](Map& m) {
         for (uint32_t r = 0; r < kRows; ++r)
           if (r % 10 != 0) m.erase(packKey(r, 0));
         m.set(packKey(1, 1), Wide{4, {}});
       }},
      {"clear and fill again",
       [](Map& m) {
         m.clear();
         for (uint32_t r = 0; r < kRows; ++r) m.set(packKey(r, 1), Wide{r + 5, {}});
       }},
      {"rekey", [](Map& m) { m.rekey([](PackedKey k, Wide&) -> std::optional<PackedKey> { return k + 1; }); }},
      {"write while iterating",
       [](Map& m) {
         for (auto& e : m) e.value.v += 6;
       }},
      {"reserve and append",
       [](Map& m) {
         m.reserve(3 * kRows);
         for (uint32_t r = 0; r < kRows; ++r) m.set(packKey(r, 2), Wide{7, {}});
       }},
      {"assign another map over it",
       [](Map& m) {
         Map other;
         other.set(packKey(0, 0), Wide{8, {}});
         m = other;
         m.set(packKey(0, 0), Wide{9, {}});
       }},
      {"move another map into it",
       [](Map& m) {
         Map other;
         other.set(packKey(0, 0), Wide{10, {}});
         m = std::move(other);
         m.set(packKey(0, 1), Wide{11, {}});
       }},
  };
  auto expectAsFilled = [](const Map& m) {
    ASSERT_EQ(m.size(), kRows);
    uint32_t r = 0;
    for (const auto& e : m) {
      ASSERT_EQ(e.key, packKey(r, 0));
      ASSERT_EQ(e.value.v, r);
      ++r;
    }
    ASSERT_EQ(m.find(packKey(1500, 0))->v, 1500u);
  };
  for (const Change& change : changes) {
    for (const bool changeTheCopy : {false, true}) {
      SCOPED_TRACE(std::string(change.what) + (changeTheCopy ? ", on the copy" : ", on the original"));
      Map original;
      for (uint32_t r = 0; r < kRows; ++r) original.set(packKey(r, 0), Wide{r, {}});
      Map copy = original;
      change.act(changeTheCopy ? copy : original);
      expectAsFilled(changeTheCopy ? original : copy);
      // The changed side may have kept memory for reuse: filling it again still leaves the other alone.
      Map& changed = changeTheCopy ? copy : original;
      for (uint32_t r = 0; r < kRows; ++r) changed.set(packKey(r, 3), Wide{12, {}});
      expectAsFilled(changeTheCopy ? original : copy);
    }
  }
}

// What readers of slots rely on: a copy leaves the original's slot numbering and change journal alone, and
// changes made to the copy are never noted in the original's journal.
TEST(OrderedCellMap, ChangingACopyLeavesTheOriginalsSlotsAndJournal) {
  OrderedCellMap<Wide> original;
  for (uint32_t r = 0; r < 2000; ++r) original.set(packKey(r, 0), Wide{r, {}});
  original.set(packKey(7, 0), Wide{70, {}});
  const uint64_t epoch = original.slotEpoch();
  const uint64_t journal = original.changeJournal();
  const std::vector<PackedKey> noted = original.changedKeys();

  OrderedCellMap<Wide> copy = original;
  EXPECT_NE(copy.slotEpoch(), epoch);
  for (uint32_t r = 0; r < 2000; r += 3) copy.set(packKey(r, 0), Wide{r + 100000, {}});
  copy.erase(packKey(1, 0));
  copy.set(packKey(5000, 0), Wide{1, {}});

  EXPECT_EQ(original.slotEpoch(), epoch);
  EXPECT_EQ(original.changeJournal(), journal);
  EXPECT_EQ(original.changedKeys(), noted);
  ASSERT_EQ(original.slotCount(), 2000u);
  for (uint32_t slot = 0; slot < 2000; ++slot) {
    const auto* entry = original.slotEntry(slot);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->key, packKey(slot, 0));
    EXPECT_EQ(entry->value.v, slot == 7 ? 70u : slot);
  }
  EXPECT_FALSE(original.contains(packKey(5000, 0)));
}

// A copy read on another thread while its original is changed on this one, as an autosave serialises its
// copy off the core thread while the user types (run under the thread sanitizer to see a fault).
TEST(OrderedCellMap, ACopyCanBeReadOnAnotherThreadWhileTheOriginalChanges) {
  OrderedCellMap<uint64_t> original;
  for (uint32_t r = 0; r < 300000; ++r) original.set(packKey(r, 1), r);
  uint64_t expected = 0;
  for (const auto& e : std::as_const(original)) expected += e.value;

  auto copy = std::make_unique<OrderedCellMap<uint64_t>>(original);
  uint64_t sum = 0;
  std::thread reader([&] {
    for (const auto& e : std::as_const(*copy)) sum += e.value;
    copy.reset();  // the last owner of the shared chunks lets them go on the reading thread
  });
  for (uint32_t r = 0; r < 300000; r += 1000) original.set(packKey(r, 1), 0);
  original.erase(packKey(5, 1));
  reader.join();
  EXPECT_EQ(sum, expected);
  EXPECT_EQ(*original.find(packKey(1000, 1)), 0u);
  EXPECT_EQ(*original.find(packKey(1001, 1)), 1001u);
}

}  // namespace
}  // namespace vg
