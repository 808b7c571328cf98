#include "host/ui_server.h"

#include <brotli/decode.h>
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <thread>

#include "host/api_test_client.h"
#include "host/app_context.h"

namespace vg {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

constexpr const char* kPolicy = "default-src 'self'; script-src 'self'";
// A small message bound, so a test can pass it without sending hundreds of megabytes.
constexpr size_t kTestMessageBound = 64 * 1024;

class UiServerTest : public ::testing::Test {
 protected:
  UiServerTest() {
    registry.add("echo", [](const Json& p) { return MethodResult::success(p); });
    registry.add("fails", [](const Json&) { return MethodResult::failure("it failed"); });
    registry.add("kind", [](const Json& p) {
      return MethodResult::success(p.contains("bytes") && p["bytes"].is_binary() ? "bytes" : "values");
    });
    registry.add("text", [](const Json&) { return MethodResult::successText("{\"pre\":\"written\"}"); });
    UiServerOptions options;
    options.secret = makeChannelSecret();
    options.contentSecurityPolicy = kPolicy;
    options.assets = embeddedAssets();
    options.maxMessageBytes = kTestMessageBound;
    server = std::make_unique<UiServer>(options, [this](const std::string& m, Json p, MethodReply reply) {
      if (!registry.call(m, p, reply)) reply(MethodResult::failure("command " + m + " not found"));
    });
    secret = server->pageUrl().substr(server->pageUrl().find('#') + 1);
  }

  std::string host() const { return "127.0.0.1:" + std::to_string(server->port()); }

  http::response<http::string_body> get(const std::string& target, const std::string& hostHeader,
                                        http::verb verb = http::verb::get, const std::string& acceptEncoding = "") {
    net::io_context ioc;
    tcp::socket socket(ioc);
    socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), server->port()));
    http::request<http::string_body> req(verb, target, 11);
    req.set(http::field::host, hostHeader);
    if (!acceptEncoding.empty()) req.set(http::field::accept_encoding, acceptEncoding);
    http::write(socket, req);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(socket, buffer, res);
    return res;
  }

  // Opens the channel; answers the handshake's error (none when the socket was accepted).
  beast::error_code open(websocket::stream<tcp::socket>& ws, const std::string& target,
                         std::optional<std::string> origin, const std::string& hostHeader) {
    ws.next_layer().connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), server->port()));
    ws.set_option(websocket::stream_base::decorator([origin](websocket::request_type& req) {
      if (origin) req.set(http::field::origin, *origin);
    }));
    beast::error_code ec;
    ws.handshake(hostHeader, target, ec);
    return ec;
  }

  Json roundTrip(websocket::stream<tcp::socket>& ws, const Json& message) {
    ws.text(true);
    ws.write(net::buffer(message.dump()));
    beast::flat_buffer buffer;
    ws.read(buffer);
    return Json::parse(beast::buffers_to_string(buffer.data()));
  }

  MethodRegistry registry;
  std::unique_ptr<UiServer> server;
  std::string secret;
};

TEST_F(UiServerTest, ServesThePageWithThePolicyHeader) {
  ASSERT_EQ(secret.size(), 64u);
  EXPECT_EQ(server->pageUrl(), server->origin() + "/#" + secret);

  auto res = get("/", host());
  EXPECT_EQ(res.result(), http::status::ok);
  EXPECT_EQ(res["Content-Security-Policy"], kPolicy);
  EXPECT_EQ(res[http::field::content_type], "text/html; charset=utf-8");
  EXPECT_EQ(res.body(), *unpackAsset(embeddedAssets(), "/index.html"));
  EXPECT_EQ(get("/index.html", host()).body(), res.body());

  for (const auto& asset : embeddedAssets()) {
    auto r = get(std::string(asset.key), host());
    EXPECT_EQ(r.result(), http::status::ok) << asset.key;
    EXPECT_EQ(r.body().size(), asset.unpackedSize) << asset.key;
    EXPECT_EQ(std::string(r[http::field::content_type]), contentTypeFor(asset.key));
  }
  EXPECT_EQ(get("/missing.js", host()).result(), http::status::not_found);
  EXPECT_EQ(get("/", host(), http::verb::post).result(), http::status::method_not_allowed);
}

