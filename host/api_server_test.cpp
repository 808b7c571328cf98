/*
 * Checks the automation API end to end: the fixture tests open real loopback connections to an
 * `ApiServer` on a free port and compare status, headers and body. A test calls `start` first,
 * then sends; an admitted request is registered in the shared bridge and handed to the fixture's
 * emitter. The emitter stays silent, lets `script` answer, or posts the payload to the core
 * thread, and the reply comes back through the bridge. Payloads and recorded calls cross those
 * threads under one mutex. The last two tests need no server and check the route table and
 * `freezeCount` directly.
 */
#include "host/api_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "core/automation/api_dispatcher.h"
#include "host/api_records.h"
#include "host/api_routes.h"
#include "host/api_test_client.h"
#include "host/api_token.h"
#include "host/bridge_state.h"
#include "host/core_loop.h"

namespace vg {
namespace {

using testing::exchange;
using testing::HttpReply;
using testing::rawRequest;

// Gives a complete header line, line end included, so that tests can join it with other header
// lines by plain concatenation.
std::string tokenHeader() { return "x-api-token: " + apiToken() + "\r\n"; }
const std::string kJson = "Content-Type: application/json\r\n";

// A server on a free port whose core is a small registry on its own thread; `script`, when set,
// answers in the core's place with any reply the test wants.
class ApiServerTest : public ::testing::Test {
 protected:
  // Must run before `send`, which reads the port from `server`. It is not a SetUp because tests
  // choose their own reply wait and connection cap.
  void start(std::chrono::milliseconds wait = std::chrono::seconds(10),
             size_t maxConnections = kApiMaxConnections) {
    addApiMethod(registry, "get_sheets", [](const Json&) {
      return MethodResult::success(Json::array({{{"id", "s1"}, {"name", "Sheet 1"}}}));
    });
    addApiMethod(registry, "list_sheets", [](const Json&) { return MethodResult::success(Json::array()); });
    addApiMethod(registry, "echo", [](const Json& p) { return MethodResult::success(p); });
    // The call is recorded before the failure switch is looked at, so a refused call still counts
    // in `calls`. The failure text reaches the client with "Error: " in front of it.
    addApiMethod(registry, "set_frozen_rows", [this](const Json& p) {
      record("set_frozen_rows", p);
      if (failRows) return MethodResult::failure("rows refused");
      return MethodResult::success(Json{{"ok", true}});
    });
    addApiMethod(registry, "set_frozen_cols", [this](const Json& p) {
      record("set_frozen_cols", p);
      return MethodResult::success(Json{{"ok", true}});
    });
    ApiState state;
    state.bridge = bridge;
    // Runs on a server worker, not on the test's thread. An empty answer means "sent", so all
    // three ways out look like success to the server, even when no reply will follow.
    state.emitter = [this](const std::string& payload) -> std::optional<std::string> {
      ++emitted;
      {
        // The lock covers only the append. Payloads are kept before `silent` is looked at, so
        // unanswered requests are listed too.
        std::lock_guard lock(mutex);
        payloads.push_back(payload);
      }
      if (silent) return std::nullopt;
      auto request = *parseJson(payload).value;
      const uint64_t id = request["id"].get<uint64_t>();
      // The script replies from inside the emitter call, so the reply can reach the bridge before
      // the emitter has returned. This works only because the server registers the pending entry
      // before it emits.
      if (script) {
        script(id);
        return std::nullopt;
      }
      // The payload is copied into the task because the emitter's argument is a reference that
      // need not outlive the call. The registry's methods therefore run on the core thread.
      core.post([this, payload] { answerBridgeRequest(registry, payload, bridge); });
      return std::nullopt;
    };
    ApiServerOptions options;
    // The system picks a free port, and `send` asks the server which one it got; test runs do not
    // collide with each other or with a running application.
    options.port = 0;
    options.replyWait = wait;
    options.threads = 2;
    options.maxConnections = maxConnections;
    // The development server's origin is left out on purpose: the cross-origin test expects it to
    // be allowed without being listed.
    options.allowedOrigins = {"http://127.0.0.1:5555", "https://127.0.0.1:5555"};
    server = std::make_unique<ApiServer>(std::move(state), std::move(options));
  }

  // Called from registry methods on the core thread while the test's thread may read `calls`,
  // hence the lock.
  void record(const std::string& name, const Json& params) {
    std::lock_guard lock(mutex);
    calls.push_back(Json{{"method", name}, {"params", params}});
  }

  HttpReply send(const std::string& method, const std::string& target, const std::string& headers,
                 const std::string& body = {}) {
    return exchange(server->port(), rawRequest(method, target, headers, body));
  }

