/*
 * Runs the health probe against a small local web server whose answer depends on the path asked
 * for. The fixture starts that server and a client whose scope check accepts any host, and the
 * tests then vary the status, the timing and the scope check. The two timing tests measure on the
 * steady clock.
 */
#include "host/api_access.h"

#include <gtest/gtest.h>

#include <chrono>

#include "host/http_client.h"
#include "host/loopback_web_server.h"

namespace vg {
namespace {

using testing::httpResponse;
using testing::LoopbackAnswer;
using testing::LoopbackWebServer;

LoopbackAnswer route(const std::string& target) {
  if (target == "/ok/api/health") return {httpResponse(200, "OK", R"({"ok":true})")};
  if (target == "/created/api/health") return {httpResponse(204, "No Content", "")};
  if (target == "/missing/api/health") return {httpResponse(404, "Not Found", "")};
  if (target == "/moved/api/health") return {httpResponse(302, "Found", "", "Location: /ok/api/health\r\n")};
  // Ten bytes of body are announced and one is sent, so the client keeps waiting for the other
  // nine.
  return {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{", true};  // silent: never completes
}

class ApiAccessTest : public ::testing::Test {
 protected:
  std::string url(const std::string& prefix) {
    return "http://127.0.0.1:" + std::to_string(server.httpPort()) + prefix + "/api/health";
  }
  LoopbackWebServer server{route, {"localhost"}};
  CurlHttpClient client{[](std::string_view) { return true; }};
};

TEST_F(ApiAccessTest, OnlyASuccessStatusInTimeCounts) {
  const struct {
    const char* prefix;
    // "/moved" points to a path that answers 200, so false here also shows that the probe does not
    // follow redirects.
    bool enabled;
  } cases[] = {{"/ok", true}, {"/created", true}, {"/missing", false}, {"/moved", false}};
  for (const auto& c : cases) EXPECT_EQ(probeLocalRestHealth(client, url(c.prefix)), c.enabled) << c.prefix;
}

TEST_F(ApiAccessTest, ASilentPortAnswersFalseAtTheTimeOut) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(probeLocalRestHealth(client, url("/silent")));
  const auto took = std::chrono::steady_clock::now() - start;
  // Just under the default time-out of 1500 ms, with 100 ms of slack for timer differences.
  EXPECT_GE(took, std::chrono::milliseconds(1400));
  EXPECT_LT(took, std::chrono::milliseconds(3000));
}

TEST_F(ApiAccessTest, ARefusedPortAnswersFalseAtOnce) {
  // A port just closed: nothing listens there any more.
  std::string closed;
  {
    LoopbackWebServer gone{route, {"localhost"}};
    // The port has to be read here, because the server is destroyed at the end of this block.
    closed = "http://127.0.0.1:" + std::to_string(gone.httpPort()) + "/api/health";
  }
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(probeLocalRestHealth(client, closed));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
}

TEST_F(ApiAccessTest, AScopeRefusalAndAnotherProgramOnThePortAreNotOurs) {
  CurlHttpClient refusing{[](std::string_view) { return false; }};
  // The same address answers 200 to the fixture's client, so the refusal comes from the scope
  // check.
  EXPECT_FALSE(probeLocalRestHealth(refusing, url("/ok")));
  // Whatever answers on the port, the API is off while this process's server does not listen.
  EXPECT_FALSE(apiAccessEnabled(false, client));
}

}  // namespace
}  // namespace vg
