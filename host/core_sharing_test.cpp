// A long automation request shares the core thread: the health check, the page's channel and other
// callers are answered while it runs, nothing sees it half done, the page's edits keep their order, and
// the request still ends with its answer. Real servers on free loopback ports, wired as the program wires
// them.
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <future>
#include <thread>

#include "core/app/app_state.h"
#include "core/automation/workbook_methods.h"
#include "core/store/store_methods.h"
#include "core/store/workbook_store.h"
#include "core/support/clock.h"
#include "host/api_records.h"
#include "host/api_server.h"
#include "host/api_test_client.h"
#include "host/api_token.h"
#include "host/app_context.h"
#include "host/bridge_state.h"
#include "host/core_loop.h"
#include "host/ui_server.h"

namespace vg {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using SteadyClock = std::chrono::steady_clock;

// What "still answered" means here: far above the few milliseconds a call takes, far below the seconds
// the long request needs.
constexpr auto kPrompt = std::chrono::milliseconds(100);

class CoreSharingTest : public ::testing::Test {
 protected:
  CoreSharingTest() {
    installWorkbookApiMethods(registry, store, app);
    installStoreMethods(registry, store);
    ApiState state;
    state.bridge = bridge;
    state.emitter = [this](const std::string& payload) -> std::optional<std::string> {
      core.post([this, payload] { answerBridgeRequest(registry, payload, bridge, &core); });
      return std::nullopt;
    };
    ApiServerOptions options;
    options.port = 0;
    options.threads = 2;
    options.replyWait = std::chrono::seconds(60);
    api = std::make_unique<ApiServer>(std::move(state), std::move(options));

    UiServerOptions pageOptions;
    pageOptions.secret = makeChannelSecret();
    pageOptions.contentSecurityPolicy = "default-src 'self'";
    pageOptions.assets = embeddedAssets();
    page = std::make_unique<UiServer>(pageOptions,
                                      [this](const std::string& method, Json params, MethodReply reply) {
                                        core.post([this, method, params = std::move(params), reply] {
                                          if (!registry.call(method, params, reply))
                                            reply(MethodResult::failure("command " + method + " not found"));
                                        });
                                      });
  }
  ~CoreSharingTest() override {
    api->stop();
    page->stop();
  }

  testing::HttpReply send(const std::string& method, const std::string& target,
                          const std::string& body = {}) {
    return testing::apiCall(api->port(), method, target, body);
  }

  template <class F>
  auto onCore(F f) {
    return testing::onLoop(core, std::move(f));
  }

  // The page's side of the channel: one socket, calls answered in turn.
  void openChannel() {
    const std::string secret = page->pageUrl().substr(page->pageUrl().find('#') + 1);
    channel.next_layer().connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), page->port()));
    channel.set_option(
        websocket::stream_base::decorator([origin = page->origin()](websocket::request_type& req) {
          req.set(beast::http::field::origin, origin);
        }));
    channel.handshake("127.0.0.1:" + std::to_string(page->port()), "/channel?token=" + secret);
    channel.text(true);
  }
  Json call(const std::string& method, const Json& params) {
    const int id = ++lastCallId;
    channel.write(net::buffer(Json{{"id", id}, {"method", method}, {"params", params}}.dump()));
    for (;;) {
      beast::flat_buffer buffer;
      channel.read(buffer);
      Json message = Json::parse(beast::buffers_to_string(buffer.data()));
      if (message.contains("id") && message["id"] == id) return message;
    }
  }

  double shownAt(int32_t row, int32_t col) {
    return onCore(
        [&] { return store.state().activeSheet()->cells.find(packKey(row, col))->shownValue().number(); });
  }

  FakeClock clock{1'700'000'000'000};
  WorkbookStore store{clock};
  AppState app;
  MethodRegistry registry;
  std::shared_ptr<BridgeState> bridge = std::make_shared<BridgeState>();
  CoreLoop core;
  std::unique_ptr<ApiServer> api;
  std::unique_ptr<UiServer> page;
  net::io_context channelContext;
  websocket::stream<tcp::socket> channel{channelContext};
  int lastCallId = 0;
};

