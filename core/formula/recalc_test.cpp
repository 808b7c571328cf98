#include "core/formula/recalc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/formula/formula_test_support.h"
#include "core/formula/limits.h"
#include "core/formula/parser.h"

namespace vg {
namespace {

PackedKey at(std::string_view a1) {
  auto c = parseCellToken(a1);
  EXPECT_TRUE(c) << a1;
  return packKey(uint32_t(c->row), uint32_t(c->col));
}

// A workbook of sheets with helpers that read like a spreadsheet: put("A1", 5), put("B1", "=A1*2").
struct Book {
  EngineHooks hooks;
  RecalcEngine engine{hooks};
  std::vector<Sheet> sheets;
  std::map<std::string, int> evaluations;  // formula text -> times evaluated

  explicit Book(std::vector<std::string> names = {"Sheet 1"}) {
    for (std::size_t i = 0; i < names.size(); ++i)
      sheets.push_back(createSheet("sheet_" + std::to_string(i), names[i]));
    engine.setEvaluator([this](const FormulaNode& root, const CellReader& reader, const EngineHooks& h) {
      ++evaluations[describeNode(root)];
      return evaluateParsed(root, reader, h);
    });
  }
  Sheet& sheet(int i = 0) { return sheets[i]; }

  void put(std::string_view ref, CellValue value, int s = 0) {
    typeIntoCell(sheet(s).cells[at(ref)], std::move(value));
  }
  void clear(std::string_view ref, int s = 0) { sheet(s).cells.erase(at(ref)); }
  // Sets and recalculates incrementally, as typing into a cell does.
  void type(std::string_view ref, CellValue value, int s = 0) {
    put(ref, std::move(value), s);
    std::vector<PackedKey> changed{at(ref)};
    engine.recalculateCells(sheet(s), changed, sheets);
  }
  void full(int s = 0) { engine.recalculateSheet(sheet(s), sheets); }

