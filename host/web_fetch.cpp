#include "host/web_fetch.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netdb.h>
#include <sys/socket.h>

#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "core/support/utf.h"

namespace vg {
namespace {

constexpr const char* kNotPublic = "URL targets a private or otherwise non-public address";

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::optional<std::string> urlPart(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK || !text) return std::nullopt;
  std::string out(text);
  curl_free(text);
  return out;
}

bool inBlock(uint32_t address, uint32_t base, int prefix) {
  const uint32_t mask = prefix == 0 ? 0 : ~uint32_t{0} << (32 - prefix);
  return (address & mask) == (base & mask);
}

bool isPublicV4(uint32_t a) {
  static constexpr std::array<std::pair<uint32_t, int>, 15> blocks{{
      {0x00000000, 8},
      {0x0A000000, 8},
      {0x64400000, 10},
      {0x7F000000, 8},
      {0xA9FE0000, 16},
      {0xAC100000, 12},
      {0xC0000000, 24},
      {0xC0000200, 24},
      {0xC0586300, 24},
      {0xC0A80000, 16},
      {0xC6120000, 15},
      {0xC6336400, 24},
      {0xCB007100, 24},
      {0xE0000000, 4},
      {0xF0000000, 4},
  }};
  for (const auto& [base, prefix] : blocks)
    if (inBlock(a, base, prefix)) return false;
  return true;
}

bool inBlock6(const uint8_t* a, std::array<uint8_t, 4> base, int prefix) {
  for (int bit = 0; bit < prefix; ++bit) {
    const int byte = bit / 8, shift = 7 - bit % 8;
    if (((a[byte] >> shift) & 1) != ((base[byte] >> shift) & 1)) return false;
  }
  return true;
}

bool isPublicV6(const uint8_t* a) {
  // Global unicast only, without the special-purpose, documentation and 6to4 blocks inside it.
  if (!inBlock6(a, {0x20, 0, 0, 0}, 3)) return false;
  return !inBlock6(a, {0x20, 0x01, 0, 0}, 23) && !inBlock6(a, {0x20, 0x01, 0x0d, 0xb8}, 32) &&
         !inBlock6(a, {0x20, 0x02, 0, 0}, 16) && !inBlock6(a, {0x3f, 0xff, 0, 0}, 20);
}

struct Hop {
  std::string host;  // as the URL holds it (IPv6 in brackets)
  long port = 0;
  std::vector<std::string> addresses;
};

// Checks one hop's URL and answers its checked addresses.
Outcome<Hop> resolvePublicAddrs(CURLU* url) {
  using Result = Outcome<Hop>;
  const std::string scheme = urlPart(url, CURLUPART_SCHEME).value_or("");
  if (scheme != "http" && scheme != "https") return Result::fail("Unsupported URL scheme: " + scheme);
  Hop hop;
  hop.host = urlPart(url, CURLUPART_HOST).value_or("");
  if (hop.host.empty()) return Result::fail("URL must include a host");
  if (urlPart(url, CURLUPART_USER) || urlPart(url, CURLUPART_PASSWORD))
    return Result::fail("URLs with embedded credentials are not allowed");
  const auto port = urlPart(url, CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!port) return Result::fail("URL has no usable port");
  hop.port = std::strtol(port->c_str(), nullptr, 10);

  std::string literal = hop.host;
  if (literal.size() > 2 && literal.front() == '[' && literal.back() == ']')
    literal = literal.substr(1, literal.size() - 2);
  in_addr v4{};
  in6_addr v6{};
  if (inet_pton(AF_INET, literal.c_str(), &v4) == 1 || inet_pton(AF_INET6, literal.c_str(), &v6) == 1) {
    if (auto refused = ensurePublicAddress(literal)) return Result::fail(*refused);
    hop.addresses.push_back(literal);
    return Result::ok(std::move(hop));
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(literal.c_str(), port->c_str(), &hints, &found);
  if (rc != 0) return Result::fail(std::string("Could not resolve host: ") + gai_strerror(rc));
  std::unique_ptr<addrinfo, void (*)(addrinfo*)> owned(found, freeaddrinfo);
  bool refused = false;
  for (addrinfo* ai = found; ai; ai = ai->ai_next) {
    char text[INET6_ADDRSTRLEN] = {};
    if (ai->ai_family == AF_INET) {
      inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr, text, sizeof text);
    } else if (ai->ai_family == AF_INET6) {
      inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(ai->ai_addr)->sin6_addr, text, sizeof text);
    } else {
      continue;
    }
    if (ensurePublicAddress(text)) refused = true;
    hop.addresses.emplace_back(text);
  }
  if (hop.addresses.empty() && !refused) return Result::fail("Host did not resolve to any address");
  if (refused) return Result::fail("Host resolves to a private or otherwise non-public address");
  return Result::ok(std::move(hop));
}

const char* reasonPhrase(long status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 204:
      return "No Content";
    case 300:
      return "Multiple Choices";
    case 304:
      return "Not Modified";
    case 305:
      return "Use Proxy";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 418:
      return "I'm a teapot";
    case 429:
      return "Too Many Requests";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    default:
      return "<unknown status code>";
  }
}

