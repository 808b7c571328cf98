#include "host/web_fetch.h"

#include <gtest/gtest.h>

#include <map>

#include "core/external/public_address.h"
#include "host/loopback_web_server.h"
#include "host/test_support.h"

namespace vg {
namespace {

const std::string kNotPublic = "URL targets a private or otherwise non-public address";
const std::string kResolvesPrivate = "Host resolves to a private or otherwise non-public address";

// Every refusal happens before anything is sent; none of these reach the network (localhost goes
// through the system resolver and is refused at the address check).
TEST(FetchPublicText, RefusalsUnderTheProgramsPolicy) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ftp://files.example/a.csv", "Unsupported URL scheme: ftp"},
      {"https://user@files.example/a.csv", "URLs with embedded credentials are not allowed"},
      {"https://:pw@files.example/a.csv", "URLs with embedded credentials are not allowed"},
      {"http://127.0.0.1:9/a.csv", kNotPublic},
      {"http://10.1.2.3/", kNotPublic},
      {"http://0x7f.1:9/", kNotPublic},
      {"http://2130706433:9/", kNotPublic},
      {"http://[::1]:9/", kNotPublic},
      {"http://[fe80::1]/", kNotPublic},
      {"http://[::ffff:8.8.8.8]/", kNotPublic},
      {"http://[64:ff9b::808:808]/", kNotPublic},
      {"http://localhost:9/", kResolvesPrivate},
  };
  for (const auto& [url, error] : cases) {
    const auto result = fetchPublicText(url);
    EXPECT_FALSE(result) << url;
    EXPECT_EQ(result.error, error) << url;
  }
  for (const std::string bad : {"no scheme here", "http://256.0.0.1/", "http:// spaced.example/"}) {
    const auto invalid = fetchPublicText(bad);
    EXPECT_FALSE(invalid) << bad;
    EXPECT_TRUE(invalid.error.starts_with("Invalid URL: ")) << invalid.error;
  }
  EXPECT_EQ(fetchPublicText("http://example.org/" + std::string(kMaxUrlLength, 'a')).error,
            "Invalid URL: the address is longer than 32768 characters");
}

// Names answered from a table; every look-up is recorded.
class TableResolver : public HostResolver {
 public:
  std::map<std::string, std::vector<std::string>> table;
  std::vector<std::string> asked;
  Outcome<std::vector<std::string>> lookup(const std::string& host, long) override {
    asked.push_back(host);
    const auto it = table.find(host);
    if (it == table.end()) return Outcome<std::vector<std::string>>::fail("no such name in the test table");
    return Outcome<std::vector<std::string>>::ok(it->second);
  }
};

constexpr uint64_t kLimit = 8ull << 20;

