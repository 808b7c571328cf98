// The host's HTTP client for services the user configured (the AI provider), on libcurl: the shell's HTTP
// scope is applied to every URL before anything is sent, no redirect is followed, no proxy is used, the
// reply is capped at kMaxHttpReplyBytes (on the announced length and on the bytes read) and each request
// has its own time-out.
//
// Blocking; calls share nothing and may run at once on the worker pool.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/external/http_client.h"

namespace vg {

class CurlHttpClient final : public HttpClient {
 public:
  // Whether the shell's HTTP scope admits a URL.
  using Scope = std::function<bool(std::string_view url)>;

  // `caPem`: a certificate authority to trust instead of the system's (tests); empty for the system's.
  explicit CurlHttpClient(Scope scope, std::string caPem = {});

  HttpResult send(const HttpRequest& request) override;

 private:
  Scope scope_;
  std::string caPem_;
};

}  // namespace vg