bool isFollowed(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// What one hop's transfer saw.
struct Transfer {
  CURL* curl = nullptr;
  bool checked = false;  // status and length looked at (first body bytes, or the end)
  std::string stop;      // why the body was refused
  std::string body;
};

// Looks at the status and the announced length once the headers are in; answers false to stop.
bool checkHeaders(Transfer& t) {
  if (t.checked) return t.stop.empty();
  t.checked = true;
  long status = 0;
  curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
  if (isFollowed(status) || status < 200 || status > 299) {
    t.stop = "status";  // decided after the transfer
    return false;
  }
  curl_off_t length = -1;
  curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  if (length > static_cast<curl_off_t>(kMaxFetchBytes)) {
    t.stop = "Response too large (" + std::to_string(length) + " bytes; limit is 8 MiB)";
    return false;
  }
  return true;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (!checkHeaders(t)) return 0;
  if (n > kMaxFetchBytes - t.body.size()) {
    t.stop = "Response exceeds the 8 MiB limit";
    return 0;
  }
  t.body.append(data, n);
  return n;
}

std::string decodeUtf8(std::string_view bytes) {
  if (utf::isValid(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size());
  size_t pos = 0;
  while (pos < bytes.size()) {
    const size_t start = pos;
    const char32_t cp = utf::decodeNext(bytes, pos);
    if (cp == 0xFFFD) {
      utf::appendCodePoint(out, cp);
    } else {
      out.append(bytes.substr(start, pos - start));
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> ensurePublicAddress(std::string_view address) {
  const std::string text(address);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
    if (isPublicV4(ntohl(v4.s_addr))) return std::nullopt;
    return std::string(kNotPublic);
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1 && isPublicV6(v6.s6_addr)) return std::nullopt;
  return std::string(kNotPublic);
}

Outcome<std::string> fetchPublicText(const std::string& urlText) {
  using Result = Outcome<std::string>;
  initCurlOnce();
  Url url(curl_url());
  if (!url) return Result::fail("Invalid URL: out of memory");
  if (const CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, urlText.c_str(), CURLU_NON_SUPPORT_SCHEME);
      rc != CURLUE_OK)
    return Result::fail(std::string("Invalid URL: ") + curl_url_strerror(rc));
  auto hop = resolvePublicAddrs(url.get());
  if (!hop) return Result::fail(hop.error);

  for (int redirects = 0;;) {
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) return Result::fail("Failed to fetch URL: the HTTP client could not be made");
    // The host name resolves to exactly the checked addresses.
    std::string pin = hop.value->host + ":" + std::to_string(hop.value->port) + ":";
    for (size_t i = 0; i < hop.value->addresses.size(); ++i) {
      const std::string& a = hop.value->addresses[i];
      pin += (i ? "," : "") + (a.find(':') != std::string::npos ? "[" + a + "]" : a);
    }
    std::unique_ptr<curl_slist, ListDeleter> resolve(curl_slist_append(nullptr, pin.c_str()));
    const std::string current = urlPart(url.get(), CURLUPART_URL).value_or(urlText);
    Transfer t;
    t.curl = curl.get();
    char errors[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(t.curl, CURLOPT_URL, current.c_str());
    curl_easy_setopt(t.curl, CURLOPT_RESOLVE, resolve.get());
    curl_easy_setopt(t.curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(t.curl, CURLOPT_TIMEOUT_MS, kFetchTimeoutMs);
    curl_easy_setopt(t.curl, CURLOPT_USERAGENT, kFetchUserAgent);
    curl_easy_setopt(t.curl, CURLOPT_PROXY, "");  // no proxy, also none from the environment
    curl_easy_setopt(t.curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(t.curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(t.curl, CURLOPT_ERRORBUFFER, errors);
    curl_easy_setopt(t.curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(t.curl, CURLOPT_WRITEDATA, &t);
    const CURLcode rc = curl_easy_perform(t.curl);
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && !t.stop.empty())) {
      const std::string why = errors[0] ? errors : curl_easy_strerror(rc);
      return Result::fail((status == 0 ? "Failed to fetch URL: " : "Failed to read response: ") + why);
    }
    if (isFollowed(status)) {
      if (++redirects > kMaxFetchRedirects) return Result::fail("Too many redirects (max 10)");
      curl_header* header = nullptr;
      if (curl_easy_header(t.curl, "Location", 0, CURLH_HEADER, -1, &header) != CURLHE_OK || !header)
        return Result::fail("Redirect response is missing a Location header");
      const std::string location = header->value ? header->value : "";
      for (unsigned char c : location)
        if (c != '\t' && (c < 32 || c > 126))
          return Result::fail("Redirect Location header is not valid text");
      if (const CURLUcode u =
              curl_url_set(url.get(), CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME);
          u != CURLUE_OK)
        return Result::fail(std::string("Invalid redirect target: ") + curl_url_strerror(u));
      hop = resolvePublicAddrs(url.get());
      if (!hop) return Result::fail(hop.error);
      continue;
    }
    if (status < 200 || status > 299)
      return Result::fail("HTTP " + std::to_string(status) + " " + reasonPhrase(status));
    if (!checkHeaders(t) && t.stop != "status") return Result::fail(t.stop);
    if (!t.stop.empty()) return Result::fail(t.stop);
    return Result::ok(decodeUtf8(t.body));
  }
}

}  // namespace vg