// The routes of the loopback server; `port` is the plain listener's, `tlsPort` the TLS one's.
testing::LoopbackAnswer route(const std::string& target, unsigned short port, unsigned short tlsPort) {
  using testing::httpResponse;
  const std::string self = "http://public.test:" + std::to_string(port);
  if (target == "/ok") return {httpResponse(200, "OK", "hello")};
  if (target.starts_with("/hop/")) {
    const int left = std::stoi(target.substr(5));
    if (left == 0) return {httpResponse(200, "OK", "arrived")};
    return {httpResponse(302, "Found", "", "Location: /hop/" + std::to_string(left - 1) + "\r\n")};
  }
  if (target == "/relative/start") return {httpResponse(301, "Moved", "", "Location: ../ok\r\n")};
  if (target == "/303") return {httpResponse(303, "See Other", "", "Location: " + self + "/ok\r\n")};
  if (target == "/to-private")
    return {httpResponse(302, "Found", "", "Location: http://private.test:" + std::to_string(port) + "/ok\r\n")};
  if (target == "/to-mixed")
    return {httpResponse(307, "Temporary", "", "Location: http://mixed.test:" + std::to_string(port) + "/ok\r\n")};
  if (target == "/to-loopback-literal")
    return {httpResponse(308, "Permanent", "", "Location: http://127.0.0.2:" + std::to_string(port) + "/ok\r\n")};
  if (target == "/to-credentials")
    return {httpResponse(302, "Found", "", "Location: http://u:p@public.test:" + std::to_string(port) + "/ok\r\n")};
  if (target == "/to-https")
    return {httpResponse(302, "Found", "", "Location: https://public.test:" + std::to_string(tlsPort) + "/ok\r\n")};
  if (target == "/no-location") return {httpResponse(302, "Found", "")};
  if (target == "/bad-location") return {httpResponse(302, "Found", "", "Location: /caf\xC3\xA9\r\n")};
  if (target == "/invalid-target") return {httpResponse(302, "Found", "", "Location: http://[::1/\r\n")};
  if (target == "/status/300") return {httpResponse(300, "Multiple Choices", "", "Location: /ok\r\n")};
  if (target == "/status/304") return {"HTTP/1.1 304 Not Modified\r\nLocation: /ok\r\nConnection: close\r\n\r\n"};
  if (target == "/status/404") return {httpResponse(404, "Nope", "missing")};
  if (target == "/status/599") return {httpResponse(599, "Odd", "")};
  if (target == "/exact") return {httpResponse(200, "OK", std::string(kLimit, 'a'))};
  if (target == "/announced-over")  // the headers promise one byte too many; no body follows
    return {"HTTP/1.1 200 OK\r\nContent-Length: 8388609\r\nConnection: close\r\n\r\n"};
  if (target == "/unannounced-over") {
    std::string body = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
    body.append(kLimit + 1, 'a');
    return {body};
  }
  if (target == "/bad-utf8") return {httpResponse(200, "OK", "a\xFF" "b\xC3")};
  if (target == "/stall") return {"", true};
  if (target == "/stall-body")
    return {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\npartial", true};
  return {httpResponse(500, "Internal Server Error", "unknown route")};
}

class WebFetchServer : public ::testing::Test {
 protected:
  WebFetchServer()
      : server_([this](const std::string& target) { return route(target, port_, tlsPort_); },
                {"public.test"}) {
    port_ = server_.httpPort();
    tlsPort_ = server_.httpsPort();
    resolver_.table = {{"public.test", {"127.0.0.1"}},
                       {"wrong.test", {"127.0.0.1"}},
                       {"private.test", {"10.0.0.1"}},
                       {"mixed.test", {"127.0.0.1", "10.0.0.1"}},
                       {"empty.test", {}}};
  }

  // The test's policy: exactly 127.0.0.1 besides the public addresses, so the server can be reached.
  PublicWebFetch fetcher(long timeoutMs = 10'000) {
    return PublicWebFetch(
        resolver_,
        [](std::string_view a) -> std::optional<std::string> {
          if (a == "127.0.0.1") return std::nullopt;
          return ensurePublicAddress(a);
        },
        server_.caPem(), timeoutMs);
  }
  std::string http(const std::string& path) const {
    return "http://public.test:" + std::to_string(port_) + path;
  }

  unsigned short port_ = 0, tlsPort_ = 0;
  TableResolver resolver_;
  testing::LoopbackWebServer server_;
};

TEST_F(WebFetchServer, BodiesRedirectsAndStatuses) {
  const auto f = fetcher();
  struct Case {
    std::string path;
    std::optional<std::string> text;
    std::string error;
    int requests;  // how many requests the server saw
  };
  const std::vector<Case> cases = {
      {"/ok", "hello", "", 1},
      {"/hop/10", "arrived", "", 11},
      {"/hop/11", std::nullopt, "Too many redirects (max 10)", 11},
      {"/relative/start", "hello", "", 2},
      {"/303", "hello", "", 2},
      {"/to-https", "hello", "", 2},
      {"/no-location", std::nullopt, "Redirect response is missing a Location header", 1},
      {"/bad-location", std::nullopt, "Redirect Location header is not valid text", 1},
      {"/status/300", std::nullopt, "HTTP 300 Multiple Choices", 1},
      {"/status/304", std::nullopt, "HTTP 304 Not Modified", 1},
      {"/status/404", std::nullopt, "HTTP 404 Not Found", 1},
      {"/status/599", std::nullopt, "HTTP 599 <unknown status code>", 1},
      {"/announced-over", std::nullopt, "Response too large (8388609 bytes; limit is 8 MiB)", 1},
      {"/unannounced-over", std::nullopt, "Response exceeds the 8 MiB limit", 1},
      {"/bad-utf8", "a\uFFFDb\uFFFD", "", 1},
  };
  for (const Case& c : cases) {
    const int before = server_.requests();
    const auto result = f.fetch(http(c.path));
    EXPECT_EQ(result.value, c.text) << c.path << ": " << result.error;
    if (!c.text) {
      EXPECT_EQ(result.error, c.error) << c.path;
    }
    EXPECT_EQ(server_.requests() - before, c.requests) << c.path;
  }
  const auto exact = f.fetch(http("/exact"));
  ASSERT_TRUE(exact) << exact.error;
  EXPECT_EQ(exact.value->size(), kLimit);
  const auto invalid = f.fetch(http("/invalid-target"));
  EXPECT_TRUE(invalid.error.starts_with("Invalid redirect target: ")) << invalid.error;
}

// A hop to a refused destination fails at its check: the server sees only the redirect itself.
TEST_F(WebFetchServer, RedirectHopsAreCheckedBeforeAnythingIsSent) {
  const auto f = fetcher();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/to-private", kResolvesPrivate},
      {"/to-mixed", kResolvesPrivate},
      {"/to-loopback-literal", kNotPublic},
      {"/to-credentials", "URLs with embedded credentials are not allowed"},
  };
  for (const auto& [path, error] : cases) {
    const int before = server_.requests();
    const auto result = f.fetch(http(path));
    EXPECT_EQ(result.error, error) << path;
    EXPECT_FALSE(result.value) << path;
    EXPECT_EQ(server_.requests() - before, 1) << path;
  }
  // A first hop to a name with one refused address is never contacted.
  const int before = server_.requests();
  EXPECT_EQ(f.fetch("http://mixed.test:" + std::to_string(port_) + "/ok").error, kResolvesPrivate);
  EXPECT_EQ(f.fetch("http://nowhere.test/ok").error, "Could not resolve host: no such name in the test table");
  EXPECT_EQ(f.fetch("http://empty.test/ok").error, "Host did not resolve to any address");
  EXPECT_EQ(server_.requests(), before);
}

