// The comment, link and image methods: what each writes, that each marks the workbook modified, and how
// bad parameters and refusals answer without changing anything.
#include <gtest/gtest.h>

#include "core/automation/api_test_world.h"
#include "core/automation/api_method_frame.h"
#include "core/model/feature_records.h"

namespace vg::testing {
namespace {

// Gives a pointer into the active sheet's own cells, or null when the sheet holds no such cell. A
// caller that can't be sure the cell exists has to test the result before using it.
const Cell* cellAt(World& w, std::string_view a1) { return w.sheet().cells.find(at(a1)); }

// One table covers writing and removing. The remove cases start from a cell that already has all
// three texts, because an empty start would pass even if the method did nothing.
TEST(CellNoteMethods, EachWritesOrRemovesItsText) {
  // Builds a check from a cell name, a pointer to one of Cell's getters and the wanted text. A
  // want of nullopt means the text is gone while the cell itself is still there, since a missing
  // cell fails the check.
  auto has = [](std::string_view a1, auto member, std::optional<std::string> want) {
    return [=](World& w) {
      const Cell* c = cellAt(w, a1);
      return c && (c->*member)() == want;
    };
  };
  auto withNotes = [](World& w) {
    w.store.setCellComment(0, 0, "old");
    w.store.setCellHyperlink(0, 0, "https://old.example");
    w.store.setCellImage(0, 0, "https://old.example/p.png");
  };
  // Rows and columns count from 0 but A1 names count rows from 1, so row 4, col 3 is D5 and row 9,
  // col 9 is J10.
  runMethodCases({
      {"set_comment", params({{"row", 4}, {"col", 3}, {"comment", "check"}}), api::ok(), true, has("D5", &Cell::comment, "check")},
      {"remove_comment", params({{"row", 0}, {"col", 0}}), api::ok(), true, has("A1", &Cell::comment, std::nullopt), withNotes},
      {"set_hyperlink", params({{"row", 0}, {"col", 0}, {"url", "mailto:a@b.c"}}), api::ok(), true, has("A1", &Cell::hyperlink, "mailto:a@b.c")},
      {"remove_hyperlink", params({{"row", 0}, {"col", 0}}), api::ok(), true, has("A1", &Cell::hyperlink, std::nullopt), withNotes},
      {"set_image", params({{"row", 0}, {"col", 0}, {"imageUrl", "data:image/png;base64,AA"}}), api::ok(), true, has("A1", &Cell::imageUrl, "data:image/png;base64,AA")},
      {"remove_image", params({{"row", 0}, {"col", 0}}), api::ok(), true, has("A1", &Cell::imageUrl, std::nullopt), withNotes},
      // Removing what is not there still answers ok and marks the workbook, as every one of them does.
      {"remove_comment", params({{"row", 9}, {"col", 9}}), api::ok(), true, [](World& w) { return !cellAt(w, "J10"); }},
  });
}

TEST(CellNoteMethods, BadParametersAndRefusalsChangeNothing) {
  struct Case {
    std::string method;
    Json params;
    std::string error;
    // Runs on the new world before the call, for refusals that depend on the sheet's state rather
    // than on the parameters.
    std::function<void(World&)> setup = nullptr;
  };
  // The sizes sit one past their bounds: 100001 against 100000, 8193 against 8192, and 2147483648
  // against the largest 32-bit index. The javascript address is short enough to pass imageBound,
  // so that refusal comes from the store action.
  const std::vector<Case> cases = {
      {"set_comment", {{"row", 0}, {"col", 0}}, "Error: comment must be a text"},
      {"set_comment", {{"row", 0}, {"col", 0}, {"comment", 5}}, "Error: comment must be a text"},
      {"set_comment", {{"row", 0.5}, {"col", 0}, {"comment", "x"}}, "Error: row must be an integer from 0 to 2147483647"},
      {"set_comment", {{"row", 0}, {"col", 2147483648.0}, {"comment", "x"}}, "Error: col must be an integer from 0 to 2147483647"},
      {"set_comment", {{"row", 0}, {"col", 0}, {"comment", std::string(100'001, 'x')}}, "Error: comment must be at most 100000 characters"},
      {"set_hyperlink", {{"row", 0}, {"col", 0}, {"url", std::string(8'193, 'x')}}, "Error: url must be at most 8192 characters"},
      {"set_image", {{"row", 0}, {"col", 0}, {"imageUrl", "javascript:alert(1)"}}, "Error: Only http, https and data:image addresses can be used for images."},
      {"remove_image", {{"col", 0}}, "Error: row must be an integer from 0 to 2147483647"},
      {"set_hyperlink", {{"row", 0}, {"col", 0}, {"url", "https://x.org"}},
       "Error: This cell is on a protected sheet. To make changes, unprotect the sheet.",
       [](World& w) { w.sheet().protection = Json{{"enabled", true}}; }},
  };
  for (const auto& c : cases) {
    World w;
    if (c.setup) c.setup(w);
    // Counted after the setup, so that only cells added or dropped by the call itself can make a
    // difference.
    const auto before = w.sheet().cells.size();
    MethodResult r = w.call(c.method, c.params);
    EXPECT_FALSE(r.ok) << c.method << " " << c.error;
    EXPECT_EQ(r.error, c.error) << c.method;
    EXPECT_FALSE(w.app.isDirty()) << c.method << " " << c.error;
    EXPECT_EQ(w.sheet().cells.size(), before) << c.method;
    // A1 is filled in a new World, which is why the pointer is used untested. The count above
    // would miss a text written to this existing cell, so its three texts are looked at directly.
    EXPECT_FALSE(cellAt(w, "A1")->comment() || cellAt(w, "A1")->hyperlink() || cellAt(w, "A1")->imageUrl());
  }
}

}  // namespace
}  // namespace vg::testing
