#include "core/formula/recalc.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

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
    Cell& cell = sheet(s).cells[at(ref)];
    if (const std::string* text = value.ifText(); text && !text->empty() && (*text)[0] == '=') {
      cell.value = CellValue();
      cell.setFormula(text->substr(1));
    } else {
      cell.setFormula(std::nullopt);
      cell.setComputedValue(std::nullopt);
      cell.value = std::move(value);
    }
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

}  // namespace
}  // namespace vg
