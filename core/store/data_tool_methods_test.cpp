// The page's data-tool methods: the sort dialog's column labels, the find state record and event, and
// parameter checks.
#include "core/store/data_tool_methods.h"

#include "core/store/store_test_fixture.h"

namespace vg::testing {
namespace {

struct Events : EventPublisher {
  std::vector<std::pair<std::string, Json>> seen;
  void publish(std::string_view event, const Json& data) override { seen.emplace_back(event, data); }
};

TEST_F(StoreFixture, SortDialogColumnsAreLabelledFromTheFirstRow) {
  EXPECT_EQ(sortDialogColumns(sheet()), Json::parse(R"([{"col":0,"label":"Column A","fromHeader":false}])"));
  type("A1", "Name");
  type("C1", "=1");  // no stored value: labelled by its letters
  type("D2", "5");
  std::vector<std::string> labels;
  for (const Json& c : sortDialogColumns(sheet())) labels.push_back(c["label"]);
  EXPECT_EQ(labels, (std::vector<std::string>{"A: Name", "Column B", "Column C", "Column D"}));
}

TEST_F(StoreFixture, FindStateReachesThePageWithoutTheResultList) {
  MethodRegistry registry;
  Events events;
  installDataToolMethods(registry, store, events);
  type("B2", "ab");
  type("C3", "xab");
  MethodResult r = MethodResult::failure("");
  registry.call("setFindText", {{"text", "ab"}}, [&](MethodResult m) { r = std::move(m); });
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_FALSE(events.seen.empty());
  EXPECT_EQ(events.seen.back().first, "find");
  const Json& state = events.seen.back().second;
  EXPECT_EQ(state["count"], 2);
  EXPECT_EQ(state["findIndex"], 0);
  EXPECT_EQ(state["current"]["row"], 1);
  EXPECT_EQ(state["findText"], "ab");
  EXPECT_FALSE(state.contains("findResults"));
  registry.call("multiSort", {{"levels", {{{"col", -2}}}}}, [&](MethodResult m) { r = std::move(m); });
  EXPECT_EQ(r.error, "col must be an integer from 0 to 2147483647");
  registry.call("insertSubtotals", {{"groupByCol", 0}, {"subtotalCols", {1}}, {"fn", "x"}},
                [&](MethodResult m) { r = std::move(m); });
  EXPECT_EQ(r.error, "Unknown subtotal function: x");
}

}  // namespace
}  // namespace vg::testing
