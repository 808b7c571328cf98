/*
 * Builds the loopback health address and turns the answer to a GET of it into a yes or no for the
 * caller.
 */
#include "host/api_access.h"

#include "host/api_server.h"

namespace vg {

std::string localApiHealthUrl() { return "http://127.0.0.1:" + std::to_string(kApiPort) + "/api/health"; }

bool probeLocalRestHealth(HttpClient& client, const std::string& url, long timeoutMs) {
  HttpRequest request;
  request.url = url;
  request.timeoutMs = timeoutMs;
  const HttpResult result = client.send(request);
  return result && result.response->status >= 200 && result.response->status <= 299;
}

bool apiAccessEnabled(bool ownServerListening, HttpClient& client) {
  // The short circuit keeps the probe from being sent while this process's server is not
  // listening.
  return ownServerListening && probeLocalRestHealth(client, localApiHealthUrl());
}

}  // namespace vg
