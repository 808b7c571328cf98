#include "core/support/url.h"

#include <gtest/gtest.h>

namespace vg {
namespace {

struct ParseCase {
  std::string text;
  std::string host;  // empty: the text is refused
  std::string url;
};

// What the policy checks must see: every spelling of an address reads as its one normal form.
TEST(Url, ParseNormalisesTheHost) {
  const std::vector<ParseCase> cases = {
      {"HTTPS://Data.Example.ORG/a/b?x=1#f", "data.example.org", "https://data.example.org/a/b?x=1#f"},
      {"  http://example.org/x \t\n", "example.org", "http://example.org/x"},
      {"http://0x7f.1/", "127.0.0.1", "http://127.0.0.1/"},
      {"http://2130706433/", "127.0.0.1", "http://127.0.0.1/"},
      {"http://0177.0.0.1:8080/", "127.0.0.1", "http://127.0.0.1:8080/"},
      {"http://127.1/", "127.0.0.1", "http://127.0.0.1/"},
      {"http://10.0.0.1./", "10.0.0.1", "http://10.0.0.1/"},
      {"http://0x0A.0.0.1./", "10.0.0.1", "http://10.0.0.1/"},
      {"http://loc%61lhost/", "localhost", "http://localhost/"},
      {"http://bücher.de/x", "xn--bcher-kva.de", "http://xn--bcher-kva.de/x"},
      {"http://BÜCHER.de/", "xn--bcher-kva.de", "http://xn--bcher-kva.de/"},
      {"http://ＥＸＡＭＰＬＥ.com/", "example.com", "http://example.com/"},
      {"http://[FE80::1]/", "[fe80::1]", "http://[FE80::1]/"},
      {"http://256.1.1.1/", "", ""},
      {"http://0x100000000/", "", ""},
      {"http://1.2.3.4.5/", "", ""},
      {"http://a b/", "", ""},
      {"no scheme", "", ""},
      {"http://h:99999/", "", ""},
  };
  for (const auto& c : cases) {
    const UrlRead read = Url::parse(c.text);
    if (c.host.empty()) {
      EXPECT_FALSE(read) << c.text;
      EXPECT_FALSE(read.error.empty()) << c.text;
      continue;
    }
    ASSERT_TRUE(read) << c.text << ": " << read.error;
    EXPECT_EQ(read.url->host(), c.host) << c.text;
    EXPECT_EQ(read.url->text(), c.url) << c.text;
  }
}

TEST(Url, PortsAndCredentials) {
  const UrlRead plain = Url::parse("https://example.org/");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain.url->scheme(), "https");
  EXPECT_EQ(plain.url->port(), 443);
  EXPECT_FALSE(plain.url->user());
  EXPECT_FALSE(plain.url->password());
  EXPECT_EQ(Url::parse("http://example.org:8080/").url->port(), 8080);
  EXPECT_EQ(Url::parse("http://[2606:4700::1]/").url->hostLiteral(), "2606:4700::1");

  // An empty user name with an empty password is no credentials at all.
  const UrlRead empty = Url::parse("http://:@example.org/");
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty.url->user());
  EXPECT_FALSE(empty.url->password());
  EXPECT_EQ(empty.url->text(), "http://example.org/");
  EXPECT_EQ(Url::parse("http://user@example.org/").url->user(), "user");
  EXPECT_EQ(Url::parse("http://:pw@example.org/").url->password(), "pw");
}

TEST(Url, OverLongTextIsRefusedBeforeParsing) {
  const std::string longUrl = "http://example.org/" + std::string(kMaxUrlLength, 'a');
  const UrlRead read = Url::parse(longUrl);
  EXPECT_FALSE(read);
  EXPECT_EQ(read.error, "the address is longer than 32768 characters");
  EXPECT_TRUE(Url::parse("http://example.org/" + std::string(kMaxUrlLength - 19, 'a')));
}

TEST(Url, ResolveReadsReferencesAgainstTheBase) {
  const Url base = *Url::parse("https://data.example.org/a/b/c.csv?x=1").url;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/next", "https://data.example.org/next"},
      {"d.csv", "https://data.example.org/a/b/d.csv"},
      {"../up", "https://data.example.org/a/up"},
      {"?y=2", "https://data.example.org/a/b/c.csv?y=2"},
      {"//other.example/z", "https://other.example/z"},
      {"http://0x7f.1:9/p", "http://127.0.0.1:9/p"},
  };
  for (const auto& [reference, expected] : cases) {
    const UrlRead read = base.resolve(reference);
    ASSERT_TRUE(read) << reference << ": " << read.error;
    EXPECT_EQ(read.url->text(), expected) << reference;
  }
  EXPECT_EQ(base.text(), "https://data.example.org/a/b/c.csv?x=1");  // the base is left alone
  EXPECT_FALSE(base.resolve("http://[::1/"));
}

}  // namespace
}  // namespace vg