  // Polls up to 400 times with 5 ms between, so it gives up after about two seconds. The condition
  // is evaluated once more at the end and must therefore be harmless to repeat.
  bool waitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 400 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return condition();
  }

  std::shared_ptr<BridgeState> bridge = std::make_shared<BridgeState>();
  MethodRegistry registry;
  CoreLoop core;
  std::unique_ptr<ApiServer> server;
  // Receives the bridge's request id, which a reply must carry to be accepted. Set it before
  // sending the request it is meant to answer; `silent` takes precedence over it.
  std::function<void(uint64_t)> script;
  std::atomic<bool> silent{false};
  // Counts every emitter call, silent ones included, so a test can prove that a request was
  // refused before it got to the core.
  std::atomic<int> emitted{0};
  // Read on the core thread without a lock, so change it only while no request is under way.
  bool failRows = false;
  std::mutex mutex;
  std::vector<std::string> payloads;
  std::vector<Json> calls;
};

// Each row breaks one rule, and the status shows which layer spoke first. An unknown path without
// a token gives 401 and with one 404, so the token check comes before the router. The health paths
// need no token, but only when spelled exactly: "/health/" gives 401 without a token and 404 with
// it.
TEST_F(ApiServerTest, RequestsAreRefusedInLayerOrderWithTheirTexts) {
  start();
  const std::string token = tokenHeader();
  std::string upper = apiToken();
  // The token is compared with its case, so the upper-case form must be refused. The cast matters
  // because toupper is undefined for negative char values.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // One byte over the limit, and only spaces: it would fail as JSON too, so the 413 shows that the
  // size is judged before the text is parsed.
  const std::string big(kMaxApiBodyBytes + 1, ' ');
  struct Case {
    std::string method, target, headers, body;
    int status;
    // Empty means the exact text is not compared, for example where it would contain the JSON
    // parser's own wording; the prefix checks in the loop still apply.
    std::string replyBody;
    // Compared for every row, so the default also asserts that replies other than 405 name no
    // methods.
    std::string allow = {};
  };
  const std::string kToken401 = "Missing or invalid X-Api-Token header";
  const std::string kType415 = "Expected request with `Content-Type: application/json`";
  // The body rows separate three refusals: a wrong or absent content type is 415 before the body
  // is parsed, text that is not JSON is 400, and valid JSON of the wrong shape is 422. Duplicate
  // members count as wrong shape. HEAD appears in the Allow lists wherever GET does.
  const std::vector<Case> cases = {
      {"GET", "/api/sheets", "", "", 401, kToken401},
      {"GET", "/api/nowhere", "", "", 401, kToken401},
      {"GET", "/api/nowhere", token, "", 404, ""},
      {"GET", "/api/sheets", "x-api-token: " + upper + "\r\n", "", 401, kToken401},
      {"GET", "/api/sheets", "x-api-token: " + apiToken().substr(1) + "\r\n", "", 401, kToken401},
      {"GET", "/api/sheets", token + "X-Api-Token: wrong\r\n", "", 405, "",
       "POST"},  // placeholder, fixed below
      {"GET", "/api/sheets", "X-API-TOKEN: wrong\r\n" + token, "", 401, kToken401},
      {"GET", "/health?x=1", "", "", 200, R"({"app":"Vellumgrid","status":"ok","version":"0.2.2"})"},
      {"POST", "/api/health", "", "", 405, "", "GET,HEAD"},
      {"GET", "/health/", "", "", 401, kToken401},
      {"GET", "/health/", token, "", 404, ""},
      {"GET", "/HEALTH", token, "", 404, ""},
      {"POST", "/api/sheets", token, "", 405, "", "GET,HEAD"},
      {"DELETE", "/api/cells", token, "", 405, "", "GET,HEAD,POST"},
      {"GET", "/api/undo", token, "", 405, "", "POST"},
      {"HEAD", "/api/undo", token, "", 405, "", "POST"},
      {"POST", "/api/sort", token, "{}", 415, kType415},
      {"POST", "/api/sort", token + "Content-Type: text/plain\r\n", "{}", 415, kType415},
      {"POST", "/api/sort", token + kJson, "{\"col\":", 400, ""},
      {"POST", "/api/sort", token + kJson, big, 413,
       "Failed to buffer the request body: length limit exceeded"},
      {"POST", "/api/cells", token + kJson, "{}", 422,
       "Failed to deserialize the JSON body into the target type: missing field `cells`"},
      {"POST", "/api/cells", token + kJson, R"({"cells":[],"cells":1})", 422,
       "Failed to deserialize the JSON body into the target type: duplicate field `cells`"},
      {"POST", "/api/cells", token + kJson, R"("text")", 422, ""},
      {"POST", "/api", token + kJson, R"({"id":1})", 422,
       "Failed to deserialize the JSON body into the target type: missing field `method`"},
      {"POST", "/api", token + kJson, R"({"method":5})", 422, ""},
      {"POST", "/api", token + kJson, R"(["get_sheets"])", 422, ""},
      {"POST", "/api/formula/evaluate", token + kJson, R"({"formula":1})", 422, ""},
      {"GET", "/api/cells", token, "", 400, "Failed to deserialize query string: missing field `range`"},
      {"GET", "/api/cells?range=A1&range=B2", token, "", 400,
       "Failed to deserialize query string: duplicate field `range`"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    Case c = cases[i];
    if (i == 5) {  // the first of two token headers counts: a valid one first passes
      c = {"GET", "/api/sheets", token + "X-Api-Token: wrong\r\n", "", 200, ""};
    }
    SCOPED_TRACE(c.method + " " + c.target + " #" + std::to_string(i));
    const HttpReply r = send(c.method, c.target, c.headers, c.body);
    EXPECT_EQ(r.status, c.status);
    if (!c.replyBody.empty()) EXPECT_EQ(r.body, c.replyBody);
    if (c.status == 404 || c.status == 405) EXPECT_EQ(r.body, "");
    // Only the prefix is fixed; what follows is the parser's message. The target is part of the
    // condition because the range query rows are also 400 but have a text of their own.
    if (c.status == 400 && c.target == "/api/sort")
      EXPECT_TRUE(r.body.starts_with("Failed to parse the request body as JSON: ")) << r.body;
    if (c.status == 422)
      EXPECT_TRUE(r.body.starts_with("Failed to deserialize the JSON body into the target type: ")) << r.body;
    // Refusals that carry a text are plain text, not JSON; 404 and 405 have an empty body and are
    // left out.
    if (c.status >= 400 && c.status != 404 && c.status != 405)
      EXPECT_EQ(r.header("content-type"), "text/plain; charset=utf-8");
    EXPECT_EQ(r.header("allow"), c.allow);
    // Expected on every reply, even when the request named no origin, so that a cache does not
    // serve one origin's answer to another.
    EXPECT_EQ(r.header("vary"), "origin, access-control-request-method, access-control-request-headers");
  }
  // Nothing refused above reached the core.
  EXPECT_EQ(emitted.load(), 1);
}

TEST_F(ApiServerTest, RecordReadersNameTheRecordAndReadArraysByPosition) {
  start();
  const std::string h = tokenHeader() + kJson;
  auto text = send("POST", "/api/cells", h, R"("text")");
  EXPECT_NE(text.body.find("struct SetCellsBody"), std::string::npos) << text.body;
  auto num = send("POST", "/api", h, R"({"method":5})");
  EXPECT_NE(num.body.find("invalid type: integer `5`, expected a string"), std::string::npos) << num.body;
  // An array fills the record in the order id, method, params. The first test covers the short
  // form: an array holding just one string is refused with 422.
  auto positional = send("POST", "/api", h, R"(["x","echo",{"a":1}])");
  EXPECT_EQ(positional.status, 200);
  EXPECT_EQ(positional.body, R"({"id":"x","result":{"a":1},"error":null})");
  // A JSON content type with parameters or a "+json" subtype is JSON.
  auto suffixed =
      send("POST", "/api", tokenHeader() + "Content-Type: application/vnd.vg+json; charset=utf-8\r\n",
           R"({"method":"echo"})");
  // A request without `params` reaches the method as an empty object, which echo hands back, while
  // an absent id comes back as null.
  EXPECT_EQ(suffixed.body, R"({"id":null,"result":{},"error":null})");
}

// The client's id may be absent, a number or a string and returns unchanged; it is separate from
// the number the bridge uses to match replies.
TEST_F(ApiServerTest, GenericRouteEchoesTheClientIdAndTheCoreErrors) {
  start();
  const std::string h = tokenHeader() + kJson;
  auto ok = send("POST", "/api", h, R"({"method":"get_sheets"})");
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.header("content-type"), "application/json");
  EXPECT_EQ(ok.body, R"({"id":null,"result":[{"id":"s1","name":"Sheet 1"}],"error":null})");
  // Method names are matched with their case, so this spelling is unknown although "get_sheets" is
  // registered.
  auto unknown = send("POST", "/api", h, R"({"id":7,"method":"Get_Sheets","params":null})");
  EXPECT_EQ(unknown.status, 500);
  EXPECT_EQ(unknown.body, R"({"id":7,"result":null,"error":"Error: Unknown method: Get_Sheets"})");
  // Native commands are not automation methods.
  auto token = send("POST", "/api", h, R"({"id":"t","method":"get_api_token"})");
  EXPECT_EQ(token.body, R"({"id":"t","result":null,"error":"Error: Unknown method: get_api_token"})");
}

TEST_F(ApiServerTest, CrossOriginLayerAnswersPreflightsAndNamesOnlyAllowedOrigins) {
  start();
  // Neither the path nor a token matters here: the cross-origin layer answers the preflight
  // itself, before the token check and the router see it.
  auto preflight = send("OPTIONS", "/anything/at/all", "Origin: http://localhost:1427\r\n");
  EXPECT_EQ(preflight.status, 200);
  EXPECT_EQ(preflight.body, "");
  EXPECT_EQ(preflight.header("access-control-allow-methods"), "GET,POST,PUT,DELETE,OPTIONS");
  EXPECT_EQ(preflight.header("access-control-allow-headers"), "content-type,x-api-token");
  EXPECT_EQ(preflight.header("access-control-allow-origin"), "http://localhost:1427");
  EXPECT_FALSE(preflight.has("access-control-allow-credentials"));
  EXPECT_FALSE(preflight.has("access-control-max-age"));

  for (const std::string origin :
       {"http://localhost:1427", "http://127.0.0.1:5555", "https://127.0.0.1:5555"}) {
    auto r = send("GET", "/health", "Origin: " + origin + "\r\n");
    // The reply repeats the one origin that asked, not the whole list or a wildcard. Scheme and
    // port are part of an origin, which is why the http and https forms are listed separately.
    EXPECT_EQ(r.header("access-control-allow-origin"), origin);
  }
  // A foreign origin does not cause a refusal: with a valid token the request is served, and only
  // the header is missing. It is then the browser that keeps the reply from the foreign page.
  auto foreign = send("GET", "/api/sheets", tokenHeader() + "Origin: http://evil.example\r\n");
  EXPECT_EQ(foreign.status, 200);
  EXPECT_FALSE(foreign.has("access-control-allow-origin"));
}

TEST_F(ApiServerTest, HeadRunsTheGetHandlerWithoutABody) {
  start();
  auto health = send("HEAD", "/health", "");
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.body, "");
  // The length of the body that GET would send, the 52 bytes of the health JSON, although none of
  // them are sent.
  EXPECT_EQ(health.header("content-length"), "52");
  auto sheets = send("HEAD", "/api/sheets", tokenHeader());
  EXPECT_EQ(sheets.status, 200);
  EXPECT_EQ(sheets.body, "");
  // HEAD on a core route really makes the call; the health request accounts for no emission.
  EXPECT_EQ(emitted.load(), 1);
}

