#include "core/external/import_url.h"

#include "core/support/utf.h"

namespace vg {
namespace {

bool isSchemeChar(char c, bool first) {
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return first ? letter : letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Four dot-separated groups of one to three digits, each at most 255.
std::optional<std::array<uint8_t, 4>> ipv4Host(std::string_view host) {
  std::array<uint8_t, 4> octets{};
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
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
    octets[static_cast<size_t>(i)] = static_cast<uint8_t>(value);
    start = end + 1;
  }
  return octets;
}

}  // namespace

bool isPublicIPv4(const std::array<uint8_t, 4>& o) {
  const auto [a, b, c, d] = o;
  (void)d;
  if (a == 0 || a == 10 || a == 127 || a >= 224) return false;
  if (a == 100 && b >= 64 && b <= 127) return false;
  if (a == 169 && b == 254) return false;
  if (a == 172 && b >= 16 && b <= 31) return false;
  if (a == 192 && b == 0 && (c == 0 || c == 2)) return false;
  if (a == 192 && b == 88 && c == 99) return false;
  if (a == 192 && b == 168) return false;
  if (a == 198 && (b == 18 || b == 19)) return false;
  if (a == 198 && b == 51 && c == 100) return false;
  if (a == 203 && b == 0 && c == 113) return false;
  return true;
}

std::optional<std::string> checkImportUrl(std::string_view url) {
  const std::string invalid = "Invalid URL: " + std::string(url);
  const std::string_view text = url.substr(0, url.find_last_not_of(" \t\r\n") + 1);
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return invalid;
  for (size_t i = 0; i < colon; ++i)
    if (!isSchemeChar(text[i], i == 0)) return invalid;
  const std::string protocol = utf::toLower(text.substr(0, colon + 1));
  if (protocol != "http:" && protocol != "https:")
    return "Unsupported URL scheme \"" + protocol + "\" — only http(s) URLs can be imported";
  size_t pos = colon + 1;
  while (pos < text.size() && (text[pos] == '/' || text[pos] == '\\')) ++pos;
  const size_t end = text.find_first_of("/?#\\", pos);
  std::string_view authority =
      text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view credentials = authority.substr(0, at);
    authority.remove_prefix(at + 1);
    if (!credentials.empty() && credentials != ":")
      return std::string("URLs with embedded credentials are not allowed");
  }
  std::string_view host = authority;
  if (!host.empty() && host.front() == '[') {
    const size_t close = host.find(']');
    if (close == std::string_view::npos) return invalid;
    return "Refusing IPv6 literal host \"" + utf::toLower(host.substr(0, close + 1)) +
           "\" — import URLs must name a public host";
  }
  if (const size_t portColon = host.rfind(':'); portColon != std::string_view::npos) {
    for (char c : host.substr(portColon + 1))
      if (c < '0' || c > '9') return invalid;
    host = host.substr(0, portColon);
  }
  if (host.empty()) return invalid;
  const std::string lower = utf::toLower(host);
  if (auto octets = ipv4Host(lower)) {
    if (isPublicIPv4(*octets)) return std::nullopt;
    return "Refusing \"" + lower +
           "\" — import URLs may not target private or otherwise non-public addresses";
  }
  if (lower == "localhost" || lower.ends_with(".localhost") || lower.ends_with(".local"))
    return "Refusing \"" + lower + "\" — import URLs may not target local addresses";
  return std::nullopt;
}

void fetchUrlText(const std::string& url, const PublicTextFetch& fetch, FetchAnswer answer) {
  if (auto refused = checkImportUrl(url)) {
    answer(std::nullopt, *refused);
    return;
  }
  fetch(url, std::move(answer));
}

}  // namespace vg
