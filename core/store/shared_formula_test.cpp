// Formulas of one shape share a parsed tree placed at each cell, formulas down a column that read alike
// share one graph entry (a run), and a sheet whose records moved (sort, undo, inserted rows) keeps the
// graph entries that still match its formulas. None of it may change a single result: random workbooks go
// through the same actions in a store that does all three and in one that parses each text on its own,
// keeps a graph entry per formula and whose graphs are dropped whole before each such move (so they are
// built again from scratch), and every record of every sheet (formula text, value, computed value, spill
// mark) must match after each action.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/model/addressing.h"
#include "core/store/store_test_fixture.h"
#include "core/store/workbook_store.h"
#include "core/support/clock.h"

namespace vg {
namespace {

constexpr int32_t kRows = 36;
constexpr int32_t kCols = 8;

std::string describe(const WorkbookStore& store) {
  std::string out;
  for (const Sheet& sheet : store.state().sheets) out += "[" + sheet.name + "]\n" + testing::describeRecords(sheet);
  return out;
}

// A reference written relative to the formula's cell: offsets, or a fixed row / column where "$" stands.
struct Ref {
  int32_t dr = 0, dc = 0;
  bool absRow = false, absCol = false;
  int32_t fixedRow = 0, fixedCol = 0;

  // Empty when the reference would leave the sheet's first row or column at (row, col).
  std::string at(int32_t row, int32_t col) const {
    const int32_t r = absRow ? fixedRow : row + dr;
    const int32_t c = absCol ? fixedCol : col + dc;
    if (r < -1 || c < 0) return {};  // row number 0 (r == -1) is allowed: it reads no cell
    return (absCol ? "$" : "") + columnToLetters(c) + (absRow ? "$" : "") + std::to_string(r + 1);
  }
};

// A formula written relative to its cell: a template whose holes are references.
struct Shape {
  std::string pattern;  // "%0", "%1" ... stand for refs[0], refs[1] ...
  std::vector<Ref> refs;

  std::string at(int32_t row, int32_t col) const {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      if (pattern[i] == '%' && i + 1 < pattern.size()) {
        std::string ref = refs[std::size_t(pattern[++i] - '0')].at(row, col);
        if (ref.empty()) return {};
        out += ref;
      } else {
        out += pattern[i];
      }
    }
    return "=" + out;
  }
};

class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}
  int pick(int n) { return int(rng_() % uint32_t(n)); }
  bool chance(int percent) { return pick(100) < percent; }

  Ref ref() {
    Ref r;
    r.dr = pick(7) - 4;  // mostly above the cell
    r.dc = pick(4) - 2;
    r.absRow = chance(25);
    r.absCol = chance(25);
    // Often near the top-left corner, where a fixed row or column has the same number as an offset.
    r.fixedRow = chance(50) ? pick(4) : pick(kRows);
    r.fixedCol = chance(50) ? pick(3) : pick(kCols);
    return r;
  }

  // Often one of the shapes used before, or one that differs from it only by "$" marks (with the fixed
  // number equal to the offset it replaces, so that only the marks tell the two apart).
  Shape shape() {
    if (!pool_.empty() && chance(40)) return pool_[std::size_t(pick(int(pool_.size())))];
    if (!pool_.empty() && chance(40)) {
      Shape s = pool_[std::size_t(pick(int(pool_.size())))];
      Ref& r = s.refs[std::size_t(pick(3))];
      if (chance(50)) {
        r.absRow = !r.absRow;
        r.fixedRow = std::max(r.dr, 0);
      } else {
        r.absCol = !r.absCol;
        r.fixedCol = std::max(r.dc, 0);
      }
      pool_.push_back(s);
      return s;
    }
    pool_.push_back(freshShape());
    return pool_.back();
  }

  Shape freshShape() {
    static const char* const kPatterns[] = {
        "%0*2+%1",
        "%0+%1*%2-1",
        "SUM(%0:%1)",
        "AVERAGE(%0:%1)+COUNT(%1:%2)",
        "MAX(%0:%1,%2)",
        "IF(%0>3,%1,\"small\")",
        "ROW(%0)*100+COLUMN(%1)",
        "ROWS(%0:%1)+COLUMNS(%0:%1)",
        "OFFSET(%0,1,0)",
        "INDEX(%0:%1,1,1)",
        "%0:%1*2",
        "SEQUENCE(2,1,%0)",
        "TRANSPOSE(%0:%1)",
        "SUM(%0#)",
        "VLOOKUP(%0,$A$1:$B$36,2,FALSE)",
        "SUMIF(%0:%1,\">2\")",
        "COUNTIF(%0:%1,%2)",
        "LET(x,%0,x*3+%1)",
        "LAMBDA(v,v+%0)(%1)",
        "Data!%0+%1",
        "SUM('My Data'!%0:%1)",
        "%0&\"-\"&%1",
        "ISBLANK(%0)",
        "INDIRECT(\"A\"&ROW(%0))",
        "FORMULATEXT(%0)",
        "SUM($A$1:%0)",
        "%0",
        "42*2",
        "SUM(Data!%0:%1)*%2",
        "IFERROR(1/%0,\"none\")",
        "SUM(Block)*%0",
        "COUNT(Block)+%0",
    };
    Shape s;
    s.pattern = kPatterns[pick(int(std::size(kPatterns)))];
    for (int i = 0; i < 3; ++i) s.refs.push_back(ref());
    return s;
  }

  std::string value() {
    switch (pick(8)) {
      case 0:
        return "";
      case 1:
        return "text";
      case 2:
        return "2.5";
      default:
        return std::to_string(pick(20) - 5);
    }
  }

 private:
  std::mt19937 rng_;
  std::vector<Shape> pool_;
};

