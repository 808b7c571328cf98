// The public web text fetch behind the command `fetch_public_text`: the text behind an http or https
// address, refusing every address that is not public. Each hop (the first request and every redirect)
// is validated, its host resolved, every resolved address checked, and the connection pinned to exactly
// those addresses (an open-socket check refuses any other), so a name cannot be re-resolved to a private
// address between the check and the connection, and TLS still checks the certificate against the URL's
// name. Redirects are followed here (at most 10), never by the HTTP client; bodies are capped at 8 MiB on
// the announced length and on the bytes read; each request has 30 s in all; no proxy is ever used.
//
// Blocking: call it on the worker pool. Calls share nothing and may run at once.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/url.h"
#include "host/file_commands.h"

namespace vg {

inline constexpr int kMaxFetchRedirects = 10;
inline constexpr uint64_t kMaxFetchBytes = 8ull << 20;
inline constexpr long kFetchTimeoutMs = 30'000;
inline constexpr const char* kFetchUserAgent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) Vellumgrid/0.2.2";
// At most this many of a name's checked addresses are handed to the client.
inline constexpr size_t kMaxPinnedAddresses = 64;

// Looks a host name up: its addresses as literals (IPv6 without brackets) in the resolver's order, or the
// resolver's error text.
class HostResolver {
 public:
  virtual ~HostResolver() = default;
  virtual Outcome<std::vector<std::string>> lookup(const std::string& host, long port) = 0;
};

// The operating system's resolver (getaddrinfo).
class SystemResolver : public HostResolver {
 public:
  Outcome<std::vector<std::string>> lookup(const std::string& host, long port) override;
};

// Nothing for an address the fetch may connect to, else the refusal's text.
using AddressCheck = std::function<std::optional<std::string>(std::string_view address)>;

// One hop's checked destination.
struct FetchHop {
  std::string host;  // as the URL holds it (IPv6 in brackets)
  long port = 0;
  std::vector<std::string> addresses;
};

// The checks on one hop's URL: scheme, host, credentials.
std::optional<std::string> validateFetchUrl(const Url& url);

struct CurlEasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using FetchClient = std::unique_ptr<CURL, CurlEasyDeleter>;

class PublicWebFetch {
 public:
  // The program's fetch: the system resolver, only public addresses, the system's certificates, 30 s.
  PublicWebFetch();
  // Tests hand in their resolver, address rule, certificate authority (PEM) and time-out.
  PublicWebFetch(HostResolver& resolver, AddressCheck check, std::string caPem, long timeoutMs);

  // The text behind `url` (invalid UTF-8 read as U+FFFD), or one error text.
  Outcome<std::string> fetch(const std::string& url) const;

  // Validates the URL, works out the port and answers the hop's checked addresses.
  Outcome<FetchHop> resolvePublicAddrs(const Url& url) const;

 private:
  struct Pins;
  HostResolver* resolver_;
  AddressCheck check_;
  std::string caPem_;
  long timeoutMs_;
};

// The program's fetch (PublicWebFetch's defaults).
Outcome<std::string> fetchPublicText(const std::string& url);

}  // namespace vg