TEST_F(UiServerTest, SendsTheStoredBrotliToABrowserThatTakesIt) {
  for (const auto& asset : embeddedAssets()) {
    SCOPED_TRACE(asset.key);
    auto packed = get(std::string(asset.key), host(), http::verb::get, "gzip, deflate, br, zstd");
    EXPECT_EQ(packed.result(), http::status::ok);
    EXPECT_EQ(packed[http::field::content_encoding], "br");
    EXPECT_EQ(packed[http::field::vary], "Accept-Encoding");
    EXPECT_EQ(std::string(packed[http::field::content_type]), contentTypeFor(asset.key));
    std::string unpacked(asset.unpackedSize, '\0');
    size_t size = unpacked.size();
    ASSERT_EQ(BrotliDecoderDecompress(packed.body().size(), reinterpret_cast<const uint8_t*>(packed.body().data()),
                                      &size, reinterpret_cast<uint8_t*>(unpacked.data())),
              BROTLI_DECODER_RESULT_SUCCESS);
    EXPECT_EQ(unpacked, *unpackAsset(embeddedAssets(), asset.key));

    auto refused = get(std::string(asset.key), host(), http::verb::get, "gzip, br;q=0");
    EXPECT_EQ(refused[http::field::content_encoding], "");
    EXPECT_EQ(refused[http::field::vary], "Accept-Encoding");
    EXPECT_EQ(refused.body(), unpacked);
  }
  // Replies that are not page files keep their plain text.
  auto missing = get("/missing.js", host(), http::verb::get, "br");
  EXPECT_EQ(missing.result(), http::status::not_found);
  EXPECT_EQ(missing[http::field::content_encoding], "");
  EXPECT_EQ(missing.body(), "Not found\n");
}

TEST_F(UiServerTest, RefusesOtherHostNames) {
  const std::string port = std::to_string(server->port());
  for (const std::string& bad : std::vector<std::string>{"localhost:" + port, "evil.example:" + port,
                                                         "127.0.0.1", "127.0.0.1:1", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(get("/", bad).result(), http::status::forbidden);
  }
}

TEST_F(UiServerTest, ChannelNeedsTheSecretOurOriginAndOurHost) {
  const std::string origin = server->origin();
  struct Case {
    const char* name;
    std::string target;
    std::optional<std::string> origin;
    std::string host;
  };
  const Case refused[] = {
      {"no secret", "/channel", origin, host()},
      {"empty secret", "/channel?token=", origin, host()},
      {"wrong secret", "/channel?token=" + std::string(64, '0'), origin, host()},
      {"secret prefix", "/channel?token=" + secret.substr(0, 63), origin, host()},
      {"no origin", "/channel?token=" + secret, std::nullopt, host()},
      {"other origin", "/channel?token=" + secret, "http://evil.example", host()},
      {"localhost origin", "/channel?token=" + secret, "http://localhost:" + std::to_string(server->port()),
       host()},
      {"wrong host", "/channel?token=" + secret, origin, "localhost:" + std::to_string(server->port())},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    net::io_context ioc;
    websocket::stream<tcp::socket> ws(ioc);
    EXPECT_EQ(open(ws, c.target, c.origin, c.host), websocket::error::upgrade_declined);
  }
}

TEST_F(UiServerTest, ChannelCarriesRequestsRepliesAndEvents) {
  net::io_context ioc;
  websocket::stream<tcp::socket> ws(ioc);
  ASSERT_FALSE(open(ws, "/channel?token=" + secret, server->origin(), host()));

  EXPECT_EQ(roundTrip(ws, {{"id", 1}, {"method", "echo"}, {"params", {{"a", "é"}}}}),
            (Json{{"id", 1}, {"result", {{"a", "é"}}}}));
  EXPECT_EQ(roundTrip(ws, {{"id", "x"}, {"method", "echo"}}),
            (Json{{"id", "x"}, {"result", Json::object()}}));
  EXPECT_EQ(roundTrip(ws, {{"id", 2}, {"method", "fails"}}), (Json{{"id", 2}, {"error", "it failed"}}));
  EXPECT_EQ(roundTrip(ws, {{"id", 3}, {"method", "nope"}}),
            (Json{{"id", 3}, {"error", "command nope not found"}}));
  EXPECT_EQ(roundTrip(ws, {{"method", "echo"}}),
            (Json{{"id", nullptr}, {"error", "invalid channel request"}}));

  // Too deep to parse safely: refused, and the connection stays usable.
  ws.write(net::buffer(std::string(10000, '[')));
  beast::flat_buffer deep;
  ws.read(deep);
  EXPECT_EQ(Json::parse(beast::buffers_to_string(deep.data()))["error"], "invalid channel request");

  server->publish("state", {{"n", 1}});
  beast::flat_buffer buffer;
  ws.read(buffer);
  EXPECT_EQ(Json::parse(beast::buffers_to_string(buffer.data())),
            (Json{{"event", "state"}, {"data", {{"n", 1}}}}));
}

// Replies and events reach the page in the order the core made them, also when requests come faster
// than they are answered (the page's mirror relies on it: a query's reply must not overtake an event
// published after it).
TEST_F(UiServerTest, RepliesAndEventsKeepTheCoresOrder) {
  // Methods run on a thread of their own, as on the core thread.
  net::io_context core;
  auto work = net::make_work_guard(core);
  std::thread coreThread([&core] { core.run(); });
  UiServerOptions options;
  options.secret = secret;
  options.contentSecurityPolicy = kPolicy;
  options.assets = embeddedAssets();
  UiServer* events = nullptr;
  UiServer ordered(options, [&core, &events](const std::string& m, Json p, MethodReply reply) {
    net::post(core, [m, p = std::move(p), reply = std::move(reply), &events] {
      if (m == "emit") events->publish("changed", p);
      reply(MethodResult::success(p));
    });
  });
  events = &ordered;
  // The core thread ends before the server does, also when an assertion returns early.
  struct Join {
    decltype(work)& w;
    std::thread& t;
    ~Join() {
      w.reset();
      t.join();
    }
  } join{work, coreThread};

  net::io_context ioc;
  websocket::stream<tcp::socket> ws(ioc);
  ws.next_layer().connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), ordered.port()));
  ws.set_option(websocket::stream_base::decorator(
      [&ordered](websocket::request_type& req) { req.set(http::field::origin, ordered.origin()); }));
  ws.handshake("127.0.0.1:" + std::to_string(ordered.port()), "/channel?token=" + secret);
  constexpr int kRequests = 400;
  ws.text(true);
  for (int i = 0; i < kRequests; ++i) {
    ws.write(net::buffer(Json{{"id", i}, {"method", i % 2 ? "emit" : "query"}, {"params", {{"n", i}}}}.dump()));
  }
  // Each "emit" sends its event, then its reply; nothing is passed by what came after it.
  int next = 0;
  bool eventSeen = false;
  while (next < kRequests) {
    beast::flat_buffer buffer;
    ws.read(buffer);
    const Json m = Json::parse(beast::buffers_to_string(buffer.data()));
    if (m.contains("event")) {
      ASSERT_EQ(m["data"]["n"], next) << "an event came before the replies to earlier requests";
      eventSeen = true;
      continue;
    }
    ASSERT_EQ(m["id"], next);
    EXPECT_EQ(eventSeen, next % 2 == 1) << next;
    eventSeen = false;
    ++next;
  }
}