  // What the cell shows: computed value for formula and spilled cells, else the stored value; "-" for a
  // missing record.
  std::string show(std::string_view ref, int s = 0) {
    const Cell* cell = sheet(s).cells.find(at(ref));
    if (!cell) return "-";
    const CellValue& v = cell->shownValue();
    if (v.isEmpty()) return "";
    if (v.isNumber()) {
      std::string t = std::to_string(v.number());
      t.erase(t.find_last_not_of('0') + 1);
      if (t.back() == '.') t.pop_back();
      return t;
    }
    if (v.isBool()) return v.boolean() ? "TRUE" : "FALSE";
    return v.text();
  }
  std::string spilledFrom(std::string_view ref, int s = 0) {
    const Cell* cell = sheet(s).cells.find(at(ref));
    if (!cell || !cell->spilledFrom()) return "";
    return std::to_string(keyRow(*cell->spilledFrom())) + "," + std::to_string(keyCol(*cell->spilledFrom()));
  }
  int totalEvaluations() const {
    int n = 0;
    for (const auto& [k, v] : evaluations) n += v;
    return n;
  }
};

TEST(Recalc, ValueChangeReachesDependentsIncrementally) {
  Book b;
  b.put("A1", 1);
  b.put("B1", "=A1*2");
  b.put("C1", "=B1+A1");
  b.full();
  EXPECT_EQ(b.show("B1"), "2");
  EXPECT_EQ(b.show("C1"), "3");
  b.type("A1", 5);
  EXPECT_EQ(b.show("B1"), "10");
  EXPECT_EQ(b.show("C1"), "15");
}

TEST(Recalc, DiamondIsEvaluatedOnceAfterBothBranches) {
  Book b;
  b.put("A1", 1);
  b.put("D1", "=B1+C1");  // entered before its precedents
  b.put("B1", "=A1*10");
  b.put("C1", "=A1*100");
  b.full();
  EXPECT_EQ(b.show("D1"), "110");
  b.evaluations.clear();
  b.type("A1", 2);
  EXPECT_EQ(b.show("D1"), "220");
  EXPECT_EQ(b.totalEvaluations(), 3);
  EXPECT_EQ(b.evaluations["(cell(0,1) + cell(0,2))"], 1);
}

TEST(Recalc, OnlyTheChainBelowAChangeIsRecomputed) {
  Book b;
  b.put("A1", 1);
  for (int r = 2; r <= 200; ++r) b.put("A" + std::to_string(r), "=A" + std::to_string(r - 1) + "+1");
  for (int r = 1; r <= 50; ++r) b.put("C" + std::to_string(r), "=B" + std::to_string(r) + "*2");
  b.full();
  EXPECT_EQ(b.show("A200"), "200");
  b.evaluations.clear();
  b.type("A1", 11);
  EXPECT_EQ(b.show("A200"), "210");
  EXPECT_EQ(b.totalEvaluations(), 199);
}

// The engine remembers where each formula's record stands in the cell map. Records erased and written
// again (they move to the end), compactions and growth renumber them between passes: after every step,
// each cell shows what a fresh engine's full recalculation of the same records shows.
TEST(Recalc, IncrementalPassesAfterRecordsMovedMatchAFreshFullPass) {
  constexpr int kRows = 120;
  auto row = [](int r) { return std::to_string(r); };
  auto sequence = [](int n) { return "=SEQUENCE(" + std::to_string(n) + ")"; };
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
    Book b;
    // Values in A, a run reading them in B, a running total down C, spills in E (never meeting) read by F.
    for (int r = 1; r <= kRows; ++r) {
      b.put("A" + row(r), r);
      b.put("B" + row(r), "=A" + row(r) + "*2");
      b.put("C" + row(r), r == 1 ? "=B1" : "=C" + row(r - 1) + "+B" + row(r));
      b.put("F" + row(r), "=E" + row(r) + "+1");
      if (r % 10 == 1) b.put("E" + row(r), sequence(1 + r % 5));
    }
    b.full();
    for (int step = 0; step < 40; ++step) {
      const int r = 1 + pick(kRows);
      std::vector<PackedKey> changed;
      auto change = [&](const std::string& ref, std::optional<CellValue> v) {
        if (v) {
          b.put(ref, *v);
        } else {
          b.clear(ref);
        }
        changed.push_back(at(ref));
      };
      std::string what;
      switch (pick(5)) {
        case 0:
          what = "A" + row(r) + " typed";
          change("A" + row(r), pick(3) == 0 ? CellValue("text") : CellValue(double(pick(100))));
          break;
        case 1:
          what = "B" + row(r) + ".. erased and written again";
          for (int k = r; k <= kRows; k += 1 + pick(2)) {
            change("B" + row(k), std::nullopt);
            b.put("B" + row(k), pick(4) == 0 ? "=A" + row(k) + "+1" : "=A" + row(k) + "*2");
          }
          break;
        case 2:
          what = "A, B" + row(r) + ".. erased";
          for (int k = r; k <= std::min(kRows, r + pick(40)); ++k) {
            change("A" + row(k), std::nullopt);
            if (pick(2) == 0) change("B" + row(k), std::nullopt);
          }
          break;
        case 3:
          what = "a spill resized at E" + row(r - (r - 1) % 10);
          change("E" + row(r - (r - 1) % 10), CellValue(sequence(1 + pick(9))));
          break;
        default:
          what = "full";
          b.full();
          break;
      }
      if (!changed.empty()) b.engine.recalculateCells(b.sheet(), changed, b.sheets);
      Book fresh;
      fresh.sheets[0] = b.sheets[0];
      fresh.full();
      ASSERT_EQ(fresh.sheet().cells.size(), b.sheet().cells.size()) << "seed " << seed << " step " << step;
      for (const auto& entry : b.sheet().cells) {
        const Cell* expected = fresh.sheet().cells.find(entry.key);
        ASSERT_TRUE(expected) << "seed " << seed << " step " << step;
        EXPECT_EQ(entry.value.shownValue(), expected->shownValue())
            << "seed " << seed << " step " << step << " (" << what << ") at " << keyRow(entry.key) << ","
            << keyCol(entry.key);
        EXPECT_EQ(entry.value.spilledFrom(), expected->spilledFrom());
      }
    }
  }
}

// Chains edited at random: at the head, in the middle (broken by a value, a blank, a text or an error,
// mended again), turned into a spill that the next link reads, forked and joined by other columns, and
// closed into a cycle for one step (the changed cell shows the cycle, nothing else moves) before the
// link comes back. After every step each cell shows what a fresh engine's full pass shows.
TEST(Recalc, ChainEditsMatchAFreshFullPass) {
  constexpr int kRows = 60;
  auto row = [](int r) { return std::to_string(r); };
  auto link = [&](int r) { return "=A" + row(r - 1) + "+1"; };
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
    Book b;
    b.put("A1", 1);
    for (int r = 2; r <= kRows; ++r) b.put("A" + row(r), link(r));
    // Forks off the chain, a join of two links, and a sum over a stretch of it.
    for (int r = 1; r <= kRows; r += 3) b.put("D" + row(r), "=A" + row(r) + "*2");
    b.put("E1", "=A10+A" + row(kRows));
    b.put("E2", "=SUM(A5:A25)");
    b.full();
    auto compare = [&](int step, const std::string& what) {
      Book fresh;
      fresh.sheets[0] = b.sheets[0];
      fresh.full();
      for (const auto& entry : b.sheet().cells) {
        const Cell* expected = fresh.sheet().cells.find(entry.key);
        ASSERT_TRUE(expected);
        ASSERT_EQ(entry.value.shownValue(), expected->shownValue())
            << "seed " << seed << " step " << step << " (" << what << ") at " << keyRow(entry.key) << ","
            << keyCol(entry.key);
      }
    };
    for (int step = 0; step < 30; ++step) {
      const int r = 1 + pick(kRows);
      const std::string at = "A" + row(r);
      std::string what = at;
      switch (pick(6)) {
        case 0:
          what += " a number";
          b.type(at, double(pick(100)));
          break;
        case 1:
          what += " a text";
          b.type(at, "x");
          break;
        case 2:
          what += " blank";
          b.clear(at);
          b.engine.recalculateCells(b.sheet(), std::vector<PackedKey>{vg::at(at)}, b.sheets);
          break;
        case 3:
          what += " an error";
          b.type(at, "=1/0");
          break;
        case 4:
          what += " a spill";
          b.type(at, "=SEQUENCE(1, 2, " + std::to_string(pick(9)) + ")");
          break;
        default: {
          what += " a cycle, then mended";
          if (r == 1) break;
          const int to = std::min(kRows, r + 1 + pick(5));
          // A cycle when every link from here down to `to` stands.
          bool closes = true;
          for (int q = r + 1; q <= to; ++q) {
            const Cell* cell = b.sheet().cells.find(vg::at("A" + row(q)));
            closes = closes && cell && cell->formula() == link(q).substr(1);
          }
          const std::string before = b.show("A" + row(kRows));
          b.type(at, "=A" + row(to) + "+1");
          if (closes) {
            EXPECT_EQ(b.show(at), "#CIRCULAR!") << "seed " << seed << " step " << step;
            EXPECT_EQ(b.show("A" + row(kRows)), before) << "seed " << seed << " step " << step;
          }
          b.type(at, link(r));
          break;
        }
      }
      compare(step, what);
      if (r > 1 && pick(2) == 0) {
        b.type(at, link(r));
        compare(step, at + " mended");
      }
    }
  }
}

