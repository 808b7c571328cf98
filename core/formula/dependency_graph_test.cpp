#include "core/formula/dependency_graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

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

}  // namespace
}  // namespace vg