struct Pair {
  FakeClock clock{1'700'000'000'000};
  WorkbookStore shared{clock}, plain{clock};

  Pair() { plain.recalcEngine().setFormulaSharing(false); }

  void both(const std::function<void(WorkbookStore&)>& action) {
    action(shared);
    action(plain);
  }
  // An action that moves records: the plain store meets it with no graph at all.
  void bothMoving(const std::function<void(WorkbookStore&)>& action) {
    action(shared);
    plain.recalcEngine().invalidateDependencyGraph();
    action(plain);
  }
};

void writeColumnRun(WorkbookStore& store, const Shape& shape, int32_t col, int32_t r0, int32_t r1,
                    bool bulk) {
  std::vector<std::string> texts;
  std::vector<WorkbookStore::TypedCell> entries;
  for (int32_t r = r0; r <= r1; ++r) texts.push_back(shape.at(r, col));
  for (int32_t r = r0; r <= r1; ++r) {
    const std::string& t = texts[std::size_t(r - r0)];
    if (bulk) {
      entries.push_back({r, col, t});
    } else {
      store.setCellValue(r, col, t);
    }
  }
  if (bulk) store.setCellValues(entries);
}

TEST(SharedFormulas, RandomWorkbooksGiveTheSameResultsAsParsingEachText) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    Generator gen(seed);
    Pair p;
    // Two more sheets for qualified references; the first stays active.
    p.both([](WorkbookStore& s) {
      const std::string first = s.state().sheets[0].id;
      s.addSheet();
      s.renameSheet(s.state().sheets[1].id, "Data");
      s.addSheet();
      s.renameSheet(s.state().sheets[2].id, "My Data");
      s.setActiveSheet(first);
      // A name that inserted and deleted rows move while the texts reading it stay.
      s.defineNamedRange("Block", CellRange{{4, 0}, {12, 1}});
    });
    auto fillSheet = [&](std::size_t index) {
      std::vector<std::string> texts;
      for (int32_t r = 0; r < kRows; ++r)
        for (int32_t c = 0; c < kCols; ++c)
          texts.push_back(gen.chance(70) ? std::to_string(gen.pick(30)) : "");
      p.both([&](WorkbookStore& s) {
        const std::string back = s.state().activeSheet()->id;
        s.setActiveSheet(s.state().sheets[index].id);
        std::vector<WorkbookStore::TypedCell> entries;
        for (int32_t r = 0; r < kRows; ++r)
          for (int32_t c = 0; c < kCols; ++c) entries.push_back({r, c, texts[std::size_t(r * kCols + c)]});
        s.setCellValues(entries);
        s.setActiveSheet(back);
      });
    };
    fillSheet(1);
    fillSheet(2);
    // Inputs in A and B of the active sheet.
    for (int32_t r = 0; r < kRows; ++r) {
      const std::string a = gen.value(), b = gen.value();
      p.both([&](WorkbookStore& s) {
        s.setCellValue(r, 0, a);
        s.setCellValue(r, 1, b);
      });
    }

    for (int step = 0; step < 40; ++step) {
      std::string what;
      const int action = gen.pick(14);
      const int32_t col = 2 + gen.pick(kCols - 2);
      const int32_t r0 = gen.pick(kRows - 4);
      const int32_t r1 = std::min(kRows - 1, r0 + 2 + gen.pick(14));
      if (action <= 3) {
        // A run of one shape down a column, typed or written at once.
        const Shape shape = gen.shape();
        const bool bulk = action <= 1;
        what = "run " + shape.pattern + " in " + columnToLetters(col) + std::to_string(r0 + 1) + ":" +
               std::to_string(r1 + 1) + (bulk ? " at once" : " typed");
        p.both([&](WorkbookStore& s) { writeColumnRun(s, shape, col, r0, r1, bulk); });
      } else if (action == 4) {
        // Fill down from the run's first cell: the fill moves the text.
        const Shape shape = gen.shape();
        const std::string top = shape.at(r0, col);
        what = "fill " + top + " down " + columnToLetters(col) + std::to_string(r0 + 1) + ":" +
               std::to_string(r1 + 1);
        p.both([&](WorkbookStore& s) {
          s.setCellValue(r0, col, top);
          s.setSelection({{r0, col}, {CellRange{{r0, col}, {r1, col}}}});
          s.fillDown();
        });
      } else if (action == 5) {
        // One cell of a run edited to another formula or a value.
        const std::string t = gen.chance(60) ? gen.shape().at(r0, col) : gen.value();
        what = "edit " + columnToLetters(col) + std::to_string(r0 + 1) + " to " + t;
        p.both([&](WorkbookStore& s) { s.setCellValue(r0, col, t); });
      } else if (action == 6) {
        const std::string t = gen.value();
        const int32_t c = gen.pick(2);
        what = "input " + columnToLetters(c) + std::to_string(r0 + 1) + " = " + t;
        p.both([&](WorkbookStore& s) { s.setCellValue(r0, c, t); });
      } else if (action == 7) {
        const int32_t count = 1 + gen.pick(3);
        const bool insert = gen.chance(50);
        what = std::string(insert ? "insert " : "delete ") + std::to_string(count) + " rows at " +
               std::to_string(r0 + 1);
        p.bothMoving([&](WorkbookStore& s) { insert ? s.insertRows(r0, count) : s.deleteRows(r0, count); });
      } else if (action == 8) {
        const bool insert = gen.chance(50);
        what = std::string(insert ? "insert" : "delete") + " column " + columnToLetters(col);
        p.bothMoving([&](WorkbookStore& s) { insert ? s.insertCols(col, 1) : s.deleteCols(col, 1); });
      } else if (action == 9) {
        const int steps = 1 + gen.pick(3);
        what = "undo " + std::to_string(steps);
        p.bothMoving([&](WorkbookStore& s) {
          for (int i = 0; i < steps; ++i) s.undo();
        });
      } else if (action == 10) {
        what = "redo";
        p.bothMoving([](WorkbookStore& s) { s.redo(); });
      } else if (action == 11) {
        const int32_t c = gen.pick(kCols);
        const bool ascending = gen.chance(50);
        what = "sort by " + columnToLetters(c);
        p.bothMoving([&](WorkbookStore& s) { s.sortColumn(c, ascending); });
      } else if (action == 12) {
        // Copy a block holding runs and paste it elsewhere: the paste moves every text.
        const int32_t to = gen.pick(kRows - 4), toCol = 2 + gen.pick(kCols - 2);
        what = "copy " + columnToLetters(col) + std::to_string(r0 + 1) + " to " + columnToLetters(toCol) +
               std::to_string(to + 1);
        p.both([&](WorkbookStore& s) {
          s.setSelection({{r0, col}, {CellRange{{r0, col}, {r1, col}}}});
          s.copy();
          s.setSelection({{to, toCol}, {CellRange{{to, toCol}, {to, toCol}}}});
          s.paste();
        });
      } else {
        // A value on another sheet that qualified references read.
        const std::size_t sheet = 1 + std::size_t(gen.pick(2));
        const std::string t = gen.value();
        what = "other sheet " + std::to_string(sheet) + " " + std::to_string(r0 + 1) + " = " + t;
        p.both([&](WorkbookStore& s) {
          const std::string back = s.state().activeSheet()->id;
          s.setActiveSheet(s.state().sheets[sheet].id);
          s.setCellValue(r0, col % kCols, t);
          s.setActiveSheet(back);
        });
      }
      const std::string shared = describe(p.shared);
      ASSERT_EQ(shared, describe(p.plain)) << "seed " << seed << " step " << step << ": " << what;
    }
    // Everything recalculated from scratch agrees as well.
    p.both([](WorkbookStore& s) { s.recalcAll(); });
    ASSERT_EQ(describe(p.shared), describe(p.plain)) << "seed " << seed << " after a full recalculation";
  }
}

}  // namespace
}  // namespace vg