TEST_F(ApiServerTest, NoInputRoutesIgnoreAnyBodyAndJsonRoutesPassTheBodyOn) {
  start();
  silent = false;
  // Answers every request with the same result, so the test can look at the payload texts alone,
  // whatever the method.
  script = [this](uint64_t id) { bridge->respond(id, Json{{"id", id}, {"result", true}}); };
  auto undo = send("POST", "/api/undo", tokenHeader(), "this is not json");
  EXPECT_EQ(undo.status, 200);
  EXPECT_EQ(undo.body, R"({"result":true})");
  // The body limit applies only where the body is read: more than the maximum on a route without
  // input still gives 200, not 413.
  auto hugeNoInput = send("POST", "/api/undo", tokenHeader(), std::string(kMaxApiBodyBytes + 10, 'x'));
  EXPECT_EQ(hugeNoInput.status, 200);
  send("POST", "/api/sort", tokenHeader() + kJson, "null");
  // The query value is decoded before it is passed on: "%3A" becomes a colon and "+" a space,
  // giving "A1:B2 x".
  send("GET", "/api/cells?range=A1%3AB2+x", tokenHeader());
  // The cells record forwards only the member it knows, so `other` must be gone from the payload.
  send("POST", "/api/cells", tokenHeader() + kJson, R"({"other":1,"cells":[{"row":0}]})");
  send("POST", "/api/formula/evaluate", tokenHeader() + kJson, R"({"formula":"=1+1"})");
  std::lock_guard lock(mutex);
  // Bridge ids count up from 0 in sending order, so index and id agree. Payload 1 is the undo with
  // the oversized body. The formula payload gains a null `context` because the client sent none.
  ASSERT_EQ(payloads.size(), 6u);
  EXPECT_EQ(payloads[0], R"({"id":0,"method":"undo","params":{}})");
  EXPECT_EQ(payloads[2], R"({"id":2,"method":"sort_column","params":null})");
  EXPECT_EQ(payloads[3], R"({"id":3,"method":"get_cells","params":{"range":"A1:B2 x"}})");
  EXPECT_EQ(payloads[4], R"({"id":4,"method":"set_cells","params":{"cells":[{"row":0}]}})");
  EXPECT_EQ(payloads[5],
            R"({"id":5,"method":"evaluate_formula","params":{"formula":"=1+1","context":null}})");
}