TEST(Recalc, CyclesIncremental) {
  Book b;
  b.type("A1", "=A1");
  EXPECT_EQ(b.show("A1"), "#CIRCULAR!");

  Book c;
  c.put("C1", 7);
  c.type("A1", "=B1");
  EXPECT_EQ(c.show("A1"), "");
  c.type("B1", "=A1");
  EXPECT_EQ(c.show("B1"), "#CIRCULAR!");
  EXPECT_EQ(c.show("A1"), "");  // keeps its value
  // Removing the cycle.
  c.type("B1", 3);
  c.full();
  EXPECT_EQ(c.show("A1"), "3");

  // A value cell whose dependents form a cycle: changing it marks nothing and evaluates nothing.
  Book d;
  d.put("E1", 1);
  d.put("F1", "=G1+E1");
  d.put("G1", "=F1");
  d.put("H1", "=E1*2");
  d.full();
  d.evaluations.clear();
  d.type("E1", 2);
  EXPECT_EQ(d.totalEvaluations(), 0);
  EXPECT_EQ(d.show("H1"), "2");
  EXPECT_EQ(d.show("F1"), "#CIRCULAR!");
}

TEST(Recalc, FullRecalculationMarksOnlyTheCycleAndWhatDependsOnIt) {
  Book b;
  b.put("A1", "=B1");
  b.put("B1", "=A1");
  b.put("C1", "=A1+1");  // depends on the cycle
  b.put("D1", "=2*3");   // independent
  b.put("E1", "=D1+1");  // reads only the independent cell
  b.put("F1", "=SUM(");  // does not parse
  b.full();
  EXPECT_EQ(b.show("A1"), "#CIRCULAR!");
  EXPECT_EQ(b.show("B1"), "#CIRCULAR!");
  EXPECT_EQ(b.show("C1"), "#CIRCULAR!");
  EXPECT_EQ(b.show("D1"), "6");
  EXPECT_EQ(b.show("E1"), "7");
  EXPECT_EQ(b.show("F1"), "#ERROR!");
}

