/*
 * Checks the context builder, the permission rules and the asset helpers, mostly against the data
 * compiled into the program, so a change to that configuration shows up here. Rules with many
 * inputs are written as tables of input and expected answer, walked by one loop. One asset test
 * also compares the embedded files with the built page on disk, and is skipped when that page is
 * absent.
 */
#include "host/app_context.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "host/build_info.h"
#include "host/test_support.h"

namespace vg {
namespace {

TEST(AppContext, CarriesTheIdentityWindowAndUpdaterSettings) {
  const AppContext ctx = buildAppContext();
  EXPECT_EQ(ctx.productName, kProductName);
  EXPECT_EQ(ctx.version, kProductVersion);
  EXPECT_EQ(ctx.identifier, kAppIdentifier);
  ASSERT_EQ(ctx.windows.size(), 1u);
  const WindowConfig& w = ctx.mainWindow();
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Vellumgrid");
  EXPECT_EQ(std::tie(w.width, w.height, w.minWidth, w.minHeight), std::make_tuple(1200, 800, 700, 500));
  EXPECT_TRUE(w.center);
  EXPECT_FALSE(w.decorations);
  EXPECT_TRUE(w.resizable);

  // Fatal on failure, because endpoints[0] is read below.
  ASSERT_EQ(ctx.updater.endpoints.size(), 1u);
  EXPECT_EQ(ctx.updater.pubkey.size(), 43u);
  const std::string url = updateEndpointFor(ctx.updater.endpoints[0], "windows", "x86_64", ctx.version);
  // rfind from position 0 can match only at the start, which makes this a test of the prefix.
  EXPECT_EQ(url.rfind("https://", 0), 0u);
  // Compares from the path onwards, so the host is left open while the order target, architecture,
  // version is fixed.
  EXPECT_EQ(url.substr(url.find("/vellumgrid/")), "/vellumgrid/windows/x86_64/0.2.2");
}

TEST(AppContext, PolicyTextIsTheNineDirectivesInOrder) {
  EXPECT_EQ(
      buildAppContext().contentSecurityPolicy,
      "default-src 'self'; img-src 'self' data: blob:; style-src 'self' 'unsafe-inline'; font-src 'self' "
      "data:; script-src 'self'; object-src 'none'; base-uri 'self'; frame-ancestors 'none'; connect-src "
      "'self' ipc: http://ipc.localhost https://api.anthropic.com https://api.openai.com");
}

TEST(AppContext, MalformedConfigurationIsAnError) {
  // Three different failures: text that does not parse, an object that parses but lacks
  // "productName", and a valid configuration followed by a permission table whose "grants" is an
  // object.
  EXPECT_THROW(buildAppContextFrom("{", embeddedPermissionTable(), {}), std::runtime_error);
  EXPECT_THROW(buildAppContextFrom("{}", embeddedPermissionTable(), {}), std::runtime_error);
  EXPECT_THROW(buildAppContextFrom(embeddedAppConfig(), "{\"grants\":{}}", {}), std::runtime_error);
}

TEST(Permissions, GrantsOnlyWhatThePageNeedsToWindowMainFromLocalContent) {
  // Binding a reference to a member of the temporary context keeps the whole context alive until
  // the test ends.
  const Permissions& p = buildAppContext().permissions;
  struct Case {
    const char* command;
    const char* window;
    bool local;
    bool allowed;
  };
  // Seven granted commands come first, then six refused ones. The two "core:window|close" rows
  // near the end each change one thing from the first row, the window or the local origin, and
  // that alone must turn the answer to false.
  const Case cases[] = {
      {"core:window|close", "main", true, true},
      {"core:window|toggle_maximize", "main", true, true},
      {"core:window|start_dragging", "main", true, true},
      {"dialog|open", "main", true, true},
      {"fs|write_text_file", "main", true, true},
      {"store|save", "main", true, true},
      {"http|fetch", "main", true, true},
      {"core:window|set_size", "main", true, false},
      {"core:window|set_decorations", "main", true, false},
      {"core:window|set_min_size", "main", true, false},
      {"core:webview|create_webview_window", "main", true, false},
      {"fs|remove", "main", true, false},
      {"fs|rename", "main", true, false},
      {"core:window|close", "other", true, false},
      {"core:window|close", "main", false, false},
      {"read_text_spreadsheet_file", "main", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(p.isGranted(c.command, c.window, c.local), c.allowed);
  }
}

TEST(Permissions, HttpScopeAdmitsHttpsAnywhereAndPlainHttpOnlyToThisMachine) {
  const Permissions& p = buildAppContext().permissions;
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://api.example.com/v1", true},
      {"https://example.com:8443/x", true},
      {"HTTPS://Example.COM", true},
      {"http://localhost:11434/api", true},
      {"http://LOCALHOST/", true},
      {"http://127.0.0.1:8080/", true},
      {"http://[::1]:1234/", true},
      {"http://user:pw@127.0.0.1:1/", true},
      {"http://example.com/", false},
      {"http://10.0.0.1/", false},
      {"http://127.0.0.1@evil.example/", false},
      {"http://127.0.0.1.evil.example/", false},
      {"http://localhost.evil.example/", false},
      {"http://[::2]/", false},
      {"ftp://localhost/", false},
      {"file:///etc/passwd", false},
      {"not a url", false},
      {"http:///", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(p.httpUrlAllowed(c.url), c.allowed);
  }
}

TEST(EmbeddedAssets, EveryBuiltFileUnpacksToItsBytes) {
  const char* source = std::getenv("VG_SOURCE_DIR");
  // A path must not be built from a null pointer, so an unset variable ends the test here.
  ASSERT_NE(source, nullptr);
  const std::filesystem::path dist = std::filesystem::path(source) / "ui/dist";
  if (!std::filesystem::exists(dist / "index.html")) GTEST_SKIP() << "the page is not built";

  size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    // generic_string writes forward slashes on every platform, so assets/a.js under the dist
    // folder becomes "/assets/a.js".
    const std::string key = "/" + std::filesystem::relative(entry.path(), dist).generic_string();
    auto unpacked = unpackAsset(embeddedAssets(), key);
    ASSERT_TRUE(unpacked) << key;
    EXPECT_EQ(*unpacked, testing::readFile(entry.path())) << key;
  }
  // Each file on disk was found under its own key, so equal counts mean that nothing else is
  // embedded, such as a leftover from an earlier page build.
  EXPECT_EQ(files, embeddedAssets().size());
  EXPECT_FALSE(unpackAsset(embeddedAssets(), "/missing.js"));
  EXPECT_FALSE(unpackAsset(embeddedAssets(), "index.html"));  // keys begin with "/"

  // The file exists on disk, so the loop above has already unpacked it once.
  const std::string shell = *unpackAsset(embeddedAssets(), "/index.html");
  // The policy's script-src 'self' makes the browser refuse inline scripts, so one in the shell
  // would not run.
  EXPECT_EQ(shell.find("<script>"), std::string::npos) << "the page shell holds no inline script";
  EXPECT_NE(shell.find("id=\"root\""), std::string::npos);
}

TEST(EmbeddedAssets, ContentTypeFollowsTheExtension) {
  EXPECT_EQ(contentTypeFor("/index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(contentTypeFor("/assets/index-abc.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(contentTypeFor("/assets/index-abc.css"), "text/css; charset=utf-8");
  EXPECT_EQ(contentTypeFor("/favicon.png"), "image/png");
  // A name without an extension falls back to the generic binary type.
  EXPECT_EQ(contentTypeFor("/blob"), "application/octet-stream");
}

TEST(EmbeddedAssets, BrotliIsSentOnlyWhereTheRequestTakesIt) {
  // The coding must match as a whole name, ignoring case and surrounding blanks, so "brotli" and
  // "xbr" do not count. Any weight above zero accepts it, even 0.001, while q=0 and q=0.000 refuse
  // it. The wildcard "*" is not taken as consent.
  const struct {
    const char* acceptEncoding;
    bool brotli;
  } cases[] = {
      {"gzip, deflate, br, zstd", true},  // Chromium
      {"br", true},
      {" BR ;q=0.5", true},
      {"gzip;q=1.0, br;q=0.001", true},
      {"", false},
      {"gzip, deflate", false},
      {"br;q=0", false},
      {"gzip, br ; q=0.000", false},
      {"brotli, xbr", false},
      {"*", false},
  };
  for (const auto& c : cases) EXPECT_EQ(acceptsBrotli(c.acceptEncoding), c.brotli) << c.acceptEncoding;
}

}  // namespace
}  // namespace vg