// The short wait keeps the first row, which gets no reply, from taking ten seconds. The message is
// a fixed text and says 10s whatever the wait is.
TEST_F(ApiServerTest, BridgeJudgesEveryKindOfReply) {
  start(std::chrono::milliseconds(300));
  struct Case {
    std::function<void(BridgeState&, uint64_t)> reply;
    int status;
    std::string body;
  };
  // The table is built before any request exists, so the text "ID" stands in for the id and is
  // swapped for the real one on sending. Rows with another id, or none, go out as written.
  auto with = [](Json reply) {
    return [reply](BridgeState& b, uint64_t id) {
      Json r = reply;
      if (r.is_object() && r.contains("id") && r["id"] == "ID") r["id"] = id;
      b.respond(id, r);
    };
  };
  // The order of judgement shows in the rows: first the reply must be an object, then its id
  // usable, then equal to the request's. After that a non-null error wins over a result, and one
  // that is not a string is written out as JSON text. A null error counts as absent, but a null
  // result is a success because the member is there.
  const std::vector<Case> cases = {
      {[](BridgeState&, uint64_t) {}, 500, R"({"error":"frontend did not respond within 10s"})"},
      {[](BridgeState& b, uint64_t id) { b.removePending(id); }, 500,
       R"({"error":"frontend bridge closed the request without responding"})"},
      {with(Json::array({1})), 500, R"({"error":"frontend reply was not a JSON object"})"},
      {with(Json{{"id", "3"}, {"result", 1}}), 500, R"({"error":"frontend reply had no usable request id"})"},
      {with(Json{{"id", 3.5}, {"result", 1}}), 500, R"({"error":"frontend reply had no usable request id"})"},
      {with(Json{{"id", -1}, {"result", 1}}), 500, R"({"error":"frontend reply had no usable request id"})"},
      {with(Json{{"result", 1}}), 500, R"({"error":"frontend reply had no usable request id"})"},
      {[](BridgeState& b, uint64_t id) {
         // The first argument finds the waiting request, the id inside the reply is what gets
         // checked; here they differ by one.
         b.respond(id, Json{{"id", id + 1}, {"result", 1}});
       },
       500, R"({"error":"frontend reply id did not match the request"})"},
      {with(Json{{"id", "ID"}, {"error", "boom"}}), 500, R"({"error":"boom"})"},
      {with(Json{{"id", "ID"}, {"error", 5}, {"result", 1}}), 500, R"({"error":"5"})"},
      {with(Json{{"id", "ID"}, {"error", false}}), 500, R"({"error":"false"})"},
      {with(Json{{"id", "ID"}, {"error", {{"a", 1}}}}), 500, R"({"error":"{\"a\":1}"})"},
      {with(Json{{"id", "ID"}, {"error", nullptr}, {"result", 5}}), 200, R"({"result":5})"},
      {with(Json{{"id", "ID"}, {"result", nullptr}}), 200, R"({"result":null})"},
      {with(Json{{"id", "ID"}, {"error", nullptr}}), 500,
       R"({"error":"frontend reply carried neither a result nor an error"})"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    script = [this, &cases, i](uint64_t id) { cases[i].reply(*bridge, id); };
    auto r = send("GET", "/api/state", tokenHeader());
    EXPECT_EQ(r.status, cases[i].status);
    EXPECT_EQ(r.body, cases[i].body);
    EXPECT_EQ(r.header("content-type"), "application/json");
    // Polled, since the entry may go a moment after the client has its reply; the next row starts
    // from an empty registry.
    EXPECT_TRUE(waitFor([&] { return bridge->pendingCount() == 0; }));
  }
}

TEST_F(ApiServerTest, ReplyAfterTheWaitIsDroppedAndLeavesNothingPending) {
  start(std::chrono::milliseconds(100));
  silent = true;
  auto r = send("GET", "/api/stats", tokenHeader());
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, R"({"error":"frontend did not respond within 10s"})");
  EXPECT_EQ(bridge->pendingCount(), 0u);
  // Id 0 belongs to the request that just timed out, the first one this server sent.
  bridge->respond(0, Json{{"id", 0}, {"result", 1}});  // late: nobody waits for it any more
  EXPECT_EQ(bridge->pendingCount(), 0u);
}

