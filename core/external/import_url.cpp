#include "core/external/import_url.h"

#include <cmath>

#include "core/support/js_number.h"
#include "core/support/utf.h"

namespace vg {
namespace {

// The limit in MiB as the messages show it (8 for 8,388,608 bytes).
std::string limitInMiB(uint64_t limit) {
  return js::numberToString(static_cast<double>(limit) / (1024.0 * 1024.0));
}

// Four dot-separated groups of one to three digits, each at most 255.
std::optional<std::array<uint8_t, 4>> ipv4Host(std::string_view host) {
  std::array<uint8_t, 4> octets{};
  size_t start = 0;
  for (size_t i = 0; i < 4; ++i) {
    const size_t end = i == 3 ? host.size() : host.find('.', start);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view group = host.substr(start, end - start);
    if (group.empty() || group.size() > 3) return std::nullopt;
    int value = 0;
    for (char c : group) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    if (value > 255) return std::nullopt;
    octets[i] = static_cast<uint8_t>(value);
    start = end + 1;
  }
  return octets;
}

UrlRead refuse(std::string message) { return {std::nullopt, std::move(message)}; }

}  // namespace

std::optional<std::string> leadingUrlScheme(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  for (size_t i = 0; i < colon; ++i) {
    const char c = text[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!(letter || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))))
      return std::nullopt;
  }
  return utf::toLower(text.substr(0, colon + 1));
}

UrlRead checkImportUrl(std::string_view text) {
  UrlRead read = Url::parse(text);
  if (!read) {
    // A scheme other than http(s) is named as such even when the rest does not read as a web address.
    if (auto scheme = leadingUrlScheme(text); scheme && *scheme != "http:" && *scheme != "https:")
      return refuse("Unsupported URL scheme \"" + *scheme + "\" — only http(s) URLs can be imported");
    if (text.size() > kMaxUrlLength) return refuse("Invalid URL: " + read.error);
    return refuse("Invalid URL: " + std::string(text));
  }
  const Url& url = *read.url;
  if (url.scheme() != "http" && url.scheme() != "https")
    return refuse("Unsupported URL scheme \"" + url.scheme() + ":\" — only http(s) URLs can be imported");
  if (url.user() || url.password()) return refuse("URLs with embedded credentials are not allowed");
  if (url.host().empty()) return refuse("URL must include a host");
  if (url.isIpv6Literal())
    return refuse("Refusing IPv6 literal host \"" + url.host() + "\" — import URLs must name a public host");
  if (auto octets = ipv4Host(url.host())) {
    if (isPublicIPv4(*octets)) return read;
    return refuse("Refusing \"" + url.host() +
                  "\" — import URLs may not target private or otherwise non-public addresses");
  }
  // A trailing dot names the same host, so it does not get a local name past this check.
  std::string_view name = url.host();
  while (name.ends_with('.')) name.remove_suffix(1);
  if (name == "localhost" || name.ends_with(".localhost") || name.ends_with(".local"))
    return refuse("Refusing \"" + url.host() + "\" — import URLs may not target local addresses");
  return read;
}

std::optional<std::string> CappedBody::announce(uint64_t length) const {
  if (length <= limit_) return std::nullopt;
  return "Response too large (" + std::to_string(length) + " bytes; limit is " + limitInMiB(limit_) + " MiB)";
}

std::optional<std::string> CappedBody::append(std::string_view chunk) {
  // bytes_.size() never passes limit_, so the subtraction cannot wrap.
  if (chunk.size() > limit_ - bytes_.size()) return "Response exceeds the " + limitInMiB(limit_) + " MiB limit";
  bytes_.append(chunk);
  return std::nullopt;
}

std::string CappedBody::takeText(bool dropByteOrderMark) {
  if (dropByteOrderMark && bytes_.starts_with("\xEF\xBB\xBF")) bytes_.erase(0, 3);
  if (utf::isValid(bytes_)) return std::move(bytes_);
  const std::string_view bytes = bytes_;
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

BodyText readCappedBody(ChunkedResponse& response, uint64_t limit) {
  if (response.contentLength) {
    const double announced = js::numberFromText(*response.contentLength);
    if (std::isfinite(announced) && announced > static_cast<double>(limit))
      return {std::nullopt, "Response too large (" + js::numberToString(announced) + " bytes; limit is " +
                                limitInMiB(limit) + " MiB)"};
  }
  CappedBody body(limit);
  std::string chunk;
  while (response.next && response.next(chunk)) {
    if (auto refused = body.append(chunk)) return {std::nullopt, std::move(*refused)};
    chunk.clear();
  }
  return {body.takeText(true), {}};
}

void fetchUrlText(const std::string& url, const WebFetcher& fetcher, FetchAnswer answer) {
  if (UrlRead checked = checkImportUrl(url); !checked) {
    answer(std::nullopt, std::move(checked.error));
    return;
  }
  if (!fetcher) {
    answer(std::nullopt, std::string(kWebFetchUnavailable));
    return;
  }
  fetcher(url, std::move(answer));
}

}  // namespace vg
