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
      {"http://bücher.example/x", std::nullopt},
      {"http://:@data.example.org/x", std::nullopt},
      {"data.csv", "Invalid URL: data.csv"},
      {"http://", "Invalid URL: http://"},
      {"http://256.1.1.1/", "Invalid URL: http://256.1.1.1/"},
      {"ftp://files.example/a.csv", "Unsupported URL scheme \"ftp:\" — only http(s) URLs can be imported"},
      {"file:///etc/passwd", "Unsupported URL scheme \"file:\" — only http(s) URLs can be imported"},
      {"javascript:alert(1)", "Unsupported URL scheme \"javascript:\" — only http(s) URLs can be imported"},
      {"https://user@h.example/a", "URLs with embedded credentials are not allowed"},
      {"https://:secret@h.example/a", "URLs with embedded credentials are not allowed"},
      {"http://[::1]:8080/a", "Refusing IPv6 literal host \"[::1]\" — import URLs must name a public host"},
      {"http://[2606:4700::1]/a",
       "Refusing IPv6 literal host \"[2606:4700::1]\" — import URLs must name a public host"},
      {"http://127.0.0.1:9/data.csv", "Refusing \"127.0.0.1\"" + nonPublic},
      {"http://10.1.2.3/", "Refusing \"10.1.2.3\"" + nonPublic},
      {"http://192.168.1.10/", "Refusing \"192.168.1.10\"" + nonPublic},
      // Other spellings of a private address are read as that address.
      {"http://0x7f.1/", "Refusing \"127.0.0.1\"" + nonPublic},
      {"http://2130706433/", "Refusing \"127.0.0.1\"" + nonPublic},
      {"http://0300.0250.1.1/", "Refusing \"192.168.1.1\"" + nonPublic},
      {"http://10.0.0.1./", "Refusing \"10.0.0.1\"" + nonPublic},
      {"http://LOCALHOST:3000/", "Refusing \"localhost\"" + local},
      {"http://localhost./", "Refusing \"localhost.\"" + local},
      {"http://printer.LOCAL/", "Refusing \"printer.local\"" + local},
      {"http://app.localhost/", "Refusing \"app.localhost\"" + local},
  };
  for (const auto& [url, expected] : cases) {
    const UrlRead read = checkImportUrl(url);
    EXPECT_EQ(read ? std::nullopt : std::optional<std::string>(read.error), expected) << url;
  }
  const std::string longUrl = "http://data.example.org/" + std::string(kMaxUrlLength, 'a');
  EXPECT_EQ(checkImportUrl(longUrl).error, "Invalid URL: the address is longer than 32768 characters");
}

// A response made of the given chunks, counting how many were pulled.
struct FakeResponse {
  std::vector<std::string> chunks;
  size_t pulled = 0;
  ChunkedResponse response(std::optional<std::string> contentLength) {
    return {std::move(contentLength), [this](std::string& chunk) {
              if (pulled == chunks.size()) return false;
              chunk = chunks[pulled++];
              return true;
            }};
  }
};

TEST(ReadCappedBody, LimitOnAnnouncedLengthAndOnBytesRead) {
  const uint64_t limit = 8ull << 20;
  const std::string half(limit / 2, 'x');

  FakeResponse exact{{half, half}};
  auto r1 = exact.response("8388608");
  const BodyText whole = readCappedBody(r1, limit);
  ASSERT_TRUE(whole.text) << whole.error;
  EXPECT_EQ(whole.text->size(), limit);

  FakeResponse oneMore{{half, half, "y", "never read"}};
  auto r2 = oneMore.response("8388608");  // the announced length may lie
  EXPECT_EQ(readCappedBody(r2, limit).error, "Response exceeds the 8 MiB limit");
  EXPECT_EQ(oneMore.pulled, 3u);  // stopped at the first chunk past the limit

  FakeResponse announced{{"small"}};
  auto r3 = announced.response("8388609");
  EXPECT_EQ(readCappedBody(r3, limit).error, "Response too large (8388609 bytes; limit is 8 MiB)");
  EXPECT_EQ(announced.pulled, 0u);

  FakeResponse unreadable{{"ok"}};
  auto r4 = unreadable.response("not a number");
  EXPECT_EQ(readCappedBody(r4, limit).text, "ok");

  FakeResponse small{{"abc", "def"}};
  auto r5 = small.response(std::nullopt);
  EXPECT_EQ(readCappedBody(r5, 5).error, "Response exceeds the 0.00000476837158203125 MiB limit");
}

TEST(ReadCappedBody, DecodesUtf8Leniently) {
  // A chunk boundary inside a character, an invalid byte, and a leading byte-order mark.
  FakeResponse body{{"\xEF\xBB\xBF" "caf\xC3", "\xA9 \xFF!"}};
  auto r = body.response(std::nullopt);
  EXPECT_EQ(readCappedBody(r, 100).text, "caf\u00e9 \uFFFD!");

  CappedBody kept(100);
  ASSERT_FALSE(kept.append("\xEF\xBB\xBFx"));
  EXPECT_EQ(kept.takeText(false), "\xEF\xBB\xBFx");
  EXPECT_EQ(kept.announce(101), "Response too large (101 bytes; limit is 0.000095367431640625 MiB)");
  EXPECT_FALSE(kept.announce(100));
}

TEST(FetchUrlText, RefusedBeforeTheFetch) {
  int fetched = 0;
  WebFetcher fetcher = [&](const std::string&, FetchAnswer answer) {
    ++fetched;
    answer(std::string("a,b"), {});
  };
  std::optional<std::string> text;
  std::string error;
  auto keep = [&](std::optional<std::string> t, std::string e) { text = std::move(t), error = std::move(e); };
  fetchUrlText("http://0x7f.1/x.csv", fetcher, keep);
  EXPECT_EQ(fetched, 0);
  EXPECT_EQ(text, std::nullopt);
  EXPECT_EQ(error, "Refusing \"127.0.0.1\" — import URLs may not target private or otherwise non-public addresses");
  fetchUrlText("https://data.example/x.csv", fetcher, keep);
  EXPECT_EQ(fetched, 1);
  EXPECT_EQ(text, "a,b");

  fetchUrlText("https://data.example/x.csv", WebFetcher(), keep);
  EXPECT_EQ(text, std::nullopt);
  EXPECT_EQ(error, "Fetching web text is not available in this build.");
  fetchUrlText("ftp://data.example/x.csv", WebFetcher(), keep);
  EXPECT_EQ(error, "Unsupported URL scheme \"ftp:\" — only http(s) URLs can be imported");
}

}  // namespace
}  // namespace vg
