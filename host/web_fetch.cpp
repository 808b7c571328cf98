#include "host/web_fetch.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <mutex>

#include "core/external/import_url.h"
#include "core/external/public_address.h"

namespace vg {
namespace {

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

const char* reasonPhrase(long status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "<unknown status code>";
  }
}

bool isFollowed(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isLiteral(const std::string& text) {
  in_addr v4{};
  in6_addr v6{};
  return inet_pton(AF_INET, text.c_str(), &v4) == 1 || inet_pton(AF_INET6, text.c_str(), &v6) == 1;
}

// One checked socket address the hop's client may open.
struct Pin {
  int family = 0;
  std::array<uint8_t, 16> bytes{};
  uint16_t port = 0;
};

std::optional<Pin> pinOf(const std::string& literal, long port) {
  Pin pin;
  pin.port = static_cast<uint16_t>(port);
  if (inet_pton(AF_INET, literal.c_str(), pin.bytes.data()) == 1) {
    pin.family = AF_INET;
  } else if (inet_pton(AF_INET6, literal.c_str(), pin.bytes.data()) == 1) {
    pin.family = AF_INET6;
  } else {
    return std::nullopt;
  }
  return pin;
}

// Opens a socket only toward one of the hop's checked addresses; anything else fails the connection.
curl_socket_t openCheckedSocket(void* user, curlsocktype, curl_sockaddr* address) {
  const auto& pins = *static_cast<const std::vector<Pin>*>(user);
  bool allowed = false;
  for (const Pin& pin : pins) {
    if (address->family == AF_INET && pin.family == AF_INET) {
      const auto* a = reinterpret_cast<const sockaddr_in*>(&address->addr);
      allowed = std::memcmp(&a->sin_addr, pin.bytes.data(), 4) == 0 && ntohs(a->sin_port) == pin.port;
    } else if (address->family == AF_INET6 && pin.family == AF_INET6) {
      const auto* a = reinterpret_cast<const sockaddr_in6*>(&address->addr);
      allowed = std::memcmp(&a->sin6_addr, pin.bytes.data(), 16) == 0 && ntohs(a->sin6_port) == pin.port;
    }
    if (allowed) break;
  }
  if (!allowed) return CURL_SOCKET_BAD;
  return socket(address->family, address->socktype, address->protocol);
}

// What one hop's transfer saw.
struct Transfer {
  CURL* curl = nullptr;
  explicit Transfer(CURL* c) : curl(c), body(kMaxFetchBytes) {}
  bool headersDone = false;  // the final response's headers are in
  long status = 0;
  std::optional<std::string> stop;  // why the body was refused
  CappedBody body;
};

// At the end of each header block: informational answers are skipped; a redirect or failure status
// stops the transfer before its body; an announced length over the limit stops it too.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  const std::string_view line(data, n);
  if (line != "\r\n" && line != "\n") return n;
  long status = 0;
  curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200) return n;
  t.headersDone = true;
  t.status = status;
  if (status > 299) return 0;  // decided from the status and headers alone
  curl_off_t length = -1;
  curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  if (length >= 0) {
    if (auto refused = t.body.announce(static_cast<uint64_t>(length))) {
      t.stop = std::move(refused);
      return 0;
    }
    t.body.reserve(static_cast<uint64_t>(length));
  }
  return n;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (auto refused = t.body.append(std::string_view(data, n))) {
    t.stop = std::move(refused);
    return 0;
  }
  return n;
}

struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// The client of one hop: pinned to the hop's addresses, no redirects, no proxy, http(s) only.
struct HopClient {
  FetchClient curl;
  std::unique_ptr<curl_slist, SlistDeleter> resolve;
  std::vector<Pin> pins;
  char errors[CURL_ERROR_SIZE] = {};
};

Outcome<std::unique_ptr<HopClient>> buildFetchClient(const FetchHop& hop, const std::string& caPem,
                                                     long timeoutMs) {
  using Result = Outcome<std::unique_ptr<HopClient>>;
  auto client = std::make_unique<HopClient>();
  client->curl.reset(curl_easy_init());
  if (!client->curl) return Result::fail("the HTTP client could not be made");
  // The host name resolves to exactly the checked addresses.
  std::string entry = hop.host + ":" + std::to_string(hop.port) + ":";
  for (size_t i = 0; i < hop.addresses.size(); ++i) {
    const std::string& a = hop.addresses[i];
    entry += (i ? "," : "") + (a.find(':') != std::string::npos ? "[" + a + "]" : a);
    if (auto pin = pinOf(a, hop.port)) client->pins.push_back(*pin);
  }
  client->resolve.reset(curl_slist_append(nullptr, entry.c_str()));
  if (!client->resolve) return Result::fail("the HTTP client could not be made");
  CURL* c = client->curl.get();
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, client->errors);
  curl_easy_setopt(c, CURLOPT_RESOLVE, client->resolve.get());
  curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, openCheckedSocket);
  curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, &client->pins);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeoutMs);
  curl_easy_setopt(c, CURLOPT_USERAGENT, kFetchUserAgent);
  curl_easy_setopt(c, CURLOPT_PROXY, "");  // no proxy, also none from the environment
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  if (!caPem.empty()) {
    curl_blob blob{const_cast<char*>(caPem.data()), caPem.size(), CURL_BLOB_COPY};
    curl_easy_setopt(c, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
  }
  return Result::ok(std::move(client));
}

SystemResolver& systemResolver() {
  static SystemResolver resolver;
  return resolver;
}

}  // namespace

