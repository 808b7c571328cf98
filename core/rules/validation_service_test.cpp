// The rules at work in the store: the commit of a typed entry, the check after every typed write, and the
// cache that keeps each sheet's rules read between checks.
#include "core/rules/validation_service.h"

#include <gtest/gtest.h>

#include "core/model/addressing.h"
#include "core/store/store_test_fixture.h"
#include "core/support/zone_test_support.h"

namespace vg {
namespace {

using testing::at;

class ValidationStoreTest : public testing::StoreFixture {
 protected:
  ValidationStoreTest() { store.setValidationService(&service); }
  ~ValidationStoreTest() override { store.setValidationService(nullptr); }

  void addRule(std::string_view a1, Json members) {
    members["range"] = cellRangeToJson(testing::range(a1));
    store.addValidationRule(std::move(members));
  }
  // Types `text` into the active cell and commits as Enter does.
  void enter(std::string_view a1, std::string_view text) {
    select(a1);
    store.startEditing(std::string(text));
    store.commitEdit();
  }
  const std::optional<std::string>& warning() const { return store.state().lastValidationWarning; }

  RulesValidationService service{store.state()};
};

const Json kWholeOneToTen{
    {"type", "integer"}, {"operator", "between"}, {"value1", "1"}, {"value2", "10"}, {"errorStyle", "stop"}};

TEST_F(ValidationStoreTest, StopRefusesAndKeepsTheEditorOpen) {
  addRule("C2:C20", kWholeOneToTen);
  enter("C5", "11");
  EXPECT_TRUE(store.state().isEditing);
  EXPECT_EQ(store.state().editValue, "11");
  EXPECT_EQ(warning(), "Value does not meet validation criteria");
  EXPECT_EQ(cell("C5"), nullptr);

  store.setEditValue("5");
  store.commitEdit();
  EXPECT_FALSE(store.state().isEditing);
  EXPECT_EQ(warning(), std::nullopt);
  EXPECT_EQ(shown("C5"), CellValue(5.0));

  enter("C21", "11");  // outside the rule
  EXPECT_EQ(shown("C21"), CellValue(11.0));
}

TEST_F(ValidationStoreTest, WarningAndInfoLetTheEntryThroughWithTheirMessage) {
  for (const char* style : {"warning", "info"}) {
    Json r = kWholeOneToTen;
    r["errorStyle"] = style;
    r["errorMessage"] = std::string("Check ") + style;
    sheet().validationRules.reset();
    addRule("A1", r);
    enter("A1", "99");
    EXPECT_FALSE(store.state().isEditing) << style;
    EXPECT_EQ(shown("A1"), CellValue(99.0)) << style;
    // The check after the write keeps the message.
    EXPECT_EQ(warning(), std::string("Check ") + style);
  }
}

TEST_F(ValidationStoreTest, BlankEntries) {
  addRule("A1", {{"type", "list"}, {"value1", "x,y"}, {"allowBlank", true}});
  addRule("B1", {{"type", "list"}, {"value1", "x,y"}, {"allowBlank", false}});
  enter("A1", "   ");
  EXPECT_FALSE(store.state().isEditing);
  EXPECT_EQ(warning(), std::nullopt);
  enter("B1", "");
  EXPECT_TRUE(store.state().isEditing);
  EXPECT_EQ(warning(), "Value is required");
}

TEST_F(ValidationStoreTest, FormulaEntriesAreCheckedByTheirResult) {
  addRule("C1:C9", kWholeOneToTen);
  type("A1", "5");
  type("A2", "50");
  enter("C1", "=A1");
  EXPECT_FALSE(store.state().isEditing);
  EXPECT_EQ(shown("C1"), CellValue(5.0));
  enter("C2", "=A2");
  EXPECT_TRUE(store.state().isEditing);
  EXPECT_EQ(warning(), "Value does not meet validation criteria");
  EXPECT_EQ(cell("C2"), nullptr);  // nothing was written while checking
  // An error result passes the commit; the check after the write marks it.
  store.setEditValue("=1/0");
  store.commitEdit();
  EXPECT_FALSE(store.state().isEditing);
  EXPECT_EQ(shown("C2"), CellValue("#DIV/0!"));
  EXPECT_EQ(warning(), "Value must be a number");
}

TEST_F(ValidationStoreTest, ProgrammaticWritesAreCheckedAfterwardsNeverBlocked) {
  addRule("A1", kWholeOneToTen);
  type("A1", "42");
  EXPECT_EQ(shown("A1"), CellValue(42.0));
  EXPECT_EQ(warning(), "Value does not meet validation criteria");
  type("A1", "4");
  EXPECT_EQ(warning(), std::nullopt);
  EXPECT_FALSE(store.validateCellValue(sheet().id, 0, 0, CellValue(0.0)).valid);
  EXPECT_TRUE(store.validateCellValue("no such sheet", 0, 0, CellValue(0.0)).valid);
}

TEST_F(ValidationStoreTest, TypedDateUnderADateRulePassesAfterTheWrite) {
  ZoneScope scope("Europe/Berlin");
  addRule("A1", {{"type", "date"},
                 {"operator", "between"},
                 {"value1", "2024-03-01"},
                 {"value2", "2024-03-31"},
                 {"errorStyle", "stop"}});
  enter("A1", "3/31/2024");
  EXPECT_FALSE(store.state().isEditing);
  EXPECT_EQ(warning(), std::nullopt);
}

TEST_F(ValidationStoreTest, RuleChangesReachTheCachedChecks) {
  addRule("A1", kWholeOneToTen);
  enter("A1", "20");
  EXPECT_TRUE(store.state().isEditing);
  store.cancelEdit();
  store.updateValidationRule(0, Json{{"value2", "30"}});
  enter("A1", "20");
  EXPECT_FALSE(store.state().isEditing);
  store.deleteValidationRule(0);
  enter("A1", "-4");
  EXPECT_EQ(shown("A1"), CellValue(-4.0));
  // A whole workbook loaded over the old one brings its own rules.
  Sheet loaded;
  loaded.id = sheet().id;
  loaded.name = "Sheet 1";
  loaded.validationRules = std::vector<Json>{Json{{"type", "number"},
                                                  {"operator", "lessThan"},
                                                  {"value1", "0"},
                                                  {"range", cellRangeToJson(testing::range("A1"))}}};
  std::vector<Sheet> sheets;
  sheets.push_back(std::move(loaded));
  store.loadSheets(std::move(sheets), {}, 0);
  enter("A1", "4");
  EXPECT_TRUE(store.state().isEditing);
}

}  // namespace
}  // namespace vg