TEST_F(CoreSharingTest, TheHealthCheckThePageAndOtherCallersAreAnsweredWhileALongRequestRuns) {
  // Column A holds ones; each formula of column B reads all of them (ROW() without a reference is 1), so
  // one edit of A1 recalculates for a second or more, and the request is put back and started again each
  // time it gives way.
  constexpr uint32_t kNumbers = 200'000;
  constexpr uint32_t kReaders = 1'000;
  onCore([&] {
    Sheet& sheet = *const_cast<WorkbookState&>(store.state()).activeSheet();
    for (uint32_t r = 0; r < kNumbers; ++r) sheet.cells.set(packKey(r, 0), Cell(CellValue(1.0)));
    std::vector<WorkbookStore::TypedCell> readers;
    for (uint32_t r = 0; r < kReaders; ++r) readers.push_back({int32_t(r), 1, "=SUM($A$1:$A$200000)+ROW()"});
    store.setCellValues(readers);
    return true;
  });
  ASSERT_EQ(shownAt(0, 1), kNumbers + 1);
  ASSERT_EQ(shownAt(kReaders - 1, 1), kNumbers + 1);
  openChannel();

  auto heavy = std::async(std::launch::async, [&] {
    return send("POST", "/api/cells", R"({"cells":[{"row":0,"col":0,"value":"1001"}]})");
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(150));

  auto timed = [](auto f) {
    const auto start = SteadyClock::now();
    auto result = f();
    return std::make_pair(std::move(result), SteadyClock::now() - start);
  };
  // The health check and a page read: prompt, and the read sees the workbook as before the request.
  const auto [health, healthTook] = timed([&] { return send("GET", "/api/health"); });
  EXPECT_EQ(health.status, 200);
  EXPECT_LT(healthTook, kPrompt);
  const auto [read, readTook] = timed([&] { return call("api:get_cell", {{"row", 0}, {"col", 1}}); });
  EXPECT_EQ(read["result"]["computedValue"], kNumbers + 1) << read.dump();
  EXPECT_LT(readTook, kPrompt);
  // Another caller reads through the API: the same.
  const auto apiRead = send("GET", "/api/cells?range=A1");
  EXPECT_EQ(apiRead.body, R"({"result":[{"ref":"A1","value":1,"computedValue":1}]})");
  // The page edits the cell the request writes, twice: both before the request, in their order.
  for (const char* typed : {"5", "7"}) {
    const Json edited = call("setCellValue", {{"row", 0}, {"col", 0}, {"value", typed}});
    EXPECT_TRUE(edited.contains("result") && !edited.contains("error")) << edited.dump();
  }
  ASSERT_NE(heavy.wait_for(std::chrono::seconds(0)), std::future_status::ready)
      << "the request ended before the calls: it was not long enough to show anything";

  // The request ends with its answer, after the page's edits.
  const testing::HttpReply reply = heavy.get();
  EXPECT_EQ(reply.body, R"({"result":{"ok":true}})");
  EXPECT_EQ(shownAt(0, 0), 1001);
  EXPECT_EQ(shownAt(0, 1), kNumbers - 1 + 1001 + 1);
  EXPECT_EQ(shownAt(kReaders - 1, 1), kNumbers - 1 + 1001 + 1);
  // Undo takes back the request first, then the page's second edit.
  onCore([&] { return store.undo(), true; });
  EXPECT_EQ(shownAt(0, 0), 7);
  EXPECT_EQ(shownAt(0, 1), kNumbers - 1 + 7 + 1);
  onCore([&] { return store.undo(), true; });
  EXPECT_EQ(shownAt(0, 0), 5);
  EXPECT_EQ(bridge->pendingCount(), 0u);
}

// A method can answer after its turn on the core has returned (a solver run answers from later slices,
// a macro from a step that waited); the answer still reaches its caller, whatever the turn left behind.
TEST(BridgeTurn, AnAnswerGivenAfterTheTurnReachesItsCaller) {
  MethodRegistry registry;
  MethodReply later;
  registry.addAsync("api:answer_later", [&](const Json&, MethodReply reply) { later = std::move(reply); });
  auto bridge = std::make_shared<BridgeState>();
  CoreLoop core;
  const uint64_t id = bridge->takeId();
  std::promise<BridgeState::Reply> reply;
  ASSERT_FALSE(bridge->registerPending(id, [&](BridgeState::Reply r) { reply.set_value(std::move(r)); }));
  const std::string payload = bridgeRequestText(id, "answer_later", Json::object());
  testing::onLoop(core, [&] {
    answerBridgeRequest(registry, payload, bridge, &core);
    return true;
  });
  // The turn is over; its frame is gone when the method answers.
  testing::onLoop(core, [&] {
    later(MethodResult::success(42));
    return true;
  });
  auto got = reply.get_future();
  ASSERT_EQ(got.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  const BridgeState::Reply r = got.get();
  ASSERT_TRUE(std::holds_alternative<MethodResult>(r));
  EXPECT_TRUE(std::get<MethodResult>(r).ok);
  EXPECT_EQ(std::get<MethodResult>(r).value, 42);
  EXPECT_EQ(bridge->pendingCount(), 0u);
}

}  // namespace
}  // namespace vg