// A message over the bound closes its own connection with a close frame that says why; other
// connections go on, and so does the closed one's server.
TEST_F(UiServerTest, MessageOverTheBoundClosesOnlyItsConnection) {
  net::io_context ioc;
  websocket::stream<tcp::socket> other(ioc);
  ASSERT_FALSE(open(other, "/channel?token=" + secret, server->origin(), host()));

  for (size_t size : {kTestMessageBound + 1, kTestMessageBound * 8}) {
    SCOPED_TRACE(size);
    websocket::stream<tcp::socket> ws(ioc);
    ASSERT_FALSE(open(ws, "/channel?token=" + secret, server->origin(), host()));
    // A request exactly at the bound is still read.
    std::string atBound = R"({"id":1,"method":"echo","params":{"s":")";
    atBound += std::string(kTestMessageBound - atBound.size() - 3, 'a') + "\"}}";
    ASSERT_EQ(atBound.size(), kTestMessageBound);
    const size_t atBoundText = atBound.size() - 42;
    EXPECT_EQ(roundTrip(ws, Json::parse(atBound))["result"]["s"].get<std::string>().size(), atBoundText);

    std::string over = R"({"id":2,"method":"echo","params":{"s":")";
    over += std::string(size - over.size() - 3, 'a') + "\"}}";
    ws.text(true);
    beast::error_code ec;
    ws.write(net::buffer(over), ec);
    beast::flat_buffer buffer;
    ws.read(buffer, ec);
    EXPECT_EQ(ec, websocket::error::closed);
    EXPECT_EQ(ws.reason().code, websocket::close_code::too_big);
    EXPECT_EQ(std::string(ws.reason().reason.c_str()),
              "channel message larger than " + std::to_string(kTestMessageBound) + " bytes");
  }
  EXPECT_EQ(roundTrip(other, {{"id", 3}, {"method", "echo"}, {"params", {{"a", 1}}}})["result"],
            (Json{{"a", 1}}));
}

