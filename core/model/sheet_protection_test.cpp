/*
 * Checks the edit and action rules with two tables. Each row gives the protection state as plain
 * values, the loop builds a fresh sheet from them, and the answer is compared with the row's last
 * member, so rows share no state and can be added in any order.
 */
#include "core/model/sheet_protection.h"

#include <gtest/gtest.h>

#include "core/model/addressing.h"

namespace vg {
namespace {

enum class Lock { kNone, kLockedFalse };

// In a row, `{}` for either of the two optional lists means no list at all, not an empty one. The
// difference matters because an empty locked set would make every cell editable, while no set and
// no ranges lock them all.
struct EditCase {
  const char* name;
  std::optional<Json> protection;
  std::optional<std::vector<std::string>> lockedCells;    // cell keys
  std::optional<std::vector<CellRange>> protectedRanges;  // as stored (any corner order)
  Lock cellLock;
  CellAddress at;
  bool editable;
};

TEST(CanEditCellTest, Table) {
  const Json on = Json{{"enabled", true}};
  const Json off = Json{{"enabled", false}};
  // The case at {2, 1} lies between these corners only once they are put in order, so it fails if
  // the range check takes start as the top left.
  const CellRange b2c3{{2, 2}, {1, 1}};  // C3:B2, stored reversed
  const EditCase cases[] = {
      {"no protection record", std::nullopt, {}, {}, Lock::kNone, {0, 0}, true},
      {"protection disabled", off, {}, {}, Lock::kNone, {0, 0}, true},
      {"enabled missing counts as off", Json::object(), {}, {}, Lock::kNone, {0, 0}, true},
      {"every cell locked by default", on, {}, {}, Lock::kNone, {5, 5}, false},
      {"record unlocked", on, {}, {}, Lock::kLockedFalse, {5, 5}, true},
      {"locked set holds the cell", on, std::vector<std::string>{"0,0"}, {}, Lock::kNone, {0, 0}, false},
      {"locked set lacks the cell", on, std::vector<std::string>{"0,0"}, {}, Lock::kNone, {0, 1}, true},
      {"unlocked record beats the locked set",
       on,
       std::vector<std::string>{"0,0"},
       {},
       Lock::kLockedFalse,
       {0, 0},
       true},
      {"inside a protected range", on, {}, std::vector<CellRange>{b2c3}, Lock::kNone, {2, 1}, false},
      {"outside every protected range", on, {}, std::vector<CellRange>{b2c3}, Lock::kNone, {0, 0}, true},
      {"locked set wins over ranges",
       on,
       std::vector<std::string>{"9,9"},
       std::vector<CellRange>{b2c3},
       Lock::kNone,
       {1, 1},
       true},
  };
  for (const EditCase& c : cases) {
    Sheet sheet = createSheet("s1", "Sheet 1");
    sheet.protection = c.protection;
    if (c.lockedCells) {
      sheet.lockedCells.emplace();
      // The parsed key is used without a check, so each key in the table must be a well-formed
      // "row,col" text.
      for (const std::string& key : *c.lockedCells) sheet.lockedCells->insert(*parsePackedKey(key));
    }
    if (c.protectedRanges) {
      sheet.protectedRanges.emplace();
      for (const CellRange& r : *c.protectedRanges) sheet.protectedRanges->push_back({"p", r});
    }
    if (c.cellLock == Lock::kLockedFalse) {
      Cell cell(CellValue(1.0));
      cell.setLocked(false);
      sheet.cells.set(packAddress(c.at), std::move(cell));
    }
    // All rows run inside one test, so the row's name is added to the failure text to tell which
    // one broke.
    EXPECT_EQ(canEditCell(sheet, c.at.row, c.at.col), c.editable) << c.name;
  }
}

// The "yes" row shows that a flag must be a JSON boolean: text that reads like consent still
// refuses the action.
TEST(IsActionAllowedTest, Table) {
  struct Case {
    std::optional<Json> protection;
    bool allowed;
  } cases[] = {
      {std::nullopt, true},
      {Json{{"enabled", false}}, true},
      {Json{{"enabled", true}, {"allowSort", true}}, true},
      {Json{{"enabled", true}}, false},
      {Json{{"enabled", true}, {"allowSort", "yes"}}, false},
      {Json{{"enabled", true}, {"allowSort", false}, {"allowFilter", true}}, false},
  };
  for (const Case& c : cases) {
    Sheet sheet = createSheet("s1", "Sheet 1");
    sheet.protection = c.protection;
    EXPECT_EQ(isActionAllowed(sheet, "allowSort"), c.allowed)
        << (c.protection ? c.protection->dump() : "none");
  }
}

}  // namespace
}  // namespace vg
