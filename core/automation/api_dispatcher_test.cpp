#include "core/automation/api_dispatcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vg {
namespace {

Json run(const MethodRegistry& registry, const Json& request) {
  Json reply;
  handleApiRequest(registry, request, [&](Json r) { reply = std::move(r); });
  return reply;
}

TEST(ApiDispatcher, RepliesCarryTheIdAndTheResultOrTheClientFormOfTheError) {
  MethodRegistry registry;
  addApiMethod(registry, "echo", [](const Json& p) { return MethodResult::success(p); });
  addApiMethod(registry, "fail", [](const Json&) { return MethodResult::failure("Incorrect password"); });
  addApiMethod(registry, "typed",
               [](const Json&) { return MethodResult::failure(typeErrorText("x is not iterable")); });
  addApiMethod(registry, "throws",
               [](const Json&) -> MethodResult { throw std::runtime_error("bad input"); });
  addApiMethod(registry, "nan", [](const Json&) {
    return MethodResult::success(
        Json{{"a", std::nan("")}, {"b", Json::array({std::numeric_limits<double>::infinity(), 1.5})}});
  });
  registry.add("copy", [](const Json&) { return MethodResult::success("page action"); });

  struct Case {
    Json request;
    Json reply;
  };
  const std::vector<Case> cases = {
      {{{"id", 1}, {"method", "echo"}, {"params", nullptr}}, {{"id", 1}, {"result", Json::object()}}},
      {{{"id", 2}, {"method", "echo"}}, {{"id", 2}, {"result", Json::object()}}},
      {{{"id", 3}, {"method", "echo"}, {"params", {1, 2}}}, {{"id", 3}, {"result", {1, 2}}}},
      {{{"id", 4}, {"method", "fail"}}, {{"id", 4}, {"error", "Error: Incorrect password"}}},
      {{{"id", 5}, {"method", "typed"}}, {{"id", 5}, {"error", "TypeError: x is not iterable"}}},
      {{{"id", 6}, {"method", "throws"}}, {{"id", 6}, {"error", "Error: bad input"}}},
      {{{"id", 7}, {"method", "ECHO"}}, {{"id", 7}, {"error", "Error: Unknown method: ECHO"}}},
      // Page actions share the registry but are not automation methods.
      {{{"id", 8}, {"method", "copy"}}, {{"id", 8}, {"error", "Error: Unknown method: copy"}}},
      {{{"id", 9}, {"method", "nan"}}, {{"id", 9}, {"result", {{"a", nullptr}, {"b", {nullptr, 1.5}}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request.dump());
    EXPECT_EQ(run(registry, c.request), c.reply);
  }
}

TEST(ApiDispatcher, UnreadableRequestTextIsNeverAnswered) {
  MethodRegistry registry;
  bool answered = false;
  handleApiRequestText(registry, "{not json", [&](Json) { answered = true; });
  EXPECT_FALSE(answered);
  handleApiRequestText(registry, R"({"id":0,"method":"x","params":{}})", [&](Json) { answered = true; });
  EXPECT_TRUE(answered);
}

TEST(ApiDispatcher, RequestTooDeepToReadIsStillAnsweredUnderItsId) {
  MethodRegistry registry;
  addApiMethod(registry, "echo", [](const Json& p) { return MethodResult::success(p); });
  auto request = [](int paramsDepth) {
    return R"({"id":41,"method":"echo","params":)" + std::string(paramsDepth, '[') +
           std::string(paramsDepth, ']') + "}";
  };
  std::vector<Json> replies;
  handleApiRequestText(registry, request(kMaxApiRequestDepth - 1), [&](Json r) { replies.push_back(r); });
  handleApiRequestText(registry, request(kMaxApiRequestDepth), [&](Json r) { replies.push_back(r); });
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_TRUE(replies[0].contains("result"));
  EXPECT_EQ(replies[1]["id"], 41);
  EXPECT_EQ(replies[1]["error"],
            "Error: the request could not be read: JSON nested deeper than 256 levels at position 289");
}

}  // namespace
}  // namespace vg