TEST(Recalc, FormulasThatDoNotParseShowError) {
  Book b;
  b.put("A1", "=1E5");
  b.full();
  EXPECT_EQ(b.show("A1"), "#ERROR!");
  b.type("B1", "=SUM (A1)");
  EXPECT_EQ(b.show("B1"), "#ERROR!");
  b.type("B1", "=1+1");
  EXPECT_EQ(b.show("B1"), "2");
}

TEST(Recalc, PastTheNestingLimitTheFormulaIsError) {
  Book b;
  const int depth = kMaxNestingDepth + 10;
  b.type("A1", "=" + std::string(depth, '(') + "1" + std::string(depth, ')'));
  EXPECT_EQ(b.show("A1"), "#ERROR!");
}

TEST(Recalc, HyperlinkTakesTheLiteralFirstArgument) {
  Book b;
  b.type("A1", "=HYPERLINK(\"x.html\", \"site\")");
  EXPECT_EQ(b.sheet().cells.find(at("A1"))->hyperlink(), std::optional<std::string>("x.html"));
}

TEST(Recalc, ReferencesAcrossSheetsAreTrackedAndMatchRegardlessOfCase) {
  Book b({"Data", "Report"});
  b.put("A1", 4, 0);
  b.put("B1", "=data!A1*2", 1);
  b.put("B2", "=SUM('DATA'!A1:A3)+B1", 1);
  b.put("B3", "=Missing!A1", 1);
  b.put("A1", 100, 1);  // same position on the report sheet: not read by B1
  b.full(0);
  b.full(1);
  EXPECT_EQ(b.show("B1", 1), "8");
  EXPECT_EQ(b.show("B2", 1), "12");
  EXPECT_EQ(b.show("B3", 1), "#REF!");
  // A change on Data reaches Report in the same incremental recalculation.
  b.type("A2", 10, 0);
  EXPECT_EQ(b.show("B2", 1), "22");
  b.type("A1", 5, 0);
  EXPECT_EQ(b.show("B1", 1), "10");
  EXPECT_EQ(b.show("B2", 1), "25");
  // The same position on the formula's own sheet is a different cell: no cycle.
  b.type("A1", "=Data!A1", 0);
  EXPECT_EQ(b.show("A1", 0), "#CIRCULAR!");
  b.type("C1", "=Report!C1+1", 0);
  EXPECT_EQ(b.show("C1", 0), "1");
}

TEST(Recalc, RecalculatingTheWholeWorkbookOrdersAcrossSheets) {
  Book b({"First", "Second"});
  b.put("A1", "=Second!A1*2", 0);  // reads a formula of a later sheet
  b.put("A1", "=B1+1", 1);
  b.put("B1", 20, 1);
  b.put("C1", "=A1+First!A1", 1);
  b.put("D1", "=(", 1);
  b.evaluations.clear();
  b.engine.recalculateAll(b.sheets);
  EXPECT_EQ(b.show("A1", 0), "42");
  EXPECT_EQ(b.show("C1", 1), "63");
  EXPECT_EQ(b.show("D1", 1), "#ERROR!");
  EXPECT_EQ(b.totalEvaluations(), 3);
}

TEST(Recalc, WithoutTheListOfSheetsQualifiedReferencesReadTheSheetItself) {
  Book b({"Data"});
  b.put("A1", 3);
  b.put("B1", "=Other!A1");
  b.engine.recalculateSheet(b.sheet());
  EXPECT_EQ(b.show("B1"), "3");
}

