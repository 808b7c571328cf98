// The feature records on the store: names and the formulas that read them on every sheet, validation
// rules by cell, protection with a password check that answers later, lock toggles, and each cell's
// comment, link and image with their protection refusals.
#include <gtest/gtest.h>

#include <functional>

#include "core/model/feature_records.h"
#include "core/store/store_test_fixture.h"
#include "core/support/utf.h"

namespace vg::testing {
namespace {

// A password check that answers only when the test says so, comparing with a fixed password.
class ManualProtection : public ProtectionService {
 public:
  // Only queues the answer, so nothing reaches `done` until the test calls answer(). The hash
  // argument is ignored: whatever hash a sheet carries, "secret" is the one password that passes.
  // `done` is copied into the queued call because the store's call has returned by the time it
  // runs.
  void verifyProtectionPassword(std::string password, const Json&, std::function<void(bool)> done) const override {
    pending.push_back([password, done] { done(password == "secret"); });
  }
  // The queue is moved out before the calls run, so a callback that asks for another check adds to
  // a fresh list instead of the one being walked; that new check then waits for the next answer().
  void answer() {
    auto calls = std::move(pending);
    pending.clear();
    for (auto& c : calls) c();
  }
  // Mutable because the service's check is a const method and still has to queue its call.
  mutable std::vector<std::function<void()>> pending;
};

// Wires the fixture's store to three hooks: a name resolver, a recorder that keeps what is
// reported, and the manual password check. The hooks hold pointers into this fixture, so they work
// only while it lives.
class Features : public StoreFixture {
 protected:
  Features() {
    // Names as formulas look them up: the evaluating sheet's map first, then names kept without a sheet.
    store.engineHooks().setNamedRangeResolver([this](std::string_view name) -> std::optional<NamedRangeEntry> {
      const WorkbookState& s = store.state();
      // The keys of a sheet's map are upper-cased names, so the spelling used in a formula is
      // folded the same way before comparing.
      const std::string upper = utf::toUpper(name);
      const auto& evaluating = store.engineHooks().getEvaluatingSheetId();
      // Looks a name up in one sheet's map. The entry carries a sheet name only when the record
      // has a sheet id that still finds a sheet; otherwise the range is left without one.
      auto entryOf = [&](const Sheet& sheet) -> std::optional<NamedRangeEntry> {
        if (!sheet.namedRanges) return std::nullopt;
        for (const auto& [key, n] : *sheet.namedRanges) {
          if (key != upper) continue;
          NamedRangeEntry e{{n.range.start.row, n.range.start.col}, {n.range.end.row, n.range.end.col}, {}, n.formula};
          if (n.sheetId)
            if (const Sheet* target = s.sheetById(*n.sheetId)) e.sheetName = target->name;
          return e;
        }
        return std::nullopt;
      };
      // Outside an evaluation there is no evaluating sheet and the active one stands in. An
      // evaluating id that finds no sheet skips this step and goes on to the search below.
      if (const Sheet* own = evaluating ? s.sheetById(*evaluating) : s.activeSheet())
        if (auto e = entryOf(*own)) return e;
      // A name tied to a sheet is passed over here, so it is found only from the sheet whose map
      // holds it, while one without a sheet is found from everywhere, the first in tab order
      // winning.
      for (const Sheet& sheet : s.sheets)
        if (auto e = entryOf(sheet); e && !e->sheetName) return e;
      return std::nullopt;
    });
    store.setMacroRecorder([this](std::string_view action, const Json& params) {
      reported.emplace_back(action, params);
    });
    store.setProtectionService(&passwords);
  }
  void protectWithPassword(const Json& hash) { protect(Json{{"passwordHash", hash}}); }
  // Returns whether a check is now waiting, which is meaningful only if earlier checks were
  // already answered. `answer` is written by the callback, possibly after this returns, so the
  // caller's variable has to outlive the check.
  bool unprotect(const std::string& password, std::optional<bool>* answer) {
    store.unprotectSheet(sheet().id, password, [answer](bool ok) { *answer = ok; });
    return !passwords.pending.empty();
  }