// Byte arrays reach the method as bytes; a message of more values than its size allows is refused
// before it is built; a reply written as JSON text goes out as it is.
TEST_F(UiServerTest, MessagesAreReadWithinTheirValueBound) {
  net::io_context ioc;
  websocket::stream<tcp::socket> ws(ioc);
  ASSERT_FALSE(open(ws, "/channel?token=" + secret, server->origin(), host()));

  Json bytes = Json::array();
  for (int i = 0; i < 5000; ++i) bytes.push_back(i % 256);
  EXPECT_EQ(roundTrip(ws, {{"id", 1}, {"method", "kind"}, {"params", {{"bytes", bytes}}}})["result"],
            "bytes");
  EXPECT_EQ(roundTrip(ws, {{"id", 2}, {"method", "kind"}, {"params", {{"bytes", {1, 300}}}}})["result"],
            "values");
  auto echoed = roundTrip(ws, {{"id", 3}, {"method", "echo"}, {"params", {{"bytes", {0, 255}}}}});
  EXPECT_EQ(echoed["result"]["bytes"], (Json{0, 255}));

  // Far more values than the allowance and the message's size allow, in a message within the size bound
  // (on a server with the real bound).
  std::string dense = R"({"id":4,"method":"echo","params":{"v":[)";
  for (size_t i = 0; i <= 2 * UiServer::kMessageValueAllowance; ++i) dense += "[],";
  dense += "0]}}";
  server.reset();
  UiServerOptions options;
  options.secret = secret;
  options.contentSecurityPolicy = kPolicy;
  options.assets = embeddedAssets();
  server = std::make_unique<UiServer>(options, [this](const std::string& m, Json p, MethodReply reply) {
    if (!registry.call(m, p, reply)) reply(MethodResult::failure("command " + m + " not found"));
  });
  websocket::stream<tcp::socket> big(ioc);
  ASSERT_FALSE(open(big, "/channel?token=" + secret, server->origin(), host()));
  big.text(true);
  big.write(net::buffer(dense));
  beast::flat_buffer buffer;
  big.read(buffer);
  EXPECT_EQ(Json::parse(beast::buffers_to_string(buffer.data()))["error"], "invalid channel request");

  EXPECT_EQ(roundTrip(big, {{"id", 5}, {"method", "text"}}),
            (Json{{"id", 5}, {"result", {{"pre", "written"}}}}));
}

TEST_F(UiServerTest, ConnectionsThatSendNothingCannotKeepThePageOut) {
  net::io_context ioc;
  std::vector<std::unique_ptr<tcp::socket>> idle;
  for (size_t i = 0; i < UiServer::kMaxConnections; ++i) {
    idle.push_back(std::make_unique<tcp::socket>(ioc));
    idle.back()->connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), server->port()));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The page's channel gets in at once, and so does a page request.
  websocket::stream<tcp::socket> ws(ioc);
  ASSERT_FALSE(open(ws, "/channel?token=" + secret, server->origin(), host()));
  EXPECT_EQ(roundTrip(ws, Json{{"id", 1}, {"method", "echo"}, {"params", {{"a", 1}}}})["result"],
            (Json{{"a", 1}}));
  EXPECT_EQ(get("/", host()).result(), http::status::ok);
  // Crowded: the ones that sent nothing are closed within a few seconds, at least until the server is
  // no longer crowded.
  std::vector<int> fds;
  for (auto& s : idle) fds.push_back(s->native_handle());
  EXPECT_GE(testing::countClosedWithin(fds, std::chrono::milliseconds(4000)), idle.size() / 4);
  // The channel is no idle connection: it stays.
  EXPECT_EQ(roundTrip(ws, Json{{"id", 2}, {"method", "echo"}, {"params", 2}})["result"], 2);
}

TEST(UiServerStop, ReleasesEverythingTheServerHeld) {
  auto held = std::make_shared<int>(1);
  std::weak_ptr<int> watch = held;
  net::io_context ioc;
  tcp::socket idle(ioc);
  websocket::stream<tcp::socket> ws(ioc);
  {
    UiServerOptions options;
    options.secret = makeChannelSecret();
    UiServer server(options, [held](const std::string&, const Json& p, MethodReply reply) {
      reply(MethodResult::success(p));
    });
    held.reset();
    // A pending accept, a connection waiting for its request, an open channel and an event on its way.
    idle.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), server.port()));
    ws.next_layer().connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), server.port()));
    ws.set_option(websocket::stream_base::decorator(
        [origin = server.origin()](websocket::request_type& req) { req.set(http::field::origin, origin); }));
    ws.handshake("127.0.0.1:" + std::to_string(server.port()), "/channel?token=" + options.secret);
    server.publish("changed", Json{{"x", 1}});
    server.stop();
    server.publish("after", Json());  // a late event is dropped
  }
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace vg