// A sheet's graph dropped after its records moved is checked against the sheet's formulas on the next
// pass: whatever it keeps must read exactly what a graph built afresh reads, which the edits after the
// full recalculation show (an incremental pass reaches only what the graph says reads the edited cell).
TEST(Recalc, ADroppedGraphReadsWhatAFreshOneReads) {
  struct Case {
    const char* what;
    std::function<void(Book&)> before;  // sets up, recalculates fully, then changes records or names
    std::vector<std::pair<std::string, CellValue>> typed;  // typed afterwards, on sheet 0 or "Other!"
    std::vector<std::pair<std::string, std::string>> shown;
  };
  std::string area = "A1:A2";
  const std::vector<Case> cases = {
      {"rows swapped, each text staying at its position",
       [](Book& b) {
         for (int r = 1; r <= 4; ++r) {
           b.put("A" + std::to_string(r), r * 10);
           b.put("B" + std::to_string(r), "=A" + std::to_string(r) + "*2");
         }
         b.full();
         b.put("A1", 40);
         b.put("A4", 10);
       },
       {{"A4", 7}},
       {{"B1", "80"}, {"B4", "14"}, {"B2", "40"}}},
      {"a formula moved to another position",
       [](Book& b) {
         b.put("A1", 1);
         b.put("A2", 2);
         b.put("B1", "=A1+1");
         b.put("C1", "=B1*10");
         b.full();
         b.clear("B1");
         b.put("B2", "=A2+1");
         b.put("C1", "=B2*10");
       },
       {{"A2", 5}},
       {{"B1", "-"}, {"B2", "6"}, {"C1", "60"}}},
      {"a text that stopped parsing",
       [](Book& b) {
         b.put("A1", 1);
         b.put("B1", "=A1+1");
         b.put("B2", "=A1+2");
         b.full();
         b.put("B1", "=A1+");
       },
       {{"A1", 3}},
       {{"B1", "#ERROR!"}, {"B2", "5"}}},
      {"a name that moved under an unchanged text",
       [&area](Book& b) {
         b.put("A1", 1);
         b.put("A3", 5);
         b.put("B1", "=SUM(Block)");
         b.full();
         area = "A3:A4";
       },
       {{"A3", 6}},
       {{"B1", "6"}}},
      {"entries first made without the list of sheets",
       [](Book& b) {
         b.put("A1", 3);
         b.put("A1", 4, 1);
         b.put("B1", "=Other!A1");
         b.engine.recalculateSheet(b.sheet());
       },
       {{"Other!A1", 9}},
       {{"B1", "9"}}},
  };
  for (const Case& c : cases) {
    area = "A1:A2";
    Book b({"Data", "Other"});
    b.hooks.setNamedRangeResolver([&area](std::string_view name) -> std::optional<NamedRangeEntry> {
      if (name != "BLOCK" && name != "Block") return std::nullopt;
      const auto first = parseCellToken(area.substr(0, area.find(':')));
      const auto last = parseCellToken(area.substr(area.find(':') + 1));
      return NamedRangeEntry{{first->row, first->col}, {last->row, last->col}, std::nullopt, std::nullopt};
    });
    c.before(b);
    b.engine.invalidateDependencyGraph(b.sheet().id);
    b.full();
    for (const auto& [ref, value] : c.typed) {
      if (ref.rfind("Other!", 0) == 0) {
        b.put(ref.substr(6), value, 1);
        std::vector<PackedKey> changed{at(ref.substr(6))};
        b.engine.recalculateCells(b.sheet(1), changed, b.sheets);
      } else {
        b.type(ref, value);
      }
    }
    for (const auto& [ref, shown] : c.shown) EXPECT_EQ(b.show(ref), shown) << c.what << ": " << ref;
  }
}

TEST(Recalc, ARangeCostsWhatItHolds) {
  Book b;
  b.put("A1", 2);
  b.put("C7", 3);
  b.put("D1", "=SUM(A1:A1048576)");
  b.put("E1", "=SUM(A2:XFD1048576)");
  b.full();
  EXPECT_EQ(b.show("D1"), "2");
  EXPECT_EQ(b.show("E1"), "3");
  b.type("A5", 4);
  EXPECT_EQ(b.show("D1"), "6");
  EXPECT_EQ(b.show("E1"), "7");
  // A whole-sheet range that holds its own formula is a cycle.
  b.type("F1", "=SUM(A1:XFD1048576)");
  EXPECT_EQ(b.show("F1"), "#CIRCULAR!");
}

