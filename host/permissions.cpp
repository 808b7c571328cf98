#include "host/permissions.h"

#include <stdexcept>

namespace vg {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool allDigits(std::string_view s) {
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::optional<UrlParts> parseHttpUrl(std::string_view url) {
  // Leading and trailing control characters and spaces are dropped, as browsers do.
  while (!url.empty() && static_cast<unsigned char>(url.front()) <= 0x20) url.remove_prefix(1);
  while (!url.empty() && static_cast<unsigned char>(url.back()) <= 0x20) url.remove_suffix(1);
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  UrlParts parts;
  parts.scheme = lower(url.substr(0, colon));
  if (parts.scheme != "http" && parts.scheme != "https") return std::nullopt;
  std::string_view rest = url.substr(colon + 1);
  // Special schemes accept any run of slashes or backslashes before the authority.
  size_t slashes = 0;
  while (slashes < rest.size() && (rest[slashes] == '/' || rest[slashes] == '\\')) ++slashes;
  if (slashes == 0) return std::nullopt;
  rest.remove_prefix(slashes);
  const size_t end = rest.find_first_of("/\\?#");
  std::string_view authority = rest.substr(0, end);
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
    }
  } else if (const size_t c = authority.rfind(':'); c != std::string_view::npos) {
    host = authority.substr(0, c);
    port = authority.substr(c + 1);
  }
  if (host.empty() || !allDigits(port)) return std::nullopt;
  // Percent escapes and other oddities in a host name are not decoded: such a URL matches no pattern
  // naming a host, which refuses rather than guesses.
  parts.host = lower(host);
  parts.port = std::string(port);
  return parts;
}

Permissions::UrlPattern Permissions::parsePattern(const std::string& text) {
  // "scheme://host:port", where ":" inside the host is escaped as "\:".
  const size_t sep = text.find("://");
  if (sep == std::string::npos) throw std::runtime_error("bad URL pattern: " + text);
  UrlPattern p;
  p.scheme = lower(text.substr(0, sep));
  std::string rest = text.substr(sep + 3);
  std::string host;
  size_t i = 0;
  for (; i < rest.size(); ++i) {
    if (rest[i] == '\\' && i + 1 < rest.size()) {
      host.push_back(rest[++i]);
    } else if (rest[i] == ':') {
      break;
    } else {
      host.push_back(rest[i]);
    }
  }
  p.host = lower(host);
  p.port = i < rest.size() ? rest.substr(i + 1) : "";
  return p;
}

bool Permissions::matches(const UrlPattern& pattern, std::string_view url) {
  auto parts = parseHttpUrl(url);
  if (!parts || parts->scheme != pattern.scheme) return false;
  if (pattern.host != "*" && pattern.host != parts->host) return false;
  if (pattern.port != "*" && pattern.port != parts->port) return false;
  return true;
}

Permissions Permissions::fromJson(const Json& table) {
  Permissions out;
  try {
    for (const auto& label : table.at("windows")) out.windows_.insert(label.get<std::string>());
    for (const auto& [service, operations] : table.at("grants").items()) {
      for (const auto& op : operations) out.granted_.insert(service + "|" + op.get<std::string>());
    }
    const auto& http = table.at("scopes").at("http");
    for (const auto& p : http.at("allow")) out.httpAllow_.push_back(parsePattern(p.get<std::string>()));
    for (const auto& p : http.at("deny")) out.httpDeny_.push_back(parsePattern(p.get<std::string>()));
  } catch (const Json::exception& e) {
    throw std::runtime_error(std::string("bad permission table: ") + e.what());
  }
  return out;
}

bool Permissions::isGranted(std::string_view command, std::string_view windowLabel, bool localContent) const {
  return localContent && windows_.find(windowLabel) != windows_.end() &&
         granted_.find(command) != granted_.end();
}

bool Permissions::httpUrlAllowed(std::string_view url) const {
  for (const auto& p : httpDeny_) {
    if (matches(p, url)) return false;
  }
  for (const auto& p : httpAllow_) {
    if (matches(p, url)) return true;
  }
  return false;
}

}  // namespace vg
