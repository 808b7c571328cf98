// Writing many typed cells with one recalculation must leave the workbook exactly as writing them one by
// one does: the same records, formulas, computed values, spills, undo history and macro record.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/model/addressing.h"
#include "core/store/store_test_fixture.h"
#include "core/store/workbook_store.h"
#include "core/support/clock.h"
#include "core/support/json.h"

namespace vg {
namespace {

using Typed = std::vector<std::tuple<int32_t, int32_t, std::string>>;

struct Pair {
  FakeClock clock{1'700'000'000'000};
  WorkbookStore one{clock}, bulk{clock};
  std::vector<std::string> recordedOne, recordedBulk;

  Pair() {
    one.setMacroRecorder([this](std::string_view a, const Json& p) { recordedOne.push_back(std::string(a) + stringify(p)); });
    bulk.setMacroRecorder([this](std::string_view a, const Json& p) { recordedBulk.push_back(std::string(a) + stringify(p)); });
  }
  void write(const Typed& cells) {
    std::vector<WorkbookStore::TypedCell> entries;
    for (const auto& [r, c, text] : cells) {
      one.setCellValue(r, c, text);
      entries.push_back({r, c, text});
    }
    bulk.setCellValues(entries);
  }
};

std::string describe(const WorkbookStore& store) { return testing::describeRecords(*store.state().activeSheet()); }

// `history`: also the same undo history. Not when the list writes into the area a formula of the same list
// spills into: one by one that cell already holds the spill when it is written (so a blank there is an
// edit to undo); in one list the spill comes after.
void expectSame(Pair& p, const std::string& when, bool history = true) {
  EXPECT_EQ(describe(p.one), describe(p.bulk)) << when;
  if (history) EXPECT_EQ(p.one.undoManager().undoCount(), p.bulk.undoManager().undoCount()) << when;
  EXPECT_EQ(p.recordedOne, p.recordedBulk) << when;
}

// Random entries over a 12 x 6 area: numbers, texts, blanks (deleting), formulas reading cells above
// them (single cells, ranges, SUM, arithmetic), spills, formulas that do not parse.
Typed randomEntries(std::mt19937& rng, int count, bool spills) {
  auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
  auto above = [&](int row) {
    const int r = pick(std::max(row, 1));
    return std::string(1, char('A' + pick(6))) + std::to_string(r + 1);
  };
  Typed out;
  for (int i = 0; i < count; ++i) {
    const int row = pick(12), col = pick(6);
    std::string text;
    switch (pick(9)) {
      case 0: text = std::to_string(pick(100)); break;
      case 1: text = "x" + std::to_string(pick(5)); break;
      case 2: text = ""; break;
      case 3: text = "=" + above(row) + "*2+1"; break;
      case 4: text = "=SUM(" + above(row) + ":" + above(row) + ")"; break;
      case 5:
        if (!spills) {
          text = "=-" + above(row);
          break;
        }
        text = "=SEQUENCE(" + std::to_string(1 + pick(3)) + "," + std::to_string(1 + pick(2)) + ")"; break;
      case 6: text = "=" + above(row) + "+" + above(row); break;
      case 7: text = "=(1+"; break;
      default: text = "=1/0"; break;
    }
    if (row == 0 && text.starts_with("=") && text.find('(') != 1 && text != "=1/0") text = "7";
    out.emplace_back(row, col, std::move(text));
  }
  return out;
}

TEST(BulkWrite, ManyTypedCellsEndAsWritingThemOneByOne) {
  std::mt19937 rng(53);
  for (int round = 0; round < 60; ++round) {
    Pair p;
    const bool spills = round % 2;
    for (int batch = 0; batch < 3; ++batch) {
      p.write(randomEntries(rng, 1 + int(rng() % 30), spills));
      expectSame(p, "round " + std::to_string(round) + " batch " + std::to_string(batch), !spills);
    }
    if (spills) continue;
    for (int i = 0; i < 5; ++i) {
      p.one.undo();
      p.bulk.undo();
    }
    expectSame(p, "after undo, round " + std::to_string(round));
    if (HasFailure()) return;
  }
}

TEST(BulkWrite, EdgeCases) {
  struct Case {
    const char* what;
    Typed cells;
    const char* expected;  // describe() of the bulk store
  };
  const Case cases[] = {
      {"a cell written twice keeps the last text", {{0, 0, "1"}, {0, 0, "2"}, {0, 1, "=A1*10"}},
       "A1 v=2\nB1 v= f=A1*10 =20\n"},
      {"a formula written before what it reads", {{0, 1, "=A1+1"}, {0, 0, "4"}}, "A1 v=4\nB1 v= f=A1+1 =5\n"},
      {"a cycle closed inside the list marks its cells",
       {{0, 0, "=B1"}, {0, 1, "=A1"}},
       "A1 v= f=B1 ='#CIRCULAR!\nB1 v= f=A1 ='#CIRCULAR!\n"},
      {"blank text into nothing writes nothing", {{3, 3, ""}}, ""},
      {"a negative row is skipped", {{-1, 0, "5"}, {0, 0, "6"}}, "A1 v=6\n"},
  };
  for (const Case& c : cases) {
    FakeClock clock{1'700'000'000'000};
    WorkbookStore store(clock);
    std::vector<WorkbookStore::TypedCell> entries;
    for (const auto& [r, col, text] : c.cells) entries.push_back({r, col, text});
    store.setCellValues(entries);
    EXPECT_EQ(describe(store), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace vg