TEST(Spills, FillBlockAndReturn) {
  Book b;
  b.type("A1", "=SEQUENCE(3, 2)");
  EXPECT_EQ(b.show("A1"), "1");
  EXPECT_EQ(b.show("B1"), "2");
  EXPECT_EQ(b.show("A3"), "5");
  EXPECT_EQ(b.show("B3"), "6");
  EXPECT_EQ(b.spilledFrom("B3"), "0,0");
  EXPECT_EQ(b.spilledFrom("A1"), "");

  Book c;
  c.put("B2", "x");
  c.type("A1", "=SEQUENCE(3, 2)");
  EXPECT_EQ(c.show("A1"), "#SPILL!");
  for (const char* ref : {"B1", "A2", "A3", "B3"}) EXPECT_EQ(c.show(ref), "-") << ref;
  // Clearing the blocker brings the spill back, also incrementally.
  c.clear("B2");
  std::vector<PackedKey> changed{at("B2")};
  c.engine.recalculateCells(c.sheet(), changed, c.sheets);
  EXPECT_EQ(c.show("A1"), "1");
  EXPECT_EQ(c.show("B2"), "4");
  // Typing into the spill area blocks it again.
  c.type("B3", "y");
  EXPECT_EQ(c.show("A1"), "#SPILL!");
  EXPECT_EQ(c.show("B2"), "-");
}

TEST(Spills, ArraysPastTheBoundAreNumErrorsAndSpillNothing) {
  Book b;
  b.type("A1", "=SEQUENCE(5000, 1001)");
  EXPECT_EQ(b.show("A1"), "#NUM!");
  EXPECT_EQ(b.show("A2"), "-");
  EXPECT_EQ(b.sheet().cells.size(), 1u);
}

TEST(Spills, ShrinkingStoppingAndDeletingClearTheCellsNoLongerFilled) {
  Book b;
  b.type("A1", "=SEQUENCE(3)");
  EXPECT_EQ(b.show("A3"), "3");
  b.type("A1", "=SEQUENCE(1)");
  EXPECT_EQ(b.show("A1"), "1");
  EXPECT_EQ(b.show("A2"), "-");
  EXPECT_EQ(b.show("A3"), "-");
  b.type("A1", "=SEQUENCE(2)");
  EXPECT_EQ(b.show("A2"), "2");
  b.type("A1", "=5");  // no longer spills
  EXPECT_EQ(b.show("A2"), "-");
  b.type("A1", "=SEQUENCE(2)");
  b.type("A1", "=SEQUENCE(2");  // no longer parses
  EXPECT_EQ(b.show("A1"), "#ERROR!");
  EXPECT_EQ(b.show("A2"), "-");
  b.type("A1", "=SEQUENCE(2)");
  b.put("A1", "=SEQUENCE(");
  b.full();
  EXPECT_EQ(b.show("A1"), "#ERROR!");
  EXPECT_EQ(b.show("A2"), "-");
  b.type("A1", "=SEQUENCE(2)");
  b.clear("A1");
  std::vector<PackedKey> changed{at("A1")};
  b.engine.recalculateCells(b.sheet(), changed, b.sheets);
  EXPECT_EQ(b.show("A2"), "-");
  // After a full recalculation too: a mark whose source lost its formula goes.
  b.type("C1", "=SEQUENCE(2)");
  b.put("C1", 9);
  b.full();
  EXPECT_EQ(b.show("C2"), "-");
}

TEST(Spills, StyledCellsKeepTheirStyleAndOverlapsAreTakenOver) {
  Book b;
  b.sheet().cells[at("A2")].setStyleIndex(3);
  b.type("A1", "=SEQUENCE(3)");
  EXPECT_EQ(b.show("A2"), "2");
  b.type("A1", "=SEQUENCE(1)");
  ASSERT_NE(b.sheet().cells.find(at("A2")), nullptr);
  EXPECT_EQ(b.sheet().cells.find(at("A2"))->styleIndex(), 3);
  EXPECT_EQ(b.show("A2"), "");

  Book c;
  c.type("A1", "=SEQUENCE(1, 3)");
  c.type("B1", "5");  // a plain value typed over the spill blocks it
  EXPECT_EQ(c.show("A1"), "#SPILL!");
  // Two sources whose spills overlap: the one evaluated later takes the shared cell over.
  Book d;
  d.put("A2", "=SEQUENCE(1, 3)");  // A2:C2
  d.put("B1", "=SEQUENCE(3)");     // B1:B3
  d.full();
  EXPECT_EQ(d.show("B2"), "2");
  EXPECT_EQ(d.spilledFrom("B2"), "0,1");
  EXPECT_EQ(d.show("C2"), "3");
}

