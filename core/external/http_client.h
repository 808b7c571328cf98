// The HTTP client the core asks the host for when it talks to a service the user configured (the AI
// provider): one request, one complete reply. The host's client applies the shell's HTTP scope, follows no
// redirects and caps the reply at kMaxHttpReplyBytes; tests hand in their own.
//
// Blocking: call it off the core thread (the worker pool). Implementations keep no state between calls,
// so calls may run at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vg {

inline constexpr uint64_t kMaxHttpReplyBytes = 8ull << 20;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // sent in this order
  std::string body;
  long timeoutMs = 0;  // the whole exchange; 0: no limit of its own
};

struct HttpResponse {
  int status = 0;
  std::string statusText;  // the reason phrase the server sent (empty when it sent none)
  std::string body;
};

// Why no response came back.
enum class HttpFailureKind { kRefused, kNetwork, kTimeout, kTooLarge };

struct HttpResult {
  std::optional<HttpResponse> response;
  HttpFailureKind failure = HttpFailureKind::kNetwork;
  std::string error;  // set when there is no response
  explicit operator bool() const { return response.has_value(); }

  static HttpResult ok(HttpResponse r) { return {std::move(r), {}, {}}; }
  static HttpResult fail(HttpFailureKind kind, std::string text) {
    return {std::nullopt, kind, std::move(text)};
  }
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  virtual HttpResult send(const HttpRequest& request) = 0;
};

}  // namespace vg