// Arrays nested `depth` deep around a zero.
std::string nested(int depth) { return std::string(depth, '[') + "0" + std::string(depth, ']'); }

// Handing a body to the core wraps it in a further object: a sort body of depth d becomes a
// payload of depth d + 1. The core's reader must therefore take more than the HTTP layer's limit,
// or the deepest accepted body would never be answered.
TEST_F(ApiServerTest, EveryBodyTheHttpLayerAcceptsIsOneTheCoreCanReadAndAnswer) {
  // A request the core cannot read would wait out this whole time instead of being answered.
  start(std::chrono::seconds(5));
  const int deepest = kMaxApiJsonDepth;
  struct Case {
    std::string target;
    std::function<std::string(int depth)> body;  // a body nested `depth` deep in all
  };
  // Where the nesting sits inside an object, that object is one level itself, so the arrays get d
  // - 1.
  const std::vector<Case> cases = {
      {"/api", [](int d) { return R"({"method":"echo","params":)" + nested(d - 1) + "}"; }},
      {"/api/sort", [](int d) { return nested(d); }},
      {"/api/cells", [](int d) { return R"({"cells":)" + nested(d - 1) + "}"; }},
      {"/api/formula/evaluate", [](int d) { return R"({"formula":"=1","context":)" + nested(d - 1) + "}"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const auto t0 = std::chrono::steady_clock::now();
    auto accepted = send("POST", c.target, tokenHeader() + kJson, c.body(deepest));
    // Two seconds lie well below the five-second wait, so a request that was only timed out cannot
    // pass as answered.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    // A method the small registry lacks answers 500 with an error text. That is as good as 200
    // here, since the core must have read the request to say so.
    EXPECT_TRUE(accepted.status == 200 || accepted.status == 500) << accepted.status;
    EXPECT_EQ(accepted.body.find("did not respond"), std::string::npos) << accepted.body;

    auto refused = send("POST", c.target, tokenHeader() + kJson, c.body(deepest + 1));
    EXPECT_EQ(refused.status, 400);
    EXPECT_TRUE(refused.body.starts_with("Failed to parse the request body as JSON: ")) << refused.body;
  }
  // The generic route's params come back as they went.
  auto echoed = send("POST", "/api", tokenHeader() + kJson,
                     R"({"method":"echo","params":)" + nested(deepest - 1) + "}");
  EXPECT_EQ(echoed.status, 200);
  EXPECT_NE(echoed.body.find(nested(deepest - 1)), std::string::npos);
  EXPECT_EQ(bridge->pendingCount(), 0u);
}

TEST_F(ApiServerTest, FullRegistryRefusesAtOnceAndAdmitsAgainWhenOneEnds) {
  start();
  // `registerPending` answers empty on success and a text on refusal. The ids start at a million
  // to keep clear of the server's own, which count up from 0.
  for (uint64_t id = 1'000'000; id < 1'000'000 + BridgeState::kMaxPending; ++id)
    ASSERT_FALSE(bridge->registerPending(id, [](BridgeState::Reply) {}));
  EXPECT_TRUE(bridge->registerPending(5'000'000, [](BridgeState::Reply) {}).has_value());
  auto refused = send("GET", "/api/sheets", tokenHeader());
  EXPECT_EQ(refused.status, 500);
  EXPECT_EQ(refused.body, R"({"error":"too many in-flight API requests; try again shortly"})");
  // A full registry is noticed before the emitter is called, so the core never sees the refused
  // request.
  EXPECT_EQ(emitted.load(), 0);
  bridge->removePending(1'000'000);
  auto admitted = send("GET", "/api/sheets", tokenHeader());
  EXPECT_EQ(admitted.status, 200);
  // The admitted request used the one freed place and gave it back, leaving the count one below
  // the limit.
  EXPECT_EQ(bridge->pendingCount(), BridgeState::kMaxPending - 1);
}

TEST_F(ApiServerTest, ClientThatHangsUpLeavesNoPendingEntry) {
  // With a wait of 30 seconds the timeout cannot clear the entry within the two seconds `waitFor`
  // allows, so only the hang-up can explain its removal.
  start(std::chrono::seconds(30));
  silent = true;
  const int fd = testing::connectLoopback(server->port());
  testing::sendAll(fd, rawRequest("GET", "/api/state", tokenHeader()));
  // The socket must not be closed before the entry exists; otherwise the count of 0 below would
  // hold without proving anything.
  ASSERT_TRUE(waitFor([&] { return bridge->pendingCount() == 1; }));
  ::close(fd);
  EXPECT_TRUE(waitFor([&] { return bridge->pendingCount() == 0; }));
}

TEST_F(ApiServerTest, ConnectionsThatSendNothingCannotLockClientsOut) {
  const size_t cap = 32;
  // With a cap of 32, the 32 silent connections and the half-sent one make 33, so the server is
  // already one past its limit before a real client comes. A quarter of 33 rounds down to 8
  // connections that must be seen closed.
  start(std::chrono::seconds(10), cap);
  std::vector<int> idle;
  for (size_t i = 0; i < cap; ++i) idle.push_back(testing::connectLoopback(server->port()));
  // One more half-sent request: no complete request either.
  const int partial = testing::connectLoopback(server->port());
  testing::sendAll(partial, "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  idle.push_back(partial);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));

  // At the cap, real clients still get in at once, health and token routes alike.
  for (int i = 0; i < 3; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(send("GET", "/health", "").status, 200);
    EXPECT_EQ(send("GET", "/api/sheets", tokenHeader()).status, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
  }
  // Crowded: the ones that sent nothing are closed within a few seconds, not after the idle minute,
  // at least until the server is no longer crowded.
  EXPECT_GE(testing::countClosedWithin(idle, std::chrono::milliseconds(4000)), idle.size() / 4);
  // Each descriptor is still open on this side, even where the server has closed its end.
  for (int fd : idle) ::close(fd);
}

TEST_F(ApiServerTest, BelowTheCrowdedMarkIdleConnectionsAreLeftAlone) {
  start(std::chrono::seconds(10), 32);
  const int fd = testing::connectLoopback(server->port());
  // One connection out of 32 is far from crowded, so it must outlast a period of the length in
  // which the crowded test sees connections closed.
  EXPECT_EQ(testing::countClosedWithin({fd}, std::chrono::milliseconds(3500)), 0u);
  ::close(fd);
}

TEST_F(ApiServerTest, FreezeForwardsRowsThenColumnsAndStopsAtTheFirstFailure) {
  start();
  // `cols` is missing but is still forwarded, as a count of 0: one request always sets both
  // directions unless the first call fails.
  auto r = send("POST", "/api/freeze", tokenHeader() + kJson, R"({"rows":2})");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, R"({"result":{"ok":true}})");
  {
    // This lock must end with the block. The next request makes the core thread call `record`,
    // which takes the same mutex, and holding it here would block that call until the request
    // timed out.
    std::lock_guard lock(mutex);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], (Json{{"method", "set_frozen_rows"}, {"params", {{"count", 2}}}}));
    EXPECT_EQ(calls[1], (Json{{"method", "set_frozen_cols"}, {"params", {{"count", 0}}}}));
    calls.clear();
  }
  failRows = true;
  auto failed = send("POST", "/api/freeze", tokenHeader() + kJson, R"({"rows":1,"cols":1})");
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(failed.body, R"({"error":"Error: rows refused"})");
  std::lock_guard lock(mutex);
  // Only the rows call was recorded; its failure ended the request before the columns were
  // forwarded.
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(ApiServerTest, KeepAliveConnectionCarriesSeveralRequests) {
  start();
  const int fd = testing::connectLoopback(server->port());
  const std::string one = "GET /api/sheets HTTP/1.1\r\nHost: x\r\n" + tokenHeader() + "\r\n";
  // All three requests go out in one write, so the server must find where each ends in the bytes
  // it has. The last asks for the connection to be closed, which is what ends the read loop.
  testing::sendAll(fd, one + one + "GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  std::string in;
  char buf[4096];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) in.append(buf, static_cast<size_t>(n));
  ::close(fd);
  size_t count = 0;
  // Counts status lines in the joined replies; the step by one moves past the match just found.
  for (size_t pos = 0; (pos = in.find("HTTP/1.1 200", pos)) != std::string::npos; ++pos) ++count;
  EXPECT_EQ(count, 3u);
}

TEST_F(ApiServerTest, ClientWaitingForContinueGetsItAndThenTheReply) {
  start();
  const int fd = testing::connectLoopback(server->port());
  const std::string body = R"({"method":"echo","params":[1]})";
  testing::sendAll(fd, "POST /api HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + tokenHeader() + kJson +
                           "Expect: 100-continue\r\nContent-Length: " + std::to_string(body.size()) +
                           "\r\n\r\n");
  char buf[4096];
  // The body has not been sent yet, so the server can have nothing to say beyond the interim
  // reply, and the bytes can be compared exactly.
  const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), "HTTP/1.1 100 Continue\r\n\r\n");
  testing::sendAll(fd, body);
  std::string in;
  for (ssize_t m; (m = ::recv(fd, buf, sizeof buf, 0)) > 0;) in.append(buf, static_cast<size_t>(m));
  ::close(fd);
  EXPECT_EQ(testing::parseReply(in).body, R"({"id":null,"result":[1],"error":null})");
}