TEST(Spills, ReadersSeeSpilledValuesAndTheSpillReference) {
  Book b;
  b.put("C1", "=SUM(A1#)");
  b.put("C2", "=A3*10");
  b.put("C3", "=SUM(D1#)");
  b.put("A1", "=SEQUENCE(3)");
  b.full();
  EXPECT_EQ(b.show("C1"), "6");
  EXPECT_EQ(b.show("C2"), "30");
  EXPECT_EQ(b.show("C3"), "#REF!");
  b.type("A1", "=SEQUENCE(4)");
  EXPECT_EQ(b.show("C1"), "10");
  b.type("A1", "=SEQUENCE(2)");
  EXPECT_EQ(b.show("C1"), "3");
  EXPECT_EQ(b.show("C2"), "0");
}

// Rank formulas keep one sorted copy of their range per pass: it must hold the values formulas inside the
// range computed earlier in the same pass, and spilled values, and be made afresh when they change.
TEST(Recalc, RanksAgainstOneRangeSeeItsValuesOfThePass) {
  Book b;
  b.put("A1", 10.0);
  b.put("A2", "=A1*3");
  b.put("A3", 20.0);
  b.put("A4", "=SEQUENCE(2, 1, 5, 10)");  // 5 and 15 into A4:A5
  for (int r = 1; r <= 5; ++r) {
    b.put("B" + std::to_string(r), "=RANK.EQ(A" + std::to_string(r) + ", $A$1:$A$5)");
    b.put("C" + std::to_string(r), "=RANK.AVG(A" + std::to_string(r) + ", $A$1:$A$5, 1)");
  }
  auto ranks = [&](char col) {
    std::string out;
    for (int r = 1; r <= 5; ++r) out += b.show(std::string(1, col) + std::to_string(r)) + " ";
    return out;
  };
  b.full();
  EXPECT_EQ(ranks('B'), "4 1 2 5 3 ");
  EXPECT_EQ(ranks('C'), "2 5 4 1 3 ");
  b.type("A3", 40.0);
  EXPECT_EQ(ranks('B'), "4 2 1 5 3 ");
  b.type("A4", "=SEQUENCE(2, 1, 50, 10)");
  EXPECT_EQ(ranks('B'), "5 4 3 2 1 ");
  b.type("A1", 50.0);  // A2 becomes 150, and A1 ties with A4
  EXPECT_EQ(ranks('B'), "3 1 5 3 2 ");
  EXPECT_EQ(ranks('C'), "2.5 5 1 2.5 4 ");
}

}  // namespace
}  // namespace vg
namespace vg {
namespace {

// What a range holds on a sheet of ones and spilled numbers, worked out from the cell map: the sum of its
// numbers, and SERIESSUM(2, 0, 1, range), which reads the range's positions in row-major order, a blank
// as 0, so that its value has bit i set when position i holds a number. A read that missed a cell, met one
// twice or out of order gives another value.
struct Held {
  std::string sum;
  std::string series;
};
Held heldIn(const Sheet& sheet, std::string_view range) {
  const std::size_t colon = range.find(':');
  const PackedKey from = at(range.substr(0, colon)), to = at(range.substr(colon + 1));
  const uint64_t width = keyCol(to) - keyCol(from) + 1;
  double sum = 0;
  uint64_t bits = 0;
  for (const auto& e : sheet.cells) {
    const uint32_t r = keyRow(e.key), c = keyCol(e.key);
    const CellValue& v = e.value.shownValue();
    if (!v.isNumber() || r < keyRow(from) || r > keyRow(to) || c < keyCol(from) || c > keyCol(to)) continue;
    sum += v.number();
    const uint64_t position = (r - keyRow(from)) * width + (c - keyCol(from));
    if (position < 64) bits |= uint64_t(1) << position;
  }
  return {std::to_string(int64_t(sum)), std::to_string(bits)};
}

TEST(Recalc, RangeReadsMeetEveryCellInRowMajorOrder) {
  Book b({"Data", "Calc"});
  // Entered in a scrambled order, so that the order of entry is not the order of a range.
  std::vector<std::string> refs;
  for (int r = 1; r <= 30; ++r) {
    if (r % 3) refs.push_back("A" + std::to_string(r));
  }
  for (char c = 'A'; c <= 'Z'; ++c) refs.push_back(std::string(1, c) + "50");
  for (const char* ref :
       {"C3", "E3", "D4", "C6", "E7", "D9", "C10", "D10", "E10", "E12", "B51", "H51", "Q51"})
    refs.push_back(ref);
  std::mt19937 rng(3);
  std::shuffle(refs.begin(), refs.end(), rng);
  for (const std::string& ref : refs) b.put(ref, 1.0, 0);
  b.put("G1", "=SEQUENCE(30)", 0);  // G1:G30

  // Formulas on the second sheet over rectangles of the first: one column, one row, a few columns, many
  // columns (positions counted), and areas far larger than what they hold, one of them with spilled cells
  // (sums).
  const char* ordered[] = {"A1:A30", "A50:Z50", "C3:E12", "A50:Q51"};
  const char* summed[] = {"H1:XFD1048576", "A1:F1048576", "G1:G1048576", "A1:XFD1048576"};
  for (std::size_t i = 0; i < std::size(ordered); ++i)
    b.put("A" + std::to_string(i + 1), "=SERIESSUM(2, 0, 1, Data!" + std::string(ordered[i]) + ")", 1);
  for (std::size_t i = 0; i < std::size(summed); ++i)
    b.put("B" + std::to_string(i + 1), "=SUM(Data!" + std::string(summed[i]) + ")", 1);
  auto check = [&](const std::string& state) {
    for (std::size_t i = 0; i < std::size(ordered); ++i) {
      EXPECT_EQ(b.show("A" + std::to_string(i + 1), 1), heldIn(b.sheet(0), ordered[i]).series)
          << state << ": " << ordered[i];
    }
    for (std::size_t i = 0; i < std::size(summed); ++i) {
      EXPECT_EQ(b.show("B" + std::to_string(i + 1), 1), heldIn(b.sheet(0), summed[i]).sum)
          << state << ": " << summed[i];
    }
  };
  b.engine.recalculateAll(b.sheets);
  check("first pass");
  EXPECT_EQ(b.show("B3", 1), "466");  // 1 to 30, and G50

  // Cells erased, stored again and added between passes; a shorter spill.
  for (const char* ref : {"A4", "D9", "M50", "Q51"}) b.clear(ref, 0);
  b.put("A4", 1.0, 0);
  b.put("A3", 1.0, 0);
  b.put("F11", 1.0, 0);
  b.put("G1", "=SEQUENCE(10)", 0);
  b.engine.recalculateAll(b.sheets);
  check("after edits");
  EXPECT_EQ(b.show("B3", 1), "56");

  // Enough erased to make the sheet's map compact itself.
  for (int r = 100; r < 400; ++r) b.put("K" + std::to_string(r), 1.0, 0);
  b.engine.recalculateAll(b.sheets);
  check("with a column more");
  for (int r = 100; r < 400; ++r) b.clear("K" + std::to_string(r), 0);
  b.clear("A50", 0);
  b.engine.recalculateAll(b.sheets);
  check("after compaction");
}

}  // namespace
}  // namespace vg

