#include "host/web_fetch.h"

#include <gtest/gtest.h>

namespace vg {
namespace {

// Every refusal happens before anything is sent; none of these reach the network.
TEST(FetchPublicText, Refusals) {
  const std::string notPublic = "URL targets a private or otherwise non-public address";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ftp://files.example/a.csv", "Unsupported URL scheme: ftp"},
      {"https://user@files.example/a.csv", "URLs with embedded credentials are not allowed"},
      {"https://:pw@files.example/a.csv", "URLs with embedded credentials are not allowed"},
      {"http://127.0.0.1:9/a.csv", notPublic},
      {"http://10.1.2.3/", notPublic},
      {"http://[::1]:9/", notPublic},
      {"http://[fe80::1]/", notPublic},
      {"http://[::ffff:8.8.8.8]/", notPublic},
      {"http://localhost:9/", "Host resolves to a private or otherwise non-public address"},
  };
  for (const auto& [url, error] : cases) {
    const auto result = fetchPublicText(url);
    EXPECT_FALSE(result) << url;
    EXPECT_EQ(result.error, error) << url;
  }
  const auto invalid = fetchPublicText("no scheme here");
  EXPECT_FALSE(invalid);
  EXPECT_TRUE(invalid.error.starts_with("Invalid URL: ")) << invalid.error;
}

}  // namespace
}  // namespace vg