TEST_F(ApiServerTest, SolverFailuresNamingAnInvalidRequestAnswer400AndUpsertChoosesByExisting) {
  start();
  std::string error;
  // `error` is captured by reference, so the loop changes the reply by assigning the text and can
  // leave the script in place.
  script = [this, &error](uint64_t id) { bridge->respond(id, Json{{"id", id}, {"error", error}}); };
  const std::string h = tokenHeader() + kJson;
  // The status depends on how the error text begins, "Error: " included: the third row names an
  // invalid request without that prefix and stays 500.
  for (const auto& [text, status] : std::vector<std::pair<std::string, int>>{
           {"Error: invalid solver request: no variables", 400},
           {"Error: solver failed", 500},
           {"invalid solver request:", 500},
       }) {
    error = text;
    EXPECT_EQ(send("POST", "/api/solver", h, "{}").status, status) << text;
  }
  // Through the generic route the same failure is a plain 500.
  error = "Error: invalid solver request: no variables";
  EXPECT_EQ(send("POST", "/api", h, R"({"method":"solver_run"})").status, 500);

  script = [this](uint64_t id) { bridge->respond(id, Json{{"id", id}, {"result", true}}); };
  // Only the boolean true selects the update; the string "true" counts as not existing and leads
  // to a define.
  send("POST", "/api/named-ranges/upsert", h, R"({"name":"N","existing":true})");
  send("POST", "/api/named-ranges/upsert", h, R"({"name":"N","existing":"true"})");
  std::lock_guard lock(mutex);
  // The solver requests above were recorded as well, so the two upserts are found from the end of
  // the list.
  ASSERT_GE(payloads.size(), 2u);
  EXPECT_NE(payloads[payloads.size() - 2].find(R"("method":"update_named_range")"), std::string::npos);
  EXPECT_NE(payloads.back().find(R"("method":"define_named_range")"), std::string::npos);
}