namespace vg {
namespace {

// Exact lookups index a range once it is searched twice in a pass; the index must never outlive the
// values it was built from, neither into the next pass nor past a cell computed in the same one.
TEST(Recalc, LookupIndexesFollowTheirRanges) {
  Book b;
  b.put("A1", "k1");
  b.put("A2", "=\"k\"&F1");  // computed in the pass that uses it
  b.put("A3", "k3");
  b.put("A4", "k4");
  b.put("F1", 2);
  for (int r = 1; r <= 4; ++r) b.put("B" + std::to_string(r), 10 * r);
  b.put("C1", "=VLOOKUP(\"k2\", A1:B4, 2, FALSE)");
  b.put("C2", "=MATCH(\"k3\", A1:A4, 0)");
  b.put("C3", "=MATCH(\"k4\", A1:A4, 0)");
  b.put("C4", "=MATCH(E1, A1:A4, 0)");
  b.put("E1", "k4");
  b.full();
  EXPECT_EQ(b.show("C1"), "20");
  EXPECT_EQ(b.show("C2"), "3");
  EXPECT_EQ(b.show("C3"), "4");
  EXPECT_EQ(b.show("C4"), "4");
  // The store changes a cell of the table; a later pass that only reruns C4 must read the new value.
  b.put("A1", "k4");
  b.type("E1", "k4");
  EXPECT_EQ(b.show("C4"), "1");
  b.type("F1", 9);
  b.type("E1", "k9");
  EXPECT_EQ(b.show("C4"), "2");
  EXPECT_EQ(b.show("C1"), "#N/A");
}

}  // namespace
}  // namespace vg
