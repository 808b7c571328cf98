/*
 * Checks the style table functions on a plain vector, then the store's formatting actions through
 * a fixture that owns a store. The store tests select cells, run an action, and read the result
 * back from the cell's style index, the style table, the undo history or the protection message.
 * Each action works on the current selection, so the select call has to come before it. Undo
 * descriptions are read from the front of the history, where the newest step sits.
 */
#include <gtest/gtest.h>

#include "core/model/style_table.h"
#include "core/store/store_test_fixture.h"

namespace vg {
namespace {

using testing::at;

class StylesTest : public testing::StoreFixture {
 protected:
  // Gives nullopt both for a cell without a record and for a record without a style, so tests that
  // must tell the two apart ask cell() directly.
  std::optional<CellStyle> styleOf(std::string_view a1) {
    const Cell* c = cell(a1);
    return c ? styleAt(store.state().styles, c->styleIndex()) : std::nullopt;
  }
};

TEST(StyleTable, InternAndMerge) {
  std::vector<CellStyle> table;
  CellStyle bold;
  bold.bold = true;
  CellStyle red;
  red.bgColor = "#ffffff";
  CellStyle upper;
  upper.bgColor = "#FFFFFF";
  EXPECT_EQ(internStyle(table, bold), 0);
  EXPECT_EQ(internStyle(table, red), 1);
  EXPECT_EQ(internStyle(table, bold), 0);
  EXPECT_EQ(internStyle(table, upper), 2);  // colours keep their letter case
  EXPECT_EQ(table.size(), 3u);

  // A null member unsets bold, while the unknown member is passed over without disturbing the
  // others.
  CellStyle merged =
      mergeStyle(bold, {{"italic", true}, {"bold", nullptr}, {"fontSize", 14}, {"nonsense", 1}});
  EXPECT_FALSE(merged.bold);
  EXPECT_EQ(merged.italic, true);
  EXPECT_EQ(merged.fontSize, 14);
  EXPECT_EQ(mergeStyle(std::nullopt, Json::object()), CellStyle{});
  // The table holds three entries, so index 7 is past its end and reads as no style.
  EXPECT_EQ(styleAt(table, 7), std::nullopt);
}

TEST_F(StylesTest, ApplyStyleInternsOneEntryAndUndoDropsCreatedRecords) {
  type("A1", "5");
  select("A1:B2");
  store.applyStyle({{"bold", true}});
  ASSERT_EQ(store.state().styles.size(), 1u);
  for (const char* ref : {"A1", "B1", "A2", "B2"}) EXPECT_EQ(cell(ref)->styleIndex(), 0) << ref;
  EXPECT_EQ(shown("A1"), CellValue(5.0));
  store.applyStyle({{"bold", true}});
  EXPECT_EQ(store.state().styles.size(), 1u);
  // The second call changed no style, yet it is a step of its own covering four cells, because
  // applyStyle records even when nothing changed. That is why two undos follow.
  EXPECT_EQ(store.getUndoHistory().front().description, "Format (4 cells)");

  store.undo();
  store.undo();
  EXPECT_FALSE(cell("B2"));
  EXPECT_FALSE(cell("A1")->styleIndex());
  EXPECT_EQ(store.state().styles.size(), 1u);  // the table never shrinks
}

TEST_F(StylesTest, FormattingTooLargeToRecordStillWorksWithoutUndoAndSaysSo) {
  type("A1", "5");
  store.applyStyle({{"italic", true}});  // an earlier action, undoable until the large one
  store.undoManager().setMaxBytes(50'000);
  select("A1:J100");  // a thousand new records: well over the budget
  store.applyStyle({{"bold", true}});
  EXPECT_EQ(styleOf("J100")->bold, true);
  EXPECT_EQ(styleOf("A1")->italic, true);
  // The step that went over the budget also took the earlier italic step with it, so nothing is
  // left to undo.
  EXPECT_FALSE(store.canUndo());
  EXPECT_EQ(store.state().undoMessage, std::string(kUndoUnavailableText));
  store.undo();  // nothing to undo: the formatting stays
  EXPECT_EQ(styleOf("J100")->bold, true);

  // A small action afterwards is recorded again and clears the notice.
  select("A1");
  store.applyStyle({{"bold", false}});
  EXPECT_TRUE(store.canUndo());
  EXPECT_FALSE(store.state().undoMessage);
}

TEST_F(StylesTest, ATextHoldingALoneSurrogateIsKeptAsTextWithUndo) {
  // What a client's "\ud800" reads as: a text no UTF-8 writer can take as it is.
  const Json changes = *parseJson(R"({"fontFamily":"\ud800","bold":true})").value;
  select("B2:C2");
  store.applyStyle(changes);
  ASSERT_TRUE(styleOf("B2"));
  EXPECT_EQ(styleOf("B2")->bold, true);
  // Neither cell had a style, so both build the same memo key from -1 and the changes, and C2
  // reuses the index interned for B2.
  EXPECT_EQ(styleOf("C2"), styleOf("B2"));
  EXPECT_EQ(stringify(Json(*styleOf("B2")->fontFamily)), R"("\ud800")");
  EXPECT_EQ(store.getUndoHistory().front().description, "Format (2 cells)");
  store.undo();
  EXPECT_FALSE(cell("B2"));
  EXPECT_FALSE(cell("C2"));
}

TEST_F(StylesTest, MemberOrderMakesDistinctStyles) {
  select("A1");
  store.applyStyle({{"bold", true}});
  store.applyStyle({{"italic", true}});
  select("B1");
  // B1 starts without a style, so italic alone becomes entry 2, after bold at 0 and {bold, italic}
  // at 1. The next call adds entry 3.
  store.applyStyle({{"italic", true}});
  store.applyStyle({{"bold", true}});
  // bold, italic, {bold, italic} and {italic, bold}: four entries.
  ASSERT_EQ(store.state().styles.size(), 4u);
  EXPECT_EQ(styleKey(*styleOf("A1")), R"({"bold":true,"italic":true})");
  EXPECT_EQ(styleKey(*styleOf("B1")), R"({"italic":true,"bold":true})");
  // Replacing a member keeps its place; removing one drops it.
  store.applyStyle({{"italic", false}, {"fontSize", 14}, {"bold", nullptr}});
  EXPECT_EQ(styleKey(*styleOf("B1")), R"({"italic":false,"fontSize":14})");
}

TEST_F(StylesTest, OutsideBordersGoOnTheEdgesOnly) {
  select("A1:C3");
  const BorderSpec line{1.0, std::string("#000000"), std::string("solid")};
  store.applyOutsideBorders(line);
  struct Case {
    const char* ref;
    bool top, right, bottom, left;
  } cases[] = {
      {"A1", true, false, false, true},  {"B1", true, false, false, false}, {"C1", true, true, false, false},
      {"A2", false, false, false, true}, {"C2", false, true, false, false}, {"A3", false, false, true, true},
      {"B3", false, false, true, false}, {"C3", false, true, true, false},
  };
  for (const auto& c : cases) {
    auto s = styleOf(c.ref);
    ASSERT_TRUE(s) << c.ref;
    EXPECT_EQ(s->borderTop.has_value(), c.top) << c.ref;
    EXPECT_EQ(s->borderRight.has_value(), c.right) << c.ref;
    EXPECT_EQ(s->borderBottom.has_value(), c.bottom) << c.ref;
    EXPECT_EQ(s->borderLeft.has_value(), c.left) << c.ref;
  }
  // The centre cell touches no edge, so its changes are nullopt and formatSelection moves on
  // before creating a record.
  EXPECT_FALSE(cell("B2"));
  EXPECT_EQ(styleOf("A1")->borderTop, line);

  // In a one-cell range the start and end coincide, so all four edge conditions hold at once.
  select("B2");
  store.applyOutsideBorders(line);
  EXPECT_TRUE(styleOf("B2")->borderTop && styleOf("B2")->borderRight && styleOf("B2")->borderBottom &&
              styleOf("B2")->borderLeft);
  // No border becomes a JSON null for each edge, which removes the four members. The cell still
  // points at a style, now an empty one.
  store.applyOutsideBorders(std::nullopt);
  EXPECT_EQ(*styleOf("B2"), CellStyle{});
}

TEST_F(StylesTest, ClearFormatKeepsRecordsAndSkipsUndoWhenNothingWasStyled) {
  type("A1", "1");
  select("A1:A2");
  // Typing has already recorded a step, so the count is compared before and after rather than with
  // zero.
  const std::size_t steps = store.getUndoHistory().size();
  store.clearFormat();
  EXPECT_EQ(store.getUndoHistory().size(), steps);
  store.applyStyle({{"italic", true}});
  store.clearFormat();
  EXPECT_FALSE(cell("A1")->styleIndex());
  ASSERT_TRUE(cell("A2"));  // a record left with nothing is kept
  EXPECT_TRUE(cell("A2")->isBlank());
  EXPECT_EQ(store.getUndoHistory().front().description, "Clear format (2 cells)");
}

TEST_F(StylesTest, ClearFormatRefusesOnALockedCell) {
  select("A1:B1");
  store.applyStyle({{"bold", true}});
  protect({{"allowFormatCells", true}});
  // B1 stays locked. Every styled cell is checked before any is cleared, so A1 keeps its style too
  // although it could be edited.
  unlock("A1");
  store.clearFormat();
  EXPECT_EQ(store.state().protectionMessage, kProtectedCellMessage);
  EXPECT_TRUE(cell("A1")->styleIndex());
  EXPECT_TRUE(cell("B1")->styleIndex());
  // Without the format permission the refusal comes from the sheet-level check, before any cell is
  // looked at, hence the different message.
  protect();
  store.applyStyle({{"italic", true}});
  EXPECT_EQ(store.state().protectionMessage, "Cannot format cells on a protected sheet");
}

TEST_F(StylesTest, FormatPainterReplacesTheWholeStyleOnce) {
  select("A1");
  store.applyStyle({{"bold", true}, {"bgColor", "#112233"}});
  select("B1");
  store.applyStyle({{"italic", true}});
  select("C1");
  store.copyFormatPainter();  // no record: an empty style
  EXPECT_TRUE(store.state().formatPainterActive);
  select("A1:B1");
  store.applyFormatPainter();
  EXPECT_FALSE(store.state().formatPainterActive);
  // The painter replaces instead of merging: the copied empty style wipes out bold and bgColor,
  // where applyStyle with no members would have kept them.
  EXPECT_EQ(*styleOf("A1"), CellStyle{});
  EXPECT_EQ(cell("A1")->styleIndex(), cell("B1")->styleIndex());
  EXPECT_EQ(store.getUndoHistory().front().description, "Format painter (2 cells)");
  const std::size_t steps = store.getUndoHistory().size();
  store.applyFormatPainter();  // disarmed: nothing
  EXPECT_EQ(store.getUndoHistory().size(), steps);
}

}  // namespace
}  // namespace vg
