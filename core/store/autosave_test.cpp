#include "core/store/autosave.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/model/workbook_file.h"
#include "core/store/store_test_fixture.h"
#include "core/support/local_storage.h"
#include "core/support/manual_scheduler.h"
#include "core/support/memory_text_files.h"

namespace vg {
namespace {

using testing::at;

Cell formulaCell(std::string formula) {
  Cell c;
  c.setFormula(std::move(formula));
  return c;
}

class AutosaveTest : public testing::StoreFixture {
 protected:
  AutosaveTest() { clock.set(1'700'000'000'000); }

  int writes(std::string_view key) { return files.writes[std::string(key)]; }
  // The sheet names and the active sheet's name of a stored workbook text.
  static std::pair<std::vector<std::string>, std::string> outline(const std::string& text) {
    WorkbookParseResult parsed = parseWorkbook(text);
    EXPECT_TRUE(parsed.contents) << parsed.error;
    std::vector<std::string> names;
    for (const Sheet& s : parsed.contents->sheets) names.push_back(s.name);
    return {names, names.at(size_t(parsed.contents->activeSheetIndex))};
  }

  ManualScheduler scheduler{clock};
  MemoryTextFiles files;
  LocalStorage storage{files, scheduler};
};

TEST_F(AutosaveTest, EachCopyIsWrittenOnceAfterTheLastOfAStreamOfEdits) {
  WorkbookAutosave autosave(store, storage, scheduler, clock);
  autosave.setRecoveryFileNameProvider([] { return std::string("Budget.vgw"); });
  autosave.watch();
  const double start = clock.nowMs();
  for (int i = 0; i < 10; ++i) {
    type("A1", std::to_string(i));
    scheduler.advance(500);
  }
  const double lastEdit = start + 9 * 500;
  // 500 ms after the last edit: nothing yet.
  EXPECT_EQ(writes(kAutosaveKey) + writes(kRecoveryKey), 0);
  scheduler.advance(1499);
  EXPECT_EQ(writes(kAutosaveKey), 0);
  scheduler.advance(1);
  EXPECT_EQ(writes(kAutosaveKey), 1);
  EXPECT_EQ(clock.nowMs(), lastEdit + kAutosaveDelayMs);
  scheduler.advance(499);
  EXPECT_EQ(writes(kRecoveryKey), 0);
  scheduler.advance(1);
  EXPECT_EQ(writes(kRecoveryKey), 1);
  scheduler.advance(60'000);
  EXPECT_EQ(writes(kAutosaveKey), 1);
  EXPECT_EQ(writes(kRecoveryKey), 1);

  WorkbookParseResult saved = parseWorkbook(files.texts.at(std::string(kAutosaveKey)));
  ASSERT_TRUE(saved.contents);
  EXPECT_EQ(saved.contents->sheets[0].cells.find(at("A1"))->value, CellValue(9.0));
  const Json draft = *parseJson(files.texts.at(std::string(kRecoveryKey))).value;
  EXPECT_EQ(draft["fileName"], "Budget.vgw");
  EXPECT_EQ(draft["timestamp"], lastEdit + kRecoveryDelayMs);
  EXPECT_EQ(draft["json"], files.texts.at(std::string(kAutosaveKey)));
}

TEST_F(AutosaveTest, FlushWritesAWaitingCopyAtOnceAndSaysWhenItIsWritten) {
  WorkbookAutosave autosave(store, storage, scheduler, clock);
  autosave.watch();
  int flushed = 0;
  autosave.flushPending([&] { ++flushed; });
  scheduler.advance(0);
  EXPECT_EQ(flushed, 1);  // nothing was waiting
  EXPECT_EQ(writes(kAutosaveKey), 0);

  type("A1", "last edit");
  autosave.flushPending([&] {
    ++flushed;
    EXPECT_EQ(writes(kAutosaveKey), 1);  // heard only once the copy is written
  });
  scheduler.advance(0);
  EXPECT_EQ(flushed, 2);
  ASSERT_EQ(writes(kAutosaveKey), 1);
  WorkbookParseResult saved = parseWorkbook(files.texts.at(std::string(kAutosaveKey)));
  ASSERT_TRUE(saved.contents);
  EXPECT_EQ(saved.contents->sheets[0].cells.find(at("A1"))->value, CellValue(std::string("last edit")));
  // The timer it replaced does not write the copy again.
  scheduler.advance(10'000);
  EXPECT_EQ(writes(kAutosaveKey), 1);
}

TEST_F(AutosaveTest, ChangingOnlyTheActiveSheetOrSelectionWritesNothing) {
  store.addSheet();
  WorkbookAutosave autosave(store, storage, scheduler, clock);
  autosave.watch();
  store.setActiveSheet(store.state().sheets[0].id);
  store.setActive(4, 4);
  scheduler.advance(10'000);
  EXPECT_EQ(writes(kAutosaveKey) + writes(kRecoveryKey), 0);
  // A style change does start them; without a provider the draft is "Untitled".
  store.applyStyle(Json{{"bold", true}});
  scheduler.advance(10'000);
  EXPECT_EQ(writes(kAutosaveKey), 1);
  EXPECT_EQ((*parseJson(files.texts.at(std::string(kRecoveryKey))).value)["fileName"], "Untitled");
}

struct RestoreCase {
  const char* name;
  std::optional<std::string> stored;  // the autosave text, or none
  std::vector<std::string> sheets;    // expected after the start
  std::string active;
};

TEST_F(AutosaveTest, RestoreAtStart) {
  auto twoSheets = [](int64_t activeIndex) {
    WorkbookData wb;
    wb.sheets.push_back(createSheet("s1", "Data"));
    wb.sheets.push_back(createSheet("s2", "Notes"));
    wb.activeSheetIndex = activeIndex;
    return serializeWorkbook(wb);
  };
  std::string outOfRange = twoSheets(1);
  outOfRange.replace(outOfRange.find("\"activeSheetIndex\": 1"), 21, "\"activeSheetIndex\": 5");
  const std::vector<RestoreCase> cases = {
      {"nothing stored", std::nullopt, {"Sheet 1"}, "Sheet 1"},
      {"two sheets, the second active", twoSheets(1), {"Data", "Notes"}, "Notes"},
      {"an active index past the sheets falls back to the first", outOfRange, {"Data", "Notes"}, "Data"},
      {"text that is not JSON", "{not json", {"Sheet 1"}, "Sheet 1"},
      {"a newer file version", R"({"version":2,"sheets":[]})", {"Sheet 1"}, "Sheet 1"},
      {"an empty text", "", {"Sheet 1"}, "Sheet 1"},
      {"a copy cut short, as a torn write leaves it",
       twoSheets(1).substr(0, twoSheets(1).size() / 2),
       {"Sheet 1"},
       "Sheet 1"},
  };
  for (const RestoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryTextFiles files;
    files.pieceSize = 5;  // read in many pieces, cut anywhere
    if (c.stored) files.texts[std::string(kAutosaveKey)] = *c.stored;
    LocalStorage storage(files, scheduler);
    WorkbookStore fresh(clock);
    WorkbookAutosave autosave(fresh, storage, scheduler, clock);
    startWorkbookModule(autosave, {});
    std::vector<std::string> names;
    for (const Sheet& s : fresh.state().sheets) names.push_back(s.name);
    EXPECT_EQ(names, c.sheets);
    EXPECT_EQ(fresh.state().activeSheet()->name, c.active);
    EXPECT_TRUE(fresh.state().selection.active == (CellAddress{0, 0}));
    // Restoring writes nothing by itself: the next start offers recovery only after a real change.
    scheduler.advance(10'000);
    EXPECT_EQ(files.writes[std::string(kRecoveryKey)], 0);
    EXPECT_EQ(files.writes[std::string(kAutosaveKey)], 0);
    // The first edit after it is autosaved, replacing a copy that did not parse.
    fresh.setCellValue(0, 0, "42");
    scheduler.advance(kAutosaveDelayMs);
    ASSERT_EQ(files.writes[std::string(kAutosaveKey)], 1);
    EXPECT_EQ(outline(files.texts.at(std::string(kAutosaveKey))).second, c.active);
  }
}

TEST_F(AutosaveTest, RestoreRecalculatesWithTheWorkbookHooksAndBlocksExternalContent) {
  WorkbookData wb;
  Sheet first = createSheet("s1", "One");
  first.cells.set(at("A1"), formulaCell("SHEETS()"));
  first.cells.set(at("A2"), formulaCell("ISFORMULA(A1)"));
  first.cells.set(at("A3"), formulaCell("FORMULATEXT(Two!B1)"));
  first.cells.set(at("A4"), formulaCell("SUM(One:Two!B1)"));
  Sheet second = createSheet("s2", "Two");
  second.cells.set(at("B1"), formulaCell("1+1"));
  wb.sheets.push_back(std::move(first));
  wb.sheets.push_back(std::move(second));
  files.texts[std::string(kAutosaveKey)] = serializeWorkbook(wb);

  WorkbookStore fresh(clock);
  WorkbookAutosave autosave(fresh, storage, scheduler, clock);
  startWorkbookModule(autosave, {});
  const Sheet& one = fresh.state().sheets[0];
  EXPECT_EQ(one.cells.find(at("A1"))->shownValue(), CellValue(2.0));
  EXPECT_EQ(one.cells.find(at("A2"))->shownValue(), CellValue(true));
  EXPECT_EQ(one.cells.find(at("A3"))->shownValue(), CellValue(std::string("=1+1")));
  EXPECT_EQ(one.cells.find(at("A4"))->shownValue(), CellValue(2.0));
  EXPECT_FALSE(fresh.trustGate().isTrusted());
}

TEST_F(AutosaveTest, AnUnwritableStorageKeepsThePreviousCopy) {
  files.texts[std::string(kAutosaveKey)] = "previous";
  files.failAbove = 0;
  WorkbookAutosave autosave(store, storage, scheduler, clock);
  autosave.watch();
  type("A1", "x");
  scheduler.advance(10'000);
  EXPECT_EQ(writes(kAutosaveKey), 1);
  EXPECT_EQ(storage.getItem(kAutosaveKey), "previous");
}

// Each copy is made over the previous one of its kind: what a copy writes must be the workbook as it is
// now, whatever the earlier copy held (more sheets, more cells, other styles).
TEST_F(AutosaveTest, ACopyMadeOverAnEarlierOneHoldsOnlyTheWorkbookAsItIsNow) {
  WorkbookData big;
  for (int s = 0; s < 2; ++s) {
    Sheet sheet = createSheet("sheet_" + std::to_string(s), "Big " + std::to_string(s));
    for (int r = 0; r < 300; ++r) {
      sheet.cells.set(packKey(r, 0), Cell(CellValue(r * 1.5)));
      sheet.cells.set(packKey(r, 1), Cell(CellValue("text " + std::to_string(r))));
      Cell f = formulaCell("A" + std::to_string(r + 1) + "*2");
      f.setStyleIndex(s);
      sheet.cells.set(packKey(r, 2), std::move(f));
    }
    big.sheets.push_back(std::move(sheet));
  }
  big.styles.resize(2);
  big.styles[1].bold = true;
  store.loadSheets(std::move(big), LoadOptions{LoadTrust::kTrusted});

  WorkbookAutosave autosave(store, storage, scheduler, clock);
  autosave.watch();
  auto expectCopiesOfTheWorkbookNow = [&](const char* step) {
    scheduler.advance(kRecoveryDelayMs);
    const std::string now = serializeWorkbook(autosaveSnapshot(store));
    EXPECT_EQ(files.texts.at(std::string(kAutosaveKey)), now) << step;
    const Json draft = *parseJson(files.texts.at(std::string(kRecoveryKey))).value;
    EXPECT_EQ(draft["json"], now) << step;
  };
  type("D1", "first");
  expectCopiesOfTheWorkbookNow("first copies");

  // Far fewer cells, then fewer sheets.
  select("A1:C250");
  store.deleteCells();
  type("B2", "=1+1");
  expectCopiesOfTheWorkbookNow("after deleting cells");
  store.deleteSheet(store.state().sheets[1].id);
  type("B3", "x");
  expectCopiesOfTheWorkbookNow("after deleting a sheet");

  // More sheets and cells than before, in a new order.
  store.addSheet();
  for (int r = 0; r < 700; ++r) type("A" + std::to_string(r + 1), std::to_string(r));
  expectCopiesOfTheWorkbookNow("after growing");

  // A different workbook altogether.
  WorkbookData small;
  small.sheets.push_back(createSheet("sheet_x", "Only"));
  small.sheets[0].cells.set(packKey(5, 5), Cell(CellValue(true)));
  store.loadSheets(std::move(small), LoadOptions{LoadTrust::kTrusted});
  type("A1", "after load");
  expectCopiesOfTheWorkbookNow("after loading another workbook");
}

// The copy an autosave writes shares the store's cell storage until either changes: no edit made while it
// is serialised may reach it, whatever part of a large sheet the edit touches.
TEST_F(AutosaveTest, TheCopyIsUnchangedByLaterEdits) {
  WorkbookData wb;
  for (int s = 0; s < 2; ++s) {
    Sheet sheet = createSheet("sheet_" + std::to_string(s), "Big " + std::to_string(s));
    for (int r = 0; r < (s == 0 ? 1000 : 10); ++r)
      for (int c = 0; c < 70; ++c) sheet.cells.set(packKey(r, c), Cell(CellValue(r * 100.0 + c)));
    wb.sheets.push_back(std::move(sheet));
  }
  store.loadSheets(std::move(wb), LoadOptions{LoadTrust::kTrusted});
  const WorkbookData copy = autosaveSnapshot(store);
  const std::string written = serializeWorkbook(copy);

  struct Edit {
    const char* what;
    std::function<void()> act;
    std::string a1;  // a cell of the active sheet that shows the edit, if any
    CellValue shows;
  };
  const std::vector<Edit> edits = {
      {"typing near the start", [&] { type("A1", "first"); }, "A1", CellValue(std::string("first"))},
      {"typing far down the sheet", [&] { type("BR990", "=A1&\"!\""); }, "BR990",
       CellValue(std::string("first!"))},
      {"typing a new cell", [&] { type("CZ5000", "9"); }, "CZ5000", CellValue(9.0)},
      {"deleting cells",
       [&] {
         select("A400:BR600");
         store.deleteCells();
       },
       "B500", CellValue()},
      {"inserting rows above everything", [&] { store.insertRows(0, 3); }, "A4",
       CellValue(std::string("first"))},
      {"sorting a column", [&] { store.sortColumn(1, false); }, "", CellValue()},
      {"deleting a sheet", [&] { store.deleteSheet(store.state().sheets[1].id); }, "", CellValue()},
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.what);
    e.act();
    if (!e.a1.empty()) EXPECT_EQ(shown(e.a1), e.shows);
    EXPECT_EQ(serializeWorkbook(copy), written);
  }
}

}  // namespace
}  // namespace vg
