#include "host/web_fetch.h"

#include <gtest/gtest.h>

namespace vg {
namespace {

TEST(EnsurePublicAddress, Table) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"8.8.8.8", true},
      {"127.0.0.1", false},
      {"10.1.2.3", false},
      {"100.127.255.255", false},
      {"192.0.0.8", false},
      {"198.18.0.1", false},
      {"240.0.0.1", false},
      {"255.255.255.255", false},
      {"2606:4700::1111", true},
      {"::1", false},
      {"::", false},
      {"fe80::1", false},
      {"fc00::1", false},
      {"ff02::1", false},
      {"::ffff:8.8.8.8", false},
      {"::8.8.8.8", false},
      {"64:ff9b::808:808", false},
      {"2001:db8::1", false},
      {"2001:1ff::1", false},
      {"2001:4860::1", true},
      {"2002:808:808::1", false},
      {"3fff::1", false},
      {"2a00:1450:4001::200e", true},
      {"not an address", false},
  };
  for (const auto& [address, isPublic] : cases)
    EXPECT_EQ(!ensurePublicAddress(address).has_value(), isPublic) << address;
}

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
