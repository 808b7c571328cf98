#include "core/external/import_url.h"

#include <gtest/gtest.h>

namespace vg {
namespace {

TEST(CheckImportUrl, Refusals) {
  const std::string local = " — import URLs may not target local addresses";
  const std::string nonPublic = " — import URLs may not target private or otherwise non-public addresses";
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"https://data.example.org/sales.csv", std::nullopt},
      {"http://8.8.8.8:8080/a.tsv?x=1", std::nullopt},
      {"HTTPS://Data.Example.org/x", std::nullopt},
      {"data.csv", "Invalid URL: data.csv"},
      {"http://", "Invalid URL: http://"},
      {"ftp://files.example/a.csv", "Unsupported URL scheme \"ftp:\" — only http(s) URLs can be imported"},
      {"file:///etc/passwd", "Unsupported URL scheme \"file:\" — only http(s) URLs can be imported"},
      {"https://user@h.example/a", "URLs with embedded credentials are not allowed"},
      {"https://:secret@h.example/a", "URLs with embedded credentials are not allowed"},
      {"http://[::1]:8080/a", "Refusing IPv6 literal host \"[::1]\" — import URLs must name a public host"},
      {"http://127.0.0.1:9/data.csv", "Refusing \"127.0.0.1\"" + nonPublic},
      {"http://10.1.2.3/", "Refusing \"10.1.2.3\"" + nonPublic},
      {"http://192.168.0.10/", "Refusing \"192.168.0.10\"" + nonPublic},
      {"http://localhost:3000/", "Refusing \"localhost\"" + local},
      {"http://printer.LOCAL/", "Refusing \"printer.local\"" + local},
      {"http://app.localhost/", "Refusing \"app.localhost\"" + local},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(checkImportUrl(url), expected) << url;
}

TEST(IsPublicIPv4, Blocks) {
  const std::vector<std::pair<std::array<uint8_t, 4>, bool>> cases = {
      {{0, 0, 0, 0}, false},     {{10, 255, 0, 1}, false},   {{100, 64, 0, 1}, false},
      {{100, 128, 0, 1}, true},  {{127, 0, 0, 1}, false},    {{169, 254, 1, 1}, false},
      {{172, 15, 0, 1}, true},   {{172, 31, 0, 1}, false},   {{192, 0, 0, 9}, false},
      {{192, 0, 2, 1}, false},   {{192, 88, 99, 1}, false},  {{192, 168, 1, 1}, false},
      {{198, 19, 0, 1}, false},  {{198, 20, 0, 1}, true},    {{198, 51, 100, 7}, false},
      {{203, 0, 113, 7}, false}, {{224, 0, 0, 1}, false},    {{255, 255, 255, 255}, false},
      {{8, 8, 8, 8}, true},      {{93, 184, 216, 34}, true},
  };
  for (const auto& [octets, expected] : cases)
    EXPECT_EQ(isPublicIPv4(octets), expected)
        << int(octets[0]) << "." << int(octets[1]) << "." << int(octets[2]);
}

TEST(FetchUrlText, RefusedBeforeTheFetch) {
  int fetched = 0;
  PublicTextFetch fetch = [&](const std::string&, FetchAnswer answer) {
    ++fetched;
    answer(std::string("a,b"), {});
  };
  std::optional<std::string> text;
  std::string error;
  fetchUrlText("http://127.0.0.1/x.csv", fetch, [&](auto t, std::string e) { text = t, error = e; });
  EXPECT_EQ(fetched, 0);
  EXPECT_EQ(text, std::nullopt);
  EXPECT_NE(error, "");
  fetchUrlText("https://data.example/x.csv", fetch, [&](auto t, std::string e) { text = t, error = e; });
  EXPECT_EQ(fetched, 1);
  EXPECT_EQ(text, "a,b");
}

}  // namespace
}  // namespace vg