TEST_F(WebFetchServer, LoopbackIsRefusedUnderTheProgramsPolicy) {
  const PublicWebFetch product(resolver_, [](std::string_view a) { return ensurePublicAddress(a); },
                               server_.caPem(), 10'000);
  EXPECT_EQ(product.fetch(http("/ok")).error, kResolvesPrivate);
  EXPECT_EQ(server_.requests(), 0);
}

TEST_F(WebFetchServer, TlsChecksTheCertificateAgainstTheUrlsName) {
  const auto f = fetcher();
  const auto good = f.fetch("https://public.test:" + std::to_string(tlsPort_) + "/ok");
  EXPECT_EQ(good.value, "hello") << good.error;
  const int before = server_.requests();
  const auto wrongName = f.fetch("https://wrong.test:" + std::to_string(tlsPort_) + "/ok");
  EXPECT_FALSE(wrongName);
  EXPECT_TRUE(wrongName.error.starts_with("Failed to fetch URL: ")) << wrongName.error;
  EXPECT_EQ(server_.requests(), before);
  // The program's certificate store does not know the test authority.
  const PublicWebFetch systemStore(resolver_, [](std::string_view) { return std::nullopt; }, "", 10'000);
  EXPECT_TRUE(systemStore.fetch("https://public.test:" + std::to_string(tlsPort_) + "/ok")
                  .error.starts_with("Failed to fetch URL: "));
}

TEST_F(WebFetchServer, ProxySettingsInTheEnvironmentAreIgnored) {
  // A proxy on a closed port: the fetch would fail if it went there.
  testing::ScopedEnv plainProxy("http_proxy", "http://127.0.0.1:1");
  testing::ScopedEnv tlsProxy("https_proxy", "http://127.0.0.1:1");
  testing::ScopedEnv anyProxy("ALL_PROXY", "http://127.0.0.1:1");
  const auto f = fetcher();
  EXPECT_EQ(f.fetch(http("/ok")).value, "hello");
  EXPECT_EQ(f.fetch("https://public.test:" + std::to_string(tlsPort_) + "/ok").value, "hello");
}

TEST_F(WebFetchServer, AStalledServerHitsTheTimeOut) {
  const auto f = fetcher(300);
  const auto start = std::chrono::steady_clock::now();
  const auto headers = f.fetch(http("/stall"));
  EXPECT_TRUE(headers.error.starts_with("Failed to fetch URL: ")) << headers.error;
  const auto body = f.fetch(http("/stall-body"));
  EXPECT_TRUE(body.error.starts_with("Failed to read response: ")) << body.error;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace vg
