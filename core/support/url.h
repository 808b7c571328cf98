// The one URL reader of the program, on libcurl's URL API (parsing only, nothing is sent). Every address
// the program reads from a workbook, a redirect or a setting goes through it, so the policy checks and the
// HTTP client see the same host:
// - the scheme and the host are lower-cased; an international host name becomes its ASCII (punycode)
//   form; IPv4 hosts written in other number forms (0x7f.1, 2130706433, 0177.0.0.1) become dotted
//   decimal, and a host whose last label is a number but no IPv4 address is refused;
// - leading and trailing spaces and control characters are dropped; text over kMaxUrlLength is refused;
// - an empty user name with an empty or absent password counts as no credentials and is removed;
// - a reference (a redirect's Location) is read against a base URL, so relative references work.
//
// Thread-safe: a Url is a value; different Urls may be used on different threads at once.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vg {

inline constexpr size_t kMaxUrlLength = 32'768;

class Url;

// A read URL, or why the text is not one (the URL parser's own message).
struct UrlRead;

class Url {
 public:
  Url(const Url& other);
  Url& operator=(const Url& other);
  Url(Url&&) noexcept;
  Url& operator=(Url&&) noexcept;
  ~Url();

  // Lower case, without "://", e.g. "https".
  const std::string& scheme() const { return scheme_; }
  // Lower case; an IPv6 literal keeps its brackets ("[::1]"); empty when the URL has none.
  const std::string& host() const { return host_; }
  // The host without IPv6 brackets, as a resolver or an address parser takes it.
  std::string hostLiteral() const;
  bool isIpv6Literal() const { return host_.size() > 2 && host_.front() == '['; }
  // As written (percent-encoded); absent when the URL has none.
  const std::optional<std::string>& user() const { return user_; }
  const std::optional<std::string>& password() const { return password_; }
  // The explicit port, else the scheme's default; absent when there is neither.
  std::optional<long> port() const { return port_; }
  // The whole URL in its normal form.
  const std::string& text() const { return text_; }

  // Reads `text` as an absolute URL.
  static UrlRead parse(std::string_view text);
  // Reads `reference` (absolute or relative) against this URL.
  UrlRead resolve(std::string_view reference) const;

 private:
  struct Handle;
  explicit Url(std::unique_ptr<Handle> handle);
  static UrlRead finish(std::unique_ptr<Handle> handle);

  std::unique_ptr<Handle> handle_;
  std::string scheme_, host_, text_;
  std::optional<std::string> user_, password_;
  std::optional<long> port_;
};

struct UrlRead {
  std::optional<Url> url;
  std::string error;
  explicit operator bool() const { return url.has_value(); }
};

}  // namespace vg