  ManualProtection passwords;
  std::vector<std::pair<std::string, Json>> reported;
};

TEST_F(Features, NamesAreKeptUpperCasedAndFormulasFollowThemOnEverySheet) {
  for (auto [a1, v] : {std::pair{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"B1", "10"}, {"B2", "20"}, {"B3", "30"}})
    type(a1, v);
  type("D1", "=SUM(Sales)");
  store.addSheet();  // "Sheet 2", now active
  type("A1", "7");
  type("D1", "=SUM(sales)*2");
  // The id is copied out, as the sheet itself may be replaced by later changes.
  const std::string first = sheetAt(0).id;
  store.setActiveSheet(first);
  EXPECT_EQ(shown("D1"), CellValue("#NAME?"));

  // Defined on Sheet 1 with no sheet of its own: both sheets read it, each on its own cells.
  store.defineNamedRange("Sales", range("A1:A3"));
  ASSERT_TRUE(sheetAt(0).namedRanges);
  EXPECT_EQ(sheetAt(0).namedRanges->front().first, "SALES");
  EXPECT_EQ(sheetAt(0).namedRanges->front().second.name, "Sales");
  // 1 + 2 + 3 on Sheet 1; Sheet 2 has only the 7 in its A1:A3, doubled to 14.
  EXPECT_EQ(shown("D1"), CellValue(6.0));
  EXPECT_EQ(sheetAt(1).cells.find(at("D1"))->shownValue(), CellValue(14.0)) << "Sheet 2 reads its own A1:A3";

  // The lower-case spelling finds the same name. B1:B3 adds up to 10 + 20 + 30 on Sheet 1 and is
  // empty on Sheet 2, hence 60 and 0.
  store.updateNamedRange("sales", range("B1:B3"));
  EXPECT_EQ(sheetAt(0).namedRanges->front().second.name, "Sales") << "the defined spelling stays";
  EXPECT_EQ(sheetAt(0).namedRanges->front().second.range, range("B1:B3"));
  EXPECT_EQ(shown("D1"), CellValue(60.0));
  EXPECT_EQ(sheetAt(1).cells.find(at("D1"))->shownValue(), CellValue(0.0));

  store.removeNamedRange("SALES");
  EXPECT_FALSE(sheetAt(0).namedRanges) << "the last name leaves no map behind";
  EXPECT_EQ(shown("D1"), CellValue("#NAME?"));
  EXPECT_EQ(sheetAt(1).cells.find(at("D1"))->shownValue(), CellValue("#NAME?"));

  ASSERT_EQ(reported.size(), 12u);  // nine typed entries, then the three name steps
  EXPECT_EQ(reported[9].first, "defineNamedRange");
  EXPECT_EQ(reported[9].second["range"], cellRangeToJson(range("A1:A3")));
  EXPECT_EQ(reported[10].first, "updateNamedRange");
  EXPECT_EQ(reported[11], (std::pair<std::string, Json>{"removeNamedRange", Json{{"name", "SALES"}}}));
}

// After each name change an edit inside the name's new area reaches the formulas that mention it, and
// one in its old area no longer does.
TEST_F(Features, NameChangesMoveWhatTheFormulasRead) {
  for (auto [a1, v] : {std::pair{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"B1", "10"}, {"B2", "20"}, {"B3", "30"}})
    type(a1, v);
  type("D1", "=SUM(Sales)");
  type("D2", "=SUM(Sales)+A1");
  struct Step {
    const char* what;
    std::function<void()> change;
    std::vector<std::pair<const char*, const char*>> edits;
    CellValue d1, d2;
  };
  // The steps build on one another, each starting from the cells the last one left. After the
  // move, B2 = 50 gives 10 + 50 + 30 = 90, and A2 = 6 must not count; D2 adds A1, still 1, for 91.
  // With the name on C1 alone, 4 and 5 follow, whatever B2 becomes.
  const std::vector<Step> steps = {
      {"defined", [&] { store.defineNamedRange("Sales", range("A1:A3")); }, {{"A2", "5"}}, CellValue(9.0), CellValue(10.0)},
      {"moved to another column", [&] { store.updateNamedRange("Sales", range("B1:B3")); }, {{"B2", "50"}, {"A2", "6"}},
       CellValue(90.0), CellValue(91.0)},
      {"made one cell", [&] { store.updateNamedRange("Sales", range("C1")); }, {{"C1", "4"}, {"B2", "7"}}, CellValue(4.0),
       CellValue(5.0)},
      {"removed", [&] { store.removeNamedRange("Sales"); }, {{"C1", "8"}}, CellValue("#NAME?"), CellValue("#NAME?")},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    // The edits come after the name change, so a right result needs the formulas' dependencies to
    // have moved, not just one recalculation at the change itself.
    for (const auto& [a1, v] : step.edits) type(a1, v);
    EXPECT_EQ(shown("D1"), step.d1);
    EXPECT_EQ(shown("D2"), step.d2);
  }
}

TEST_F(Features, NameChangesOfUnknownNamesAndOnAnotherSheet) {
  // An unchanged generation shows that nothing was published for a name that doesn't exist, and
  // the recorder must stay silent too.
  const auto generation = store.state().generation;
  store.removeNamedRange("Nothing");
  store.updateNamedRange("Nothing", range("A1"));
  EXPECT_EQ(store.state().generation, generation);
  EXPECT_TRUE(reported.empty());

  // One name on two sheets: the sheet id picks which one changes; without it the first in tab order.
  store.defineNamedRange("Rate", range("A1"));
  store.addSheet();
  store.defineNamedRange("Rate", range("B1"));
  const std::string second = sheetAt(1).id;
  // Sheet 2 is active and Sheet 1 comes first in tab order, so the id given here is what decides;
  // Sheet 1's Rate stays on A1.
  store.updateNamedRange("rate", range("C1"), std::nullopt, std::nullopt, second);
  EXPECT_EQ(sheetAt(0).namedRanges->front().second.range, range("A1"));
  EXPECT_EQ(sheetAt(1).namedRanges->front().second.range, range("C1"));
  // No id this time: the first sheet in tab order loses its name even though Sheet 2 is the active
  // one.
  store.removeNamedRange("rate");
  EXPECT_FALSE(sheetAt(0).namedRanges);
  EXPECT_TRUE(sheetAt(1).namedRanges);
  ASSERT_EQ(store.getAllNamedRanges().size(), 1u);
  EXPECT_EQ(store.getAllNamedRanges()[0].sheetName, "Sheet 2");
}

TEST_F(Features, NameChangeReplacesTheSheetButSharesNothingWithTheOldOne) {
  type("A1", "5");
  // Taken before the change and compared after it: a name change must raise the sheet's identity,
  // not only alter its contents.
  const auto before = store.state().sheetGeneration(sheet().id);
  store.defineNamedRange("X", range("A1"), std::nullopt, "note");
  const auto after = store.state().sheetGeneration(sheet().id);
  EXPECT_GT(after.identity, before.identity);
  EXPECT_EQ(sheet().namedRanges->front().second.comment, "note");
  // An update without a comment clears it.
  store.updateNamedRange("x", range("A2"));
  EXPECT_FALSE(sheet().namedRanges->front().second.comment);
}

TEST_F(Features, ValidationRulesByCell) {
  const std::string id = sheet().id;
  store.setValidation(id, 1, 1, Json{{"type", "number"}});
  // A second rule for the same cell takes the place of the first, so one rule is left, with the
  // cell (row 1, column 1, counted from zero) written as the range B2.
  store.setValidation(id, 1, 1, Json{{"type", "list"}});
  ASSERT_EQ(sheet().validationRules->size(), 1u);
  EXPECT_EQ((*sheet().validationRules)[0]["type"], "list");
  EXPECT_EQ((*sheet().validationRules)[0]["range"], cellRangeToJson(range("B2")));

  store.addValidationRule(Json{{"type", "number"}, {"range", cellRangeToJson(range("C3:A1"))}});
  store.addValidationRule(Json{{"type", "from a file, without a range"}});
  // An index past the end is ignored. The three rules are then the list on B2, the number rule on
  // C3:A1 and the one without a range.
  store.deleteValidationRule(9);
  EXPECT_EQ(sheet().validationRules->size(), 3u);
  store.clearValidation(id, 0, 2);  // A1:C3 written backwards still covers C1
  ASSERT_EQ(sheet().validationRules->size(), 2u);
  EXPECT_EQ((*sheet().validationRules)[0]["type"], "list");
  EXPECT_FALSE((*sheet().validationRules)[1].contains("range"));
  // Removes the list rule on B2. A rule without a range covers no cell, so clearing by cell leaves
  // it as the last one.
  store.clearValidation(id, 1, 1);
  EXPECT_EQ(sheet().validationRules->size(), 1u);

  store.updateValidationRule(0, Json{{"errorStyle", "warning"}});
  EXPECT_EQ((*sheet().validationRules)[0]["errorStyle"], "warning");
  store.setValidation("no such sheet", 0, 0, Json::object());
  EXPECT_EQ(sheet().validationRules->size(), 1u);
}

TEST_F(Features, ChartsAndConditionalFormatsLayChangesOver) {
  store.addChart(Json{{"id", "c1"}, {"type", "bar"}, {"title", "T"}});
  // Only the given field changes; the id and title stay as they were added. An update for an
  // unknown id adds no chart.
  store.updateChart("c1", Json{{"type", "line"}});
  EXPECT_EQ(sheet().charts["c1"], (Json{{"id", "c1"}, {"type", "line"}, {"title", "T"}}));
  store.updateChart("missing", Json{{"type", "pie"}});
  EXPECT_EQ(sheet().charts.size(), 1u);
  store.deleteChart("c1");
  EXPECT_TRUE(sheet().charts.empty());

  store.addConditionalFormat(Json{{"id", "r1"}, {"type", "greaterThan"}, {"priority", 1}});
  store.addConditionalFormat(Json{{"id", "r2"}, {"type", "lessThan"}});
  store.updateConditionalFormat("r2", Json{{"enabled", false}});
  EXPECT_EQ((*sheet().conditionalFormats)[1]["enabled"], false);
  store.deleteConditionalFormat("r1");
  ASSERT_EQ(sheet().conditionalFormats->size(), 1u);
  EXPECT_EQ((*sheet().conditionalFormats)[0]["id"], "r2");
}

TEST_F(Features, UnprotectChecksThePasswordAndKeepsTheHash) {
  std::optional<bool> answer;
  store.unprotectSheet("no such sheet", "x", [&](bool ok) { answer = ok; });
  EXPECT_EQ(answer, false);
  answer.reset();
  EXPECT_FALSE(unprotect("x", &answer)) << "an unprotected sheet answers at once";
  EXPECT_EQ(answer, true);

  protectWithPassword("h1");
  answer.reset();
  // The check must be waiting before it is answered; a wrong password then reports false and
  // leaves the protection on.
  ASSERT_TRUE(unprotect("wrong", &answer));
  passwords.answer();
  EXPECT_EQ(answer, false);
  EXPECT_TRUE(isSheetProtected(sheet()));

  answer.reset();
  ASSERT_TRUE(unprotect("secret", &answer));
  type("Z9", "edit while the check runs");  // refused, the sheet is locked: an unrelated change
  store.setSheetTabColor(sheet().id, "#ff0000");
  // The answer arrives on a state that has changed since the question. The hash is still h1, so
  // the unlock goes through, and it must be laid over the current sheet: the tab color set
  // meanwhile survives.
  passwords.answer();
  EXPECT_EQ(answer, true);
  EXPECT_FALSE(isSheetProtected(sheet()));
  EXPECT_EQ((*sheet().protection)["passwordHash"], "h1");
  EXPECT_EQ(sheet().tabColor, "#ff0000");
}

TEST_F(Features, UnprotectRefusesWhenTheHashChangedDuringTheCheck) {
  protectWithPassword("h1");
  std::optional<bool> answer;
  ASSERT_TRUE(unprotect("secret", &answer));
  // "secret" passes the check, but that check was made against h1. With h2 in place when the
  // answer comes, the sheet has to stay protected.
  store.setSheetProtection(sheet().id, Json{{"enabled", true}, {"passwordHash", "h2"}});
  passwords.answer();
  EXPECT_EQ(answer, false);
  EXPECT_TRUE(isSheetProtected(sheet()));

  // A sheet protected without a password needs no check.
  store.setSheetProtection(sheet().id, Json{{"enabled", true}, {"passwordHash", ""}});
  answer.reset();
  EXPECT_FALSE(unprotect("", &answer));
  EXPECT_EQ(answer, true);
}

TEST_F(Features, TheDefaultPasswordCheckFailsClosed) {
  // Without a service the store's own check takes over; it answers at once and refuses whatever
  // password is given.
  store.setProtectionService(nullptr);
  protectWithPassword("h1");
  std::optional<bool> answer;
  store.unprotectSheet(sheet().id, "anything", [&](bool ok) { answer = ok; });
  EXPECT_EQ(answer, false);
  EXPECT_TRUE(isSheetProtected(sheet()));
}

TEST_F(Features, LockToggles) {
  type("A1", "1");
  unlock("B1");
  select("A1:B2");  // A1 locked with a record, B1 unlocked, A2 and B2 locked without records
  // One locked position is enough for the toggle to unlock the whole selection rather than flip
  // each cell. Positions without a record get one to hold the flag.
  store.toggleSelectionLock();
  for (auto a1 : {"A1", "B1", "A2", "B2"}) {
    ASSERT_TRUE(cell(a1)) << a1;
    // locked() is optional: this asks for a flag that is present and false, meaning unlocked.
    EXPECT_EQ(cell(a1)->locked(), false) << a1;
  }
  EXPECT_EQ(shown("A1"), CellValue(1.0));
  store.toggleSelectionLock();
  // Here the flag must be absent, which is the default locked state; an explicit false would fail
  // the check above in reverse. The same pair of checks follows for a single cell.
  for (auto a1 : {"A1", "B1", "A2", "B2"}) EXPECT_FALSE(cell(a1)->locked()) << a1;

  store.toggleCellLock(5, 5);
  EXPECT_EQ(sheet().cells.find(packKey(5, 5))->locked(), false);
  store.toggleCellLock(5, 5);
  EXPECT_FALSE(sheet().cells.find(packKey(5, 5))->locked());

  EXPECT_FALSE(store.isCellLocked(5, 5)) << "nothing is locked on an unprotected sheet";
  protect();
  EXPECT_TRUE(store.isCellLocked(5, 5));
  store.toggleCellLock(5, 5);  // toggles ignore protection
  EXPECT_FALSE(store.isCellLocked(5, 5));
}

TEST_F(Features, LockToggleOverTooManyPositionsIsRefused) {
  // 500,000 + 500,001 positions, one more than a million. The refusal shows as the protection
  // message although the sheet isn't protected, and no record may be added on the way.
  store.setSelection({{0, 0}, {range("A1:A500000"), range("B1:B500001")}});
  const auto records = sheet().cells.size();
  store.toggleSelectionLock();
  EXPECT_EQ(store.state().protectionMessage, kTooManyLockPositions);
  EXPECT_EQ(sheet().cells.size(), records);
}

TEST_F(Features, CommentsLinksAndImagesKeepTheRecord) {
  store.setCellComment(2, 1, "check");
  ASSERT_TRUE(cell("B3"));
  EXPECT_EQ(cell("B3")->comment(), "check");
  // A comment needs a record to live in, so an empty cell gets one whose value stays empty.
  EXPECT_TRUE(cell("B3")->value.isEmpty());
  store.removeCellComment(2, 1);
  ASSERT_TRUE(cell("B3")) << "the record stays";
  EXPECT_FALSE(cell("B3")->comment());

  const auto generation = store.state().generation;
  // B3 has a record but no link, and the position in the next call has no record at all; both
  // count as nothing to remove.
  store.removeCellHyperlink(2, 1);
  store.removeCellImage(9, 9);
  EXPECT_EQ(store.state().generation, generation) << "nothing to remove publishes nothing";

  type("C1", "5");
  store.setCellHyperlink(0, 2, "ftp://example.com/x");  // any scheme is stored; the grid opens few
  store.setCellImage(0, 2, "https://example.com/p.png");
  EXPECT_EQ(cell("C1")->hyperlink(), "ftp://example.com/x");
  EXPECT_EQ(cell("C1")->imageUrl(), "https://example.com/p.png");
  EXPECT_EQ(shown("C1"), CellValue(5.0));
  type("C1", "6");
  EXPECT_EQ(cell("C1")->hyperlink(), "ftp://example.com/x") << "typing keeps the link";
}

TEST_F(Features, ProtectionAndImageRefusalsChangeNothing) {
  // A2 gets a record and is unlocked before protection goes on, so the two image cases aimed at it
  // can be refused only for their address.
  unlock("A2");
  protect();
  struct Case {
    const char* name;
    std::function<void()> act;
    std::string_view message;
  };
  const std::vector<Case> cases = {
      {"comment on a locked cell", [&] { store.setCellComment(0, 0, "c"); }, kProtectedCellMessage},
      {"link on a locked cell", [&] { store.setCellHyperlink(0, 0, "https://x.org"); }, kProtectedCellMessage},
      {"image on a locked cell", [&] { store.setCellImage(0, 0, "https://x.org/a.png"); }, kProtectedCellMessage},
      {"javascript image", [&] { store.setCellImage(1, 0, "javascript:alert(1)"); }, kImageAddressRefusal},
      {"svg image", [&] { store.setCellImage(1, 0, "data:image/svg+xml,<svg/>"); }, kImageAddressRefusal},
  };
  for (const auto& c : cases) {
    // Cleared before each case, so a message left by the one before can't make this one pass.
    const_cast<WorkbookState&>(store.state()).protectionMessage.reset();
    c.act();
    EXPECT_EQ(store.state().protectionMessage, c.message) << c.name;
    // A1 never had a record, and a refused change must not create an empty one.
    EXPECT_FALSE(cell("A1")) << c.name;
    EXPECT_FALSE(cell("A2")->imageUrl()) << c.name;
  }
  store.setCellComment(1, 0, "unlocked cells take comments");
  EXPECT_EQ(cell("A2")->comment(), "unlocked cells take comments");
}

TEST(ImageAddresses, OnlyWebAndPictureDataAreTaken) {
  struct Case {
    std::string address;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"https://example.com/a.png", true},
      {"HTTP://example.com/a", true},
      {"data:image/png;base64,iVBOR", true},
      {"DATA:IMAGE/JPEG;base64,/9j/", true},
      {"data:image/gif,GIF89a", true},
      {"data:image/webp;base64,UklG", true},
      {"data:image/svg+xml,<svg/>", false},
      {"data:image/pngx;base64,AA", false},
      {"data:text/html,<script>", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"blob:https://x/1", false},
      {"https://", false},
      {" https://example.com/a.png", false},
      {"data:image/png;base64," + std::string(kMaxImageAddressBytes, 'A'), false},
  };
  // Only the first 40 characters go into the failure message, which keeps the oversized address
  // out of the log.
  for (const auto& c : cases) EXPECT_EQ(isAllowedImageAddress(c.address), c.allowed) << c.address.substr(0, 40);
}

}  // namespace
}  // namespace vg::testing
