// The grant table the shell consults for each call of one of its services from the page: which service
// operations window "main" may call (local content only), and the URL scope of the HTTP service (any
// https address; plain http only to the local machine). Built once from the embedded configuration and
// read-only afterwards; any thread.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/json.h"

namespace vg {

class Permissions {
 public:
  // Reads the "grants", "windows" and "scopes" members; throws std::runtime_error on a malformed table.
  static Permissions fromJson(const Json& table);

  // `command` is "<service>|<operation>", for example "core:window|close". Allowed only for a granted
  // operation, a window whose label is granted, and a page the shell serves from its own assets.
  bool isGranted(std::string_view command, std::string_view windowLabel, bool localContent) const;

  // Whether the HTTP service may request `url`: it must match an allow pattern and no deny pattern.
  bool httpUrlAllowed(std::string_view url) const;

  size_t grantCount() const { return granted_.size(); }

 private:
  struct UrlPattern {
    std::string scheme;
    std::string host;  // "*" for any host
    std::string port;  // "*" for any port
  };
  static UrlPattern parsePattern(const std::string& text);
  static bool matches(const UrlPattern& pattern, std::string_view url);

  std::set<std::string, std::less<>> granted_;
  std::set<std::string, std::less<>> windows_;
  std::vector<UrlPattern> httpAllow_;
  std::vector<UrlPattern> httpDeny_;
};

// The parts of an http(s) URL that the scope looks at. Nothing when the text is not such a URL.
struct UrlParts {
  std::string scheme;  // lower case
  std::string host;    // lower case; IPv6 addresses keep their brackets
  std::string port;    // empty when absent
};
std::optional<UrlParts> parseHttpUrl(std::string_view url);

}  // namespace vg
