#include "core/formula/dependency_graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace vg {
namespace {

// Formulas named by A1-like text on sheet 0 unless given "s:" prefix; precedents as rectangles.
struct Fixture {
  DependencyGraph graph;
  std::map<FormulaId, std::string> names;

  FormulaId add(const std::string& name, int row, int col, std::vector<Precedent> precs, uint32_t sheet = 0) {
    FormulaId id = graph.set(sheet, packKey(row, col), precs);
    names[id] = name;
    return id;
  }
  std::string text(const std::vector<FormulaId>& ids) {
    std::string out;
    for (FormulaId id : ids) out += (out.empty() ? "" : " ") + names[id];
    return out;
  }
  static Precedent cell(int r, int c, uint32_t sheet = 0) { return {sheet, GridRect::cell(r, c)}; }
  static Precedent rect(int r1, int c1, int r2, int c2, uint32_t sheet = 0) {
    return {sheet, {r1, c1, r2, c2}};
  }
};

int positionIn(const std::vector<FormulaId>& order, FormulaId id) {
  return int(std::find(order.begin(), order.end(), id) - order.begin());
}

TEST(DependencyGraph, DiamondIsOrderedOnceWithEveryReaderAfterItsPrecedents) {
  Fixture f;
  // A1 value; B1 = A1; C1 = A1; D1 = B1 + C1; E1 = SUM(B1:D1)
  FormulaId b = f.add("B1", 0, 1, {Fixture::cell(0, 0)});
  FormulaId c = f.add("C1", 0, 2, {Fixture::cell(0, 0)});
  FormulaId d = f.add("D1", 0, 3, {Fixture::cell(0, 1), Fixture::cell(0, 2)});
  FormulaId e = f.add("E1", 0, 4, {Fixture::rect(0, 1, 0, 3)});
  for (bool incremental : {false, true}) {
    std::vector<DependencyGraph::Position> changed = {{0, 0, 0}};
    std::vector<FormulaId> seeds = f.graph.formulasOf(0);
    RecalcPlan plan = incremental ? f.graph.planRecalc({}, changed) : f.graph.planRecalc(seeds, {});
    ASSERT_EQ(plan.order.size(), 4u) << f.text(plan.order);
    EXPECT_TRUE(plan.cyclic.empty());
    EXPECT_LT(positionIn(plan.order, b), positionIn(plan.order, d));
    EXPECT_LT(positionIn(plan.order, c), positionIn(plan.order, d));
    EXPECT_LT(positionIn(plan.order, d), positionIn(plan.order, e));
  }
}

TEST(DependencyGraph, OnlyWhatReadsTheChangeIsAffected) {
  Fixture f;
  f.add("B1", 0, 1, {Fixture::cell(0, 0)});
  f.add("B2", 1, 1, {Fixture::cell(1, 0)});
  f.add("C1", 0, 2, {Fixture::rect(0, 1, 9, 1)});  // reads B1:B10
  f.add("Z9", 8, 25, {Fixture::rect(100, 0, 200, 0)});
  RecalcPlan plan = f.graph.planRecalc({}, std::vector<DependencyGraph::Position>{{0, 1, 0}});
  EXPECT_EQ(f.text(plan.order), "B2 C1");
}

TEST(DependencyGraph, CyclesAndTheirReadersAreReportedOthersOrdered) {
  Fixture f;
  f.add("A1", 0, 0, {Fixture::cell(0, 1)});  // =B1
  f.add("B1", 0, 1, {Fixture::cell(0, 0)});  // =A1
  f.add("C1", 0, 2, {Fixture::cell(0, 0)});  // reads the cycle
  f.add("D1", 0, 3, {Fixture::cell(5, 5)});  // independent
  f.add("E1", 0, 4, {Fixture::cell(0, 4)});  // reads itself
  RecalcPlan plan = f.graph.planRecalc(f.graph.formulasOf(0), {});
  EXPECT_EQ(f.text(plan.order), "D1");
  std::vector<FormulaId> cyclic = plan.cyclic;
  std::sort(cyclic.begin(), cyclic.end());
  EXPECT_EQ(f.text(cyclic), "A1 B1 C1 E1");
}

TEST(DependencyGraph, ReferencesIntoOtherSheetsReachTheirReaders) {
  Fixture f;
  // Sheet 1 C3 reads sheet 0 A1; sheet 0 B1 reads sheet 1 C3; sheet 0 A1 on sheet 1 is a different cell.
  FormulaId c3 = f.add("S1!C3", 2, 2, {Fixture::cell(0, 0, 0)}, 1);
  FormulaId b1 = f.add("B1", 0, 1, {Fixture::cell(2, 2, 1)});
  f.add("S1!D1", 0, 3, {Fixture::cell(0, 0, 1)}, 1);
  RecalcPlan plan = f.graph.planRecalc({}, std::vector<DependencyGraph::Position>{{0, 0, 0}});
  ASSERT_EQ(plan.order.size(), 2u);
  EXPECT_EQ(plan.order[0], c3);
  EXPECT_EQ(plan.order[1], b1);
  // A formula reading the same position on another sheet does not read itself.
  f.add("A1", 0, 0, {Fixture::cell(0, 0, 1)});
  EXPECT_TRUE(f.graph.planRecalc(f.graph.formulasOf(0), {}).cyclic.empty());
}

TEST(DependencyGraph, ReadersOfASpillAreaFollowTheSource) {
  Fixture f;
  FormulaId reader = f.add("D1", 0, 3, {Fixture::cell(2, 0)});  // reads A3, filled by A1's spill
  FormulaId source = f.add("A1", 0, 0, {Fixture::cell(0, 5)});
  f.graph.setSpill(source, {0, 0, 2, 0});
  RecalcPlan plan = f.graph.planRecalc(f.graph.formulasOf(0), {});
  EXPECT_EQ(f.text(plan.order), "A1 D1");
  plan = f.graph.planRecalc({}, std::vector<DependencyGraph::Position>{{0, 0, 5}});
  EXPECT_EQ(f.text(plan.order), "A1 D1");
  f.graph.clearSpill(source);
  plan = f.graph.planRecalc({}, std::vector<DependencyGraph::Position>{{0, 0, 5}});
  EXPECT_EQ(f.text(plan.order), "A1");
  (void)reader;
}

TEST(DependencyGraph, ReplacingAndRemovingEntriesKeepsTheReverseIndexCurrent) {
  Fixture f;
  f.add("B1", 0, 1, {Fixture::cell(0, 0)});
  std::vector<DependencyGraph::Position> a1 = {{0, 0, 0}};
  EXPECT_EQ(f.text(f.graph.planRecalc({}, a1).order), "B1");  // builds the reverse index
  f.add("B1", 0, 1, {Fixture::rect(5, 0, 500, 300)});
  EXPECT_EQ(f.text(f.graph.planRecalc({}, a1).order), "");
  std::vector<DependencyGraph::Position> far = {{0, 400, 299}};
  EXPECT_EQ(f.text(f.graph.planRecalc({}, far).order), "B1");
  f.graph.remove(0, packKey(0, 1));
  EXPECT_EQ(f.text(f.graph.planRecalc({}, far).order), "");
  EXPECT_EQ(f.graph.size(), 0u);
}

TEST(DependencyGraph, ReadersOfOnePositionStayExactThroughRemovalsAnywhereInTheirList) {
  Fixture f;
  const std::vector<DependencyGraph::Position> a1 = {{0, 0, 0}};
  auto readers = [&] {
    std::vector<std::string> out;
    for (FormulaId id : f.graph.planRecalc({}, a1).order) out.push_back(f.names[id]);
    std::sort(out.begin(), out.end());
    std::string text;
    for (const auto& n : out) text += (text.empty() ? "" : " ") + n;
    return text;
  };
  for (int c = 1; c <= 5; ++c) f.add(std::string(1, char('A' + c)) + "1", 0, c, {Fixture::cell(0, 0)});
  struct Step {
    const char* what;
    int col;          // the formula cell in row 1 that changes
    bool readsA1;     // set it to read A1 again (true) or remove it (false)
    const char* expected;
  };
  const Step steps[] = {
      {"remove from the middle", 3, false, "B1 C1 E1 F1"},
      {"remove the first", 1, false, "C1 E1 F1"},
      {"remove the last", 5, false, "C1 E1"},
      {"add after removals", 6, true, "C1 E1 G1"},
      {"re-add a removed one", 1, true, "B1 C1 E1 G1"},
      {"point one elsewhere", 2, false, "B1 E1 G1"},
  };
  EXPECT_EQ(readers(), "B1 C1 D1 E1 F1");
  for (const Step& step : steps) {
    const std::string name = std::string(1, char('A' + step.col)) + "1";
    if (step.readsA1) {
      f.add(name, 0, step.col, {Fixture::cell(0, 0)});
    } else if (step.col == 2) {
      f.add(name, 0, step.col, {Fixture::cell(9, 9)});
    } else {
      f.graph.remove(0, packKey(0, step.col));
    }
    EXPECT_EQ(readers(), step.expected) << step.what;
    // Planning again finds the same: marks left by the last plan hide nothing from the next.
    EXPECT_EQ(readers(), step.expected) << step.what;
  }
}

// Replacing many entries at once leaves the graph as replacing them one at a time does: the same
// readers at every position (read twice counts twice), the same precedents, the same formulas.
TEST(DependencyGraph, SettingManyEntriesAtOnceMatchesSettingThemOneByOne) {
  using P = std::vector<Precedent>;
  DependencyGraph many, oneByOne;
  auto setBoth = [&](uint32_t sheet, PackedKey key, const P& reads) {
    many.set(sheet, key, reads);
    oneByOne.set(sheet, key, reads);
  };
  // 300 formulas in column E reading A1:C3 and A{row}; 40 in F reading H1 twice; 20 in G reading a
  // rectangle too large for the grid's blocks; 10 on sheet 1 reading sheet 0.
  for (int r = 0; r < 300; ++r) setBoth(0, packKey(r, 4), {Fixture::rect(0, 0, 2, 2), Fixture::cell(r, 0)});
  for (int r = 0; r < 40; ++r) setBoth(0, packKey(r, 5), {Fixture::cell(0, 7), Fixture::cell(0, 7)});
  for (int r = 0; r < 20; ++r) setBoth(0, packKey(r, 6), {Fixture::rect(0, 0, 5000, 8)});
  for (int r = 0; r < 10; ++r) setBoth(1, packKey(r, 0), {Fixture::rect(0, 0, 3, 1, 0), Fixture::cell(r, 1, 1)});

  struct Batch {
    const char* what;
    uint32_t sheet;
    std::vector<std::pair<PackedKey, P>> entries;
  };
  auto column = [](int col, int rows, auto reads) {
    std::vector<std::pair<PackedKey, P>> out;
    for (int r = 0; r < rows; ++r) out.emplace_back(packKey(r, col), reads(r));
    return out;
  };
  std::vector<Batch> batches = {
      {"readers of one rectangle move to a larger one", 0,
       column(4, 300, [](int r) { return P{Fixture::rect(0, 0, 3, 2), Fixture::cell(r, 0)}; })},
      {"every other reader of a point read twice moves to a cell once", 0,
       column(5, 40, [](int r) { return r % 2 ? P{Fixture::cell(1, 7)} : P{Fixture::cell(0, 7), Fixture::cell(0, 7)}; })},
      {"readers of a very large rectangle move", 0,
       column(6, 20, [](int r) { return P{Fixture::rect(1, 0, 6000, 9 + r % 2)}; })},
      {"readers on another sheet drop a precedent", 1, column(0, 10, [](int) { return P{Fixture::rect(2, 0, 4, 1, 0)}; })},
      {"a new formula, a key given twice, rectangles turned into points", 0,
       {{packKey(0, 11), P{Fixture::rect(0, 0, 2, 2)}},
        {packKey(0, 4), P{Fixture::rect(0, 0, 9, 9)}},
        {packKey(1, 4), P{Fixture::cell(0, 0)}},
        {packKey(0, 4), P{Fixture::cell(2, 2), Fixture::rect(0, 0, 1, 1)}}}},
  };
  auto readers = [](const DependencyGraph& g, uint32_t sheet, int r, int c) {
    std::vector<FormulaId> ids;
    g.forEachReaderOf(sheet, r, c, [&](FormulaId id) { ids.push_back(id); });
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  for (const Batch& b : batches) {
    SCOPED_TRACE(b.what);
    std::vector<PackedKey> keys;
    std::vector<Precedent> reads;
    std::vector<uint32_t> counts;
    for (const auto& [key, p] : b.entries) {
      keys.push_back(key);
      reads.insert(reads.end(), p.begin(), p.end());
      counts.push_back(uint32_t(p.size()));
      oneByOne.set(b.sheet, key, p);
    }
    many.setMany(b.sheet, keys, reads, counts);
    ASSERT_EQ(many.size(), oneByOne.size());
    for (uint32_t sheet : {0u, 1u}) {
      for (int r : {0, 1, 2, 3, 4, 9, 299, 5500}) {
        for (int c = 0; c < 12; ++c) {
          EXPECT_EQ(readers(many, sheet, r, c), readers(oneByOne, sheet, r, c)) << sheet << ":" << r << "," << c;
        }
      }
    }
    for (const auto& [key, p] : b.entries) {
      const FormulaId id = many.find(b.sheet, key);
      ASSERT_EQ(id, oneByOne.find(b.sheet, key));
      EXPECT_TRUE(std::ranges::equal(many.precedents(id), oneByOne.precedents(id)));
    }
  }
  // Emptied of their readers, positions and rectangles are found empty again.
  for (uint32_t sheet : {0u, 1u}) {
    std::vector<PackedKey> all;
    for (FormulaId id : many.formulasOf(sheet)) all.push_back(many.keyOf(id));
    many.setMany(sheet, all, {}, std::vector<uint32_t>(all.size(), 0));
  }
  for (int r : {0, 2, 5500}) {
    for (int c = 0; c < 12; ++c) EXPECT_TRUE(readers(many, 0, r, c).empty()) << r << "," << c;
  }
}

TEST(DependencyGraph, LongChainsNeedNoRecursion) {
  Fixture f;
  const int n = 200000;
  for (int r = 1; r < n; ++r) f.graph.set(0, packKey(r, 0), std::vector<Precedent>{Fixture::cell(r - 1, 0)});
  RecalcPlan plan = f.graph.planRecalc({}, std::vector<DependencyGraph::Position>{{0, 0, 0}});
  ASSERT_EQ(plan.order.size(), size_t(n - 1));
  for (int r = 1; r < n; ++r) ASSERT_EQ(keyRow(f.graph.keyOf(plan.order[r - 1])), uint32_t(r));
}

TEST(DependencyGraph, HugeRectanglesCostWhatTheyHold) {
  Fixture f;
  // A reader of a whole-sheet rectangle, and one formula inside it.
  FormulaId all = f.add("ALL", 0, 20000, {Fixture::rect(0, 0, 1048575, 16383)});
  FormulaId inside = f.add("X", 500000, 9000, {Fixture::cell(7, 7)});
  RecalcPlan plan = f.graph.planRecalc({}, std::vector<DependencyGraph::Position>{{0, 7, 7}});
  ASSERT_EQ(plan.order.size(), 2u);
  EXPECT_EQ(plan.order[0], inside);
  EXPECT_EQ(plan.order[1], all);
}

// Runs change what the graph costs, never what it answers: random edits go to a graph that forms runs
// and to one that keeps an entry per formula, and after each the two must agree on every formula's
// precedents, the readers of every position and rectangle, and the plans for changes and sheets.
TEST(DependencyGraph, RunsAnswerAsEntriesOfTheirOwnDo) {
  using P = std::vector<Precedent>;
  constexpr int kRows = 40, kCols = 6;
  // A precedent written relative to the formula's row: each edge moves with it or stays.
  struct Pattern {
    uint32_t sheet;
    int32_t r1, c1, r2, c2;
    bool topMoves, bottomMoves;
  };
  auto place = [](const std::vector<Pattern>& pattern, int32_t row) {
    P out;
    for (const Pattern& p : pattern) {
      const int32_t r1 = p.r1 + (p.topMoves ? row : 0), r2 = p.r2 + (p.bottomMoves ? row : 0);
      out.push_back({p.sheet, GridRect::spanning(r1, p.c1, r2, p.c2)});
    }
    return out;
  };
  for (uint32_t seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
    DependencyGraph runs, plain;
    plain.formRuns(false);
    std::vector<std::vector<Pattern>> pool;
    auto pattern = [&] {
      if (!pool.empty() && pick(100) < 60) return pool[std::size_t(pick(int(pool.size())))];
      std::vector<Pattern> made;
      const int n = pick(4);  // no precedents at all now and then
      for (int i = 0; i < n; ++i) {
        Pattern p{uint32_t(pick(5) == 0), pick(9) - 6, pick(kCols), pick(9) - 6, pick(kCols), pick(4) != 0,
                  pick(4) != 0};
        if (pick(3) == 0) {  // a single cell
          p.r2 = p.r1;
          p.c2 = p.c1;
          p.bottomMoves = p.topMoves;
        }
        made.push_back(p);
      }
      pool.push_back(made);
      return made;
    };
    std::string what;
    for (int step = 0; step < 60; ++step) {
      const uint32_t sheet = pick(6) == 0 ? 1 : 0;
      const int32_t col = pick(kCols), r0 = pick(kRows - 2), r1 = std::min(kRows - 1, r0 + pick(20));
      const int action = pick(10);
      if (action <= 3) {
        // A column of one pattern, top down (or, now and then, bottom up).
        const std::vector<Pattern> pat = pattern();
        const bool up = pick(5) == 0;
        what = "column " + std::to_string(col) + " rows " + std::to_string(r0) + ".." + std::to_string(r1);
        for (int32_t i = 0; i <= r1 - r0; ++i) {
          const int32_t r = up ? r1 - i : r0 + i;
          runs.set(sheet, packKey(r, col), place(pat, r));
          plain.set(sheet, packKey(r, col), place(pat, r));
        }
      } else if (action == 4) {
        what = "one cell " + std::to_string(r0) + "," + std::to_string(col);
        const P reads = place(pattern(), r0);
        runs.set(sheet, packKey(r0, col), reads);
        plain.set(sheet, packKey(r0, col), reads);
      } else if (action <= 6) {
        what = "remove " + std::to_string(r0) + ".." + std::to_string(r1) + "," + std::to_string(col);
        for (int32_t r = r0; r <= r1; r += 1 + pick(3)) {
          runs.remove(sheet, packKey(r, col));
          plain.remove(sheet, packKey(r, col));
        }
      } else if (action == 7) {
        // Many at once: some read what they read (a name did not move), some move.
        what = "many in column " + std::to_string(col);
        std::vector<PackedKey> keys;
        P reads;
        std::vector<uint32_t> counts;
        const std::vector<Pattern> pat = pattern();
        for (int32_t r = r0; r <= r1; ++r) {
          const FormulaId id = runs.find(sheet, packKey(r, col));
          const P now = pick(2) == 0 && id != kNoFormula ? runs.precedents(id) : place(pat, r);
          keys.push_back(packKey(r, col));
          reads.insert(reads.end(), now.begin(), now.end());
          counts.push_back(uint32_t(now.size()));
        }
        runs.setMany(sheet, keys, reads, counts);
        plain.setMany(sheet, keys, reads, counts);
      } else if (action == 8) {
        what = "spill";
        const FormulaId id = runs.find(sheet, packKey(r0, col));
        if (id == kNoFormula) continue;
        const GridRect area{r0, col, r0 + 2, col + 1};
        runs.setSpill(id, area);
        plain.setSpill(plain.find(sheet, packKey(r0, col)), area);
      } else {
        what = "empty sheet " + std::to_string(sheet);
        runs.removeSheet(sheet);
        plain.removeSheet(sheet);
      }
      SCOPED_TRACE("step " + std::to_string(step) + ": " + what);
      ASSERT_EQ(runs.size(), plain.size());
      for (uint32_t s : {0u, 1u}) {
        ASSERT_EQ(runs.formulasOf(s), plain.formulasOf(s));
        for (FormulaId id : runs.formulasOf(s)) ASSERT_EQ(runs.precedents(id), plain.precedents(id)) << id;
        auto readers = [](const DependencyGraph& g, uint32_t on, const GridRect& rect) {
          std::vector<FormulaId> ids;
          g.forEachReaderOf(on, rect, [&](FormulaId id) { ids.push_back(id); });
          std::sort(ids.begin(), ids.end());
          ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
          return ids;
        };
        for (int32_t r = 0; r < kRows + 25; ++r) {
          for (int32_t c = 0; c < kCols; ++c) {
            std::vector<FormulaId> a, b;
            runs.forEachReaderOf(s, r, c, [&](FormulaId id) { a.push_back(id); });
            plain.forEachReaderOf(s, r, c, [&](FormulaId id) { b.push_back(id); });
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            ASSERT_EQ(a, b) << "readers of " << s << ":" << r << "," << c;
          }
          const GridRect band{r, 1, r + 3, 2};
          ASSERT_EQ(readers(runs, s, band), readers(plain, s, band)) << "readers of rows from " << r;
        }
        const RecalcPlan a = runs.planSheet(s), b = plain.planSheet(s);
        ASSERT_EQ(a.order, b.order);
        ASSERT_EQ(a.cyclic, b.cyclic);
      }
      const std::vector<DependencyGraph::Position> changed = {{0, r0, col}, {0, r1, 0}, {1, r0, 1}};
      const RecalcPlan a = runs.planRecalc({}, changed), b = plain.planRecalc({}, changed);
      ASSERT_EQ(a.order, b.order);
      ASSERT_EQ(a.cyclic, b.cyclic);
    }
  }
}

// Plans of random graphs made mostly of chains (down a column, broken in the middle, joined, forked,
// closed into cycles, reading themselves, read through spills), checked against the graph's edges worked
// out by brute force: a plan holds exactly the formulas the change reaches, each once; every reader comes
// after the formulas it reads; and the cyclic ones are exactly those on a cycle or reading one.
TEST(DependencyGraph, PlansOrderEveryReaderAfterWhatItReadsAndSetCyclesApart) {
  constexpr int kRows = 24, kCols = 4;
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
    DependencyGraph g;
    g.formRuns(seed % 2 == 1);
    // What each formula reads and spills, kept beside the graph.
    std::map<PackedKey, std::vector<GridRect>> reads;
    std::map<PackedKey, GridRect> spills;
    auto put = [&](int r, int c, std::vector<GridRect> rects) {
      std::vector<Precedent> precs;
      for (const GridRect& rect : rects) precs.push_back({0, rect});
      g.set(0, packKey(r, c), precs);
      reads[packKey(r, c)] = std::move(rects);
    };
    // Chains down each column from a random first row.
    for (int c = 0; c < kCols; ++c) {
      for (int r = 1 + pick(4); r < kRows; ++r) put(r, c, {GridRect::cell(r - 1, c)});
    }
    const int changes = 1 + pick(6);
    for (int i = 0; i < changes; ++i) {
      const int r = pick(kRows), c = pick(kCols);
      switch (pick(6)) {
        case 0:  // broken in the middle
          g.remove(0, packKey(r, c));
          reads.erase(packKey(r, c));
          spills.erase(packKey(r, c));
          break;
        case 1:  // joins two chains
          put(r, c, {GridRect::cell(std::max(r - 1, 0), c), GridRect::cell(pick(kRows), (c + 1) % kCols)});
          break;
        case 2:  // reads a range of its column above it (a fork of every formula there)
          put(r, c, {{std::max(r - 1 - pick(4), 0), c, std::max(r - 1, 0), c}});
          break;
        case 3:  // closes a cycle through the chain, or reads itself
          put(r, c, {GridRect::cell(r + pick(6), c)});
          break;
        case 4: {  // spills over cells of another column read by its chain
          const int to = (c + 1) % kCols;
          put(r, c, {GridRect::cell(std::max(r - 1, 0), c)});
          const GridRect area{r, to, std::min(r + pick(3), kRows - 1), to};
          g.setSpill(g.find(0, packKey(r, c)), area);
          spills[packKey(r, c)] = area;
          break;
        }
        default:  // reads a plain cell outside every chain
          put(r, c, {GridRect::cell(r, kCols + 1)});
          break;
      }
    }
    // Brute force: formula a -> formula b when b reads a's cell or a cell of a's spill.
    std::vector<PackedKey> keys;
    for (const auto& [key, rects] : reads) keys.push_back(key);
    const std::size_t n = keys.size();
    std::vector<std::vector<bool>> edge(n, std::vector<bool>(n, false));
    for (std::size_t a = 0; a < n; ++a) {
      const int32_t ar = int32_t(keyRow(keys[a])), ac = int32_t(keyCol(keys[a]));
      for (std::size_t b = 0; b < n; ++b) {
        for (const GridRect& rect : reads[keys[b]]) {
          if (rect.contains(ar, ac) || (spills.contains(keys[a]) && spills[keys[a]].intersects(rect)))
            edge[a][b] = true;
        }
      }
    }
    std::vector<std::vector<bool>> reach = edge;  // reach[a][b]: a path of one edge or more
    for (std::size_t k = 0; k < n; ++k) {
      for (std::size_t a = 0; a < n; ++a) {
        if (!reach[a][k]) continue;
        for (std::size_t b = 0; b < n; ++b) {
          if (reach[k][b]) reach[a][b] = true;
        }
      }
    }
    auto indexOf = [&](FormulaId id) {
      return std::size_t(std::lower_bound(keys.begin(), keys.end(), g.keyOf(id)) - keys.begin());
    };
    auto check = [&](const RecalcPlan& plan, std::vector<bool> affected, const std::string& what) {
      SCOPED_TRACE(what);
      // Everything an affected formula reaches is affected.
      for (std::size_t a = 0; a < n; ++a) {
        for (std::size_t b = 0; b < n && affected[a]; ++b) affected[b] = affected[b] || reach[a][b];
      }
      std::vector<int> position(n, -1);
      std::vector<bool> cyclic(n, false);
      for (std::size_t i = 0; i < plan.order.size(); ++i) {
        const std::size_t a = indexOf(plan.order[i]);
        ASSERT_EQ(position[a], -1) << "planned twice";
        position[a] = int(i);
      }
      for (FormulaId id : plan.cyclic) {
        const std::size_t a = indexOf(id);
        ASSERT_TRUE(position[a] == -1 && !cyclic[a]) << "planned twice";
        cyclic[a] = true;
      }
      for (std::size_t b = 0; b < n; ++b) {
        ASSERT_EQ(affected[b], position[b] >= 0 || cyclic[b])
            << "at " << keyRow(keys[b]) << "," << keyCol(keys[b]);
        if (!affected[b]) continue;
        bool onCycle = false;
        for (std::size_t a = 0; a < n; ++a)
          onCycle = onCycle || (affected[a] && reach[a][a] && (a == b || reach[a][b]));
        EXPECT_EQ(cyclic[b], onCycle) << "at " << keyRow(keys[b]) << "," << keyCol(keys[b]);
        for (std::size_t a = 0; a < n; ++a) {
          if (edge[a][b] && position[a] >= 0 && position[b] >= 0) {
            EXPECT_LT(position[a], position[b]) << keyRow(keys[a]) << "," << keyCol(keys[a]) << " before "
                                                << keyRow(keys[b]) << "," << keyCol(keys[b]);
          }
        }
      }
    };
    check(g.planSheet(0), std::vector<bool>(n, true), "the sheet");
    for (int i = 0; i < 4; ++i) {
      const int32_t r = pick(kRows), c = pick(kCols);
      std::vector<bool> affected(n, false);
      for (std::size_t b = 0; b < n; ++b) {
        for (const GridRect& rect : reads[keys[b]]) affected[b] = affected[b] || rect.contains(r, c);
        if (spills.contains(keys[b]) && spills[keys[b]].contains(r, c)) affected[b] = true;
      }
      const std::vector<DependencyGraph::Position> changed{{0, r, c}};
      check(g.planRecalc({}, changed), affected,
            "a change at " + std::to_string(r) + "," + std::to_string(c));
    }
  }
}

// A column filled with one formula is one run, whatever its length: reading a position inside the
// area it reads reaches exactly the formulas whose rows reach it.
TEST(DependencyGraph, AFilledColumnIsOneRun) {
  DependencyGraph g;
  const int n = 100000;
  // C{r} = A{r} * 2 + $B$1 + SUM(D1:D{r})
  for (int r = 0; r < n; ++r) {
    g.set(0, packKey(r, 2),
          std::vector<Precedent>{{0, GridRect::cell(r, 0)}, {0, GridRect::cell(0, 1)}, {0, {0, 3, r, 3}}});
  }
  EXPECT_EQ(g.runCount(), 1u);
  auto readers = [&](int r, int c) {
    std::vector<int> rows;
    g.forEachReaderOf(0, r, c, [&](FormulaId id) { rows.push_back(int(keyRow(g.keyOf(id)))); });
    std::sort(rows.begin(), rows.end());
    return rows;
  };
  EXPECT_EQ(readers(500, 0), std::vector<int>{500});
  EXPECT_EQ(readers(0, 1).size(), size_t(n));
  EXPECT_EQ(readers(n - 2, 3), (std::vector<int>{n - 2, n - 1}));
  EXPECT_TRUE(readers(500, 2).empty());
  // A formula in the middle reading something else splits the run around it.
  g.set(0, packKey(500, 2), std::vector<Precedent>{{0, GridRect::cell(7, 7)}});
  EXPECT_EQ(g.runCount(), 2u);
  EXPECT_TRUE(readers(500, 0).empty());
  EXPECT_EQ(readers(501, 0), std::vector<int>{501});
  EXPECT_EQ(readers(7, 7), std::vector<int>{500});
  EXPECT_EQ(readers(n - 2, 3), (std::vector<int>{n - 2, n - 1}));
}

}  // namespace
}  // namespace vg
