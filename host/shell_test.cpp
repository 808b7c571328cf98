#include "host/shell.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include "host/bridge_state.h"

namespace vg {
namespace {

TEST(Shell, RegistersTheSixServicesInOrder) {
  ShellBuilder builder;
  for (auto& s : defaultServices()) builder.service(std::move(s));
  EXPECT_EQ(builder.serviceNames(),
            (std::vector<std::string>{"dialog", "fs", "shell", "http", "store", "updater"}));
}

TEST(Shell, SetupRegistersTheBridgeAlwaysAndStartsTheApiOnlyWhenSwitchedOn) {
  struct Case {
    std::optional<std::string> raw;
    bool starts;
  };
  const Case cases[] = {
      {" TRUE\t", true}, {"yes", true}, {std::nullopt, false}, {"0", false}, {"1 1", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw ? *c.raw : "<absent>");
    AppHandle app{nullptr, std::make_shared<ManagedState>(), {}, {}};
    std::shared_ptr<BridgeState> launchedWith;
    int launches = 0;
    setupApp(app, c.raw ? std::optional<std::string_view>(*c.raw) : std::nullopt,
             [&](const AppHandle&, std::shared_ptr<BridgeState> bridge) {
               ++launches;
               launchedWith = bridge;
             });
    ASSERT_NE(app.state->bridge(), nullptr);
    EXPECT_EQ(launches, c.starts ? 1 : 0);
    if (c.starts) EXPECT_EQ(launchedWith, app.state->bridge());  // one bridge, shared
  }
}

TEST(Shell, EventRelayForwardsOnlyOnceAttached) {
  struct Recorder : EventPublisher {
    std::vector<std::string> events;
    void publish(std::string_view event, const Json&) override { events.emplace_back(event); }
  };
  EventRelay relay;
  relay.publish("early", nullptr);
  auto recorder = std::make_shared<Recorder>();
  relay.attach(recorder);
  relay.publish("state", Json::object());
  EXPECT_EQ(recorder->events, std::vector<std::string>{"state"});
}

TEST(Shell, ContextThreadHasAnEightMebibyteStack) {
  size_t stack = 0;
  bool ran = runOnThreadWithStack(
      kContextThreadStackBytes,
      [&] {
        pthread_attr_t attr;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
      },
      "vg-test");
  ASSERT_TRUE(ran);
  EXPECT_GE(stack, size_t{8'388'608});
}

}  // namespace
}  // namespace vg