Outcome<std::vector<std::string>> SystemResolver::lookup(const std::string& host, long port) {
  using Result = Outcome<std::vector<std::string>>;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (rc != 0) return Result::fail(gai_strerror(rc));
  std::unique_ptr<addrinfo, void (*)(addrinfo*)> owned(found, freeaddrinfo);
  std::vector<std::string> addresses;
  for (addrinfo* ai = found; ai; ai = ai->ai_next) {
    char text[INET6_ADDRSTRLEN] = {};
    if (ai->ai_family == AF_INET) {
      inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr, text, sizeof text);
    } else if (ai->ai_family == AF_INET6) {
      inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(ai->ai_addr)->sin6_addr, text, sizeof text);
    } else {
      continue;
    }
    addresses.emplace_back(text);
  }
  return Result::ok(std::move(addresses));
}

std::optional<std::string> validateFetchUrl(const Url& url) {
  if (url.scheme() != "http" && url.scheme() != "https") return "Unsupported URL scheme: " + url.scheme();
  if (url.host().empty()) return std::string("URL must include a host");
  if ((url.user() && !url.user()->empty()) || url.password())
    return std::string("URLs with embedded credentials are not allowed");
  return std::nullopt;
}

PublicWebFetch::PublicWebFetch()
    : PublicWebFetch(systemResolver(), [](std::string_view a) { return ensurePublicAddress(a); }, {},
                     kFetchTimeoutMs) {}

PublicWebFetch::PublicWebFetch(HostResolver& resolver, AddressCheck check, std::string caPem, long timeoutMs)
    : resolver_(&resolver), check_(std::move(check)), caPem_(std::move(caPem)), timeoutMs_(timeoutMs) {}

Outcome<FetchHop> PublicWebFetch::resolvePublicAddrs(const Url& url) const {
  using Result = Outcome<FetchHop>;
  if (auto invalid = validateFetchUrl(url)) return Result::fail(*invalid);
  FetchHop hop;
  hop.host = url.host();
  if (!url.port()) return Result::fail("URL has no usable port");
  hop.port = *url.port();
  const std::string literal = url.hostLiteral();
  if (url.isIpv6Literal() || isLiteral(literal)) {
    if (auto refused = check_(literal)) return Result::fail(*refused);
    hop.addresses.push_back(literal);
    return Result::ok(std::move(hop));
  }
  auto found = resolver_->lookup(literal, hop.port);
  if (!found) return Result::fail("Could not resolve host: " + found.error);
  if (found.value->empty()) return Result::fail("Host did not resolve to any address");
  for (const std::string& address : *found.value)
    if (check_(address)) return Result::fail("Host resolves to a private or otherwise non-public address");
  // Every address was checked; the client is handed a bounded number of them.
  if (found.value->size() > kMaxPinnedAddresses) found.value->resize(kMaxPinnedAddresses);
  hop.addresses = std::move(*found.value);
  return Result::ok(std::move(hop));
}

Outcome<std::string> PublicWebFetch::fetch(const std::string& urlText) const {
  using Result = Outcome<std::string>;
  initCurlOnce();
  UrlRead read = Url::parse(urlText);
  if (!read) return Result::fail("Invalid URL: " + read.error);
  Url url = std::move(*read.url);
  auto hop = resolvePublicAddrs(url);
  if (!hop) return Result::fail(hop.error);

  for (int redirects = 0;;) {
    if (url.host().empty()) return Result::fail("URL must include a host");
    auto client = buildFetchClient(*hop.value, caPem_, timeoutMs_);
    if (!client) return Result::fail(client.error);
    HopClient& hc = **client.value;
    Transfer t(hc.curl.get());
    curl_easy_setopt(t.curl, CURLOPT_URL, url.text().c_str());
    curl_easy_setopt(t.curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(t.curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(t.curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(t.curl, CURLOPT_WRITEDATA, &t);
    const CURLcode rc = curl_easy_perform(t.curl);
    const bool stoppedHere = rc == CURLE_WRITE_ERROR && (t.stop || (t.headersDone && t.status > 299));
    if (rc != CURLE_OK && !stoppedHere) {
      const std::string why = hc.errors[0] ? hc.errors : curl_easy_strerror(rc);
      return Result::fail((t.headersDone ? "Failed to read response: " : "Failed to fetch URL: ") + why);
    }
    if (t.stop) return Result::fail(*t.stop);
    if (isFollowed(t.status)) {
      if (++redirects > kMaxFetchRedirects)
        return Result::fail("Too many redirects (max " + std::to_string(kMaxFetchRedirects) + ")");
      curl_header* header = nullptr;
      if (curl_easy_header(t.curl, "Location", 0, CURLH_HEADER, -1, &header) != CURLHE_OK || !header)
        return Result::fail("Redirect response is missing a Location header");
      const std::string_view location = header->value ? header->value : "";
      if (location.size() > 8192) return Result::fail("Redirect Location header is not valid text");
      for (unsigned char c : location)
        if (c != '\t' && (c < 32 || c > 126)) return Result::fail("Redirect Location header is not valid text");
      UrlRead next = url.resolve(location);
      if (!next) return Result::fail("Invalid redirect target: " + next.error);
      auto nextHop = resolvePublicAddrs(*next.url);
      if (!nextHop) return Result::fail(nextHop.error);
      url = std::move(*next.url);
      hop = std::move(nextHop);
      continue;
    }
    if (t.status < 200 || t.status > 299)
      return Result::fail("HTTP " + std::to_string(t.status) + " " + reasonPhrase(t.status));
    return Result::ok(t.body.takeText(false));
  }
}

Outcome<std::string> fetchPublicText(const std::string& url) {
  static const PublicWebFetch fetcher;
  return fetcher.fetch(url);
}

}  // namespace vg