TEST(ApiRoutes, EveryPathOnceInRegistrationOrder) {
  const auto& routes = apiRoutes();
  ASSERT_EQ(routes.size(), 85u);
  EXPECT_EQ(routes.front().path, "/api");
  EXPECT_EQ(routes[4].path, "/api/formula/evaluate");
  EXPECT_EQ(routes[routes.size() - 2].path, "/health");
  EXPECT_EQ(routes.back().path, "/api/health");
  std::set<std::string_view> seen;
  std::map<RouteShape, size_t> shapes;
  for (const auto& r : routes) {
    EXPECT_TRUE(seen.insert(r.path).second) << r.path;
    // Compares addresses, not contents: the lookup must return the entry of this very table.
    EXPECT_EQ(findApiRoute(r.path), &r);
    // Counted per method, not per path. The counts checked below add up to 92 for 85 paths, since
    // a path such as "/api/protection" answers more than one method.
    for (const auto& m : r.methods) ++shapes[m.shape];
  }
  // 33 routes take no input and 51 pass a JSON body on (the solver's among them); one route each reads
  // the range query, the cells record and the formula record, chooses by a body member, makes two calls,
  // or names the method; two answer health.
  EXPECT_EQ(shapes[RouteShape::NoInput], 33u);
  EXPECT_EQ(shapes[RouteShape::JsonBody] + shapes[RouteShape::Solver], 51u);
  for (auto shape : {RouteShape::RangeQuery, RouteShape::SetCells, RouteShape::Formula,
                     RouteShape::NamedRangeUpsert, RouteShape::Freeze, RouteShape::Generic})
    EXPECT_EQ(shapes[shape], 1u);
  EXPECT_EQ(shapes[RouteShape::Health], 2u);
  EXPECT_EQ(allowHeader(*findApiRoute("/api/protection")), "GET,HEAD,POST");
}

// Anything that is not a non-negative integer literal gives 0, even whole values written as 2.0 or
// 1e2. Larger integers keep their low 32 bits: 4294967298 is 2^32 + 2 and gives 2, and 2^64 - 1
// gives 4294967295. The last row, 2^64, no longer fits a 64-bit integer and gives 0.
TEST(FreezeCount, TakesOnlyPlainNonNegativeIntegers) {
  struct Case {
    std::string body;
    uint32_t rows;
  };
  const std::vector<Case> cases = {
      {R"({"rows":2})", 2},
      {R"({"rows":0})", 0},
      {R"({"rows":-1})", 0},
      {R"({"rows":2.5})", 0},
      {R"({"rows":2.0})", 0},
      {R"({"rows":1e2})", 0},
      {R"({"rows":"3"})", 0},
      {R"({"rows":4294967298})", 2},
      {R"({"rows":18446744073709551615})", 4294967295u},
      {R"({})", 0},
      {R"([2])", 0},
      {R"({"rows":18446744073709551616})", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(freezeCount(*parseJson(c.body).value, "rows"), c.rows);
  }
}

}  // namespace
}  // namespace vg
