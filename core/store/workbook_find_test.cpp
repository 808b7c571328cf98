// Find and replace on the store: the options, stepping across sheets, replacement templates, and what a
// replacement leaves alone.
#include "core/store/data_tools.h"
#include "core/store/store_test_fixture.h"

namespace vg::testing {
namespace {

class Find : public StoreFixture {
 protected:
  std::vector<std::string> results() {
    std::vector<std::string> out;
    for (const FindResult& r : store.state().findResults) {
      std::size_t sheet = 0;
      while (store.state().sheets[sheet].id != r.sheetId) ++sheet;
      out.push_back(std::to_string(sheet) + ":" + toA1Ref(r.row, r.col));
    }
    return out;
  }
  std::string active() {
    const auto& s = store.state();
    std::size_t sheet = 0;
    while (s.sheets[sheet].id != s.activeSheetId) ++sheet;
    return std::to_string(sheet) + ":" + toA1Ref(s.selection.active.row, s.selection.active.col);
  }
};

TEST_F(Find, OptionsChooseWhatMatches) {
  type("A1", "Total");
  type("B1", "total 12");
  type("A2", "12");
  type("B2", "=A2*2");  // shows 24
  type("C3", "a(b");
  type("C4", "TRUE");
  store.addSheet();  // the second sheet becomes active
  type("A5", "totally");
  store.setActiveSheet(store.state().sheets[0].id);
  const struct {
    const char* text;
    bool caseSensitive, regex, formulas, across;
    std::vector<std::string> expected;
  } cases[] = {
      {"total", false, false, false, false, {"0:A1", "0:B1"}},
      {"total", true, false, false, false, {"0:B1"}},
      {"total", false, false, false, true, {"0:A1", "0:B1", "1:A5"}},
      {"24", false, false, false, false, {"0:B2"}},             // a formula cell by its value
      {"A2", false, false, true, false, {"0:B2"}},              // ... or by "=" and its formula
      {"=a", false, false, true, false, {"0:B2"}},
      {"^tot", false, true, false, true, {"0:A1", "0:B1", "1:A5"}},  // across: every sheet in order
      {"a(", false, true, false, false, {"0:C3"}},              // not an expression: searched as text
      {"true", false, false, false, false, {"0:C4"}},           // booleans read "true"
      {"12", false, true, false, false, {"0:B1", "0:A2"}},      // row, then column
      {"", false, false, false, false, {}},
  };
  for (const auto& c : cases) {
    store.setFindCaseSensitive(c.caseSensitive);
    store.setFindUseRegex(c.regex);
    store.setFindInFormulas(c.formulas);
    store.setFindAcrossSheets(c.across);
    store.setActiveSheet(store.state().sheets[0].id);
    store.setFindText(c.text);
    EXPECT_EQ(results(), c.expected) << c.text;
    EXPECT_EQ(store.state().findIndex, c.expected.empty() ? -1 : 0) << c.text;
    if (!c.expected.empty()) EXPECT_EQ(active(), c.expected.front()) << c.text;
  }
}

TEST_F(Find, StepsWrapAndSwitchSheets) {
  type("A1", "ab");
  store.addSheet();
  type("B2", "ab");
  type("C3", "xab");
  store.setActiveSheet(store.state().sheets[0].id);
  store.setFindAcrossSheets(true);
  store.setFindText("ab");
  EXPECT_EQ(active(), "0:A1");
  store.findNext();
  EXPECT_EQ(active(), "1:B2");
  store.findNext();
  store.findNext();
  EXPECT_EQ(active(), "0:A1");  // wrapped
  EXPECT_EQ(store.state().findIndex, 0);
  store.findPrev();
  EXPECT_EQ(active(), "1:C3");
  // A result whose sheet is gone is skipped, never looked for on another sheet.
  store.deleteSheet(store.state().sheets[1].id);
  store.findNext();
  EXPECT_EQ(active(), "0:A1");
  store.setReplaceText("zz");
  store.replaceAll();
  EXPECT_EQ(plainText(shown("A1")), "zz");
  EXPECT_FALSE(cell("B2") || cell("C3"));
}

TEST_F(Find, ReplacementTemplatesAndWhatIsLeftAlone) {
  const struct {
    const char* value;
    const char* find;
    bool regex;
    const char* replace;
    const char* expected;
  } cases[] = {
      {"abcabc", "b", false, "[$&]", "a[b]ca[b]c"},
      {"John Smith", "(\\w+) (\\w+)", true, "$2, $1", "Smith, John"},
      {"cost 5", "5", false, "$$5", "cost $5"},
      {"a.b.c", ".", false, "-", "a-b-c"},  // escaped: matches the dot only
      {"ABab", "ab", false, "x", "xx"},    // every match, any case
  };
  for (const auto& c : cases) {
    sheet().cells.set(at("A1"), Cell(CellValue(c.value)));
    store.setFindUseRegex(c.regex);
    store.setFindText(c.find);
    store.setReplaceText(c.replace);
    store.replaceCurrent();
    EXPECT_EQ(plainText(shown("A1")), c.expected) << c.value;
  }
}

TEST_F(Find, ReplaceAllLeavesFormulasAndUnchangedCellsAndUndoesInOneStep) {
  type("A1", "1");
  type("B1", "=A1+10");
  sheet().cells.set(at("C1"), Cell(CellValue("001")));  // a text that a rewrite would parse into 1
  type("D1", "x1");
  store.addSheet();
  type("A1", "11");
  store.setActiveSheet(store.state().sheets[0].id);
  const std::size_t entries = store.getUndoHistory().size();
  store.setFindAcrossSheets(true);
  store.setFindText("1");
  EXPECT_EQ(store.state().findResults.size(), 5u);
  store.setReplaceText("2");
  store.replaceAll();
  EXPECT_EQ(shown("A1"), CellValue(2.0));
  EXPECT_EQ(formula("B1"), "A1+10");  // found by what it shows, never rewritten
  EXPECT_EQ(shown("B1"), CellValue(12.0));
  EXPECT_EQ(shown("C1"), CellValue(2.0));  // replaced text is entered as typed
  EXPECT_EQ(shown("D1"), CellValue("x2"));
  EXPECT_EQ(store.state().activeSheetId, store.state().sheets[0].id);  // back where it started
  EXPECT_EQ(store.getUndoHistory().size(), entries + 2);  // one entry per changed sheet
  EXPECT_EQ(store.getUndoHistory().front().description, "Edit range A1");  // the second sheet's one cell
  store.undo();
  store.undo();
  EXPECT_EQ(shown("A1"), CellValue(1.0));
  EXPECT_EQ(shown("C1"), CellValue("001"));
  EXPECT_EQ(shown("D1"), CellValue("x1"));

  // With formulas searched, the formula text is what is replaced.
  store.setFindInFormulas(true);
  store.setFindText("A1");
  store.setReplaceText("A2");
  store.replaceAll();
  EXPECT_EQ(formula("B1"), "A2+10");
  // A replacement that would make nothing new writes nothing: "001" stays a text.
  const std::size_t now = store.getUndoHistory().size();
  store.setFindText("0");
  store.setReplaceText("0");
  store.replaceAll();
  EXPECT_EQ(store.getUndoHistory().size(), now);
  EXPECT_EQ(shown("C1"), CellValue("001"));
}

TEST_F(Find, LockedCellsAreSkippedSilently) {
  type("A1", "ab");
  type("A2", "ab");
  unlock("A2");
  protect();
  store.setFindText("ab");
  store.setReplaceText("z");
  store.replaceAll();
  EXPECT_EQ(plainText(shown("A1")), "ab");
  EXPECT_EQ(plainText(shown("A2")), "z");
  EXPECT_FALSE(store.state().protectionMessage);
}

TEST(EscapeRegExp, EscapesEverySpecialCharacter) {
  EXPECT_EQ(escapeRegExp(".*+?^${}()|[]\\a"), "\\.\\*\\+\\?\\^\\$\\{\\}\\(\\)\\|\\[\\]\\\\a");
}

}  // namespace
}  // namespace vg::testing
