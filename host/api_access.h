// Whether this program's own automation API is on: its server listens in this process and its health
// route answers with a success status in time. Another program on the API port does not pass for ours.
#pragma once

#include <string>

#include "core/external/http_client.h"

namespace vg {

inline constexpr long kApiHealthTimeoutMs = 1500;

// The health route of the automation server (plain HTTP on loopback; it answers without a token).
std::string localApiHealthUrl();

// True when a GET of `url` answers 200-299 within `timeoutMs`; false on any failure (refused, time-out,
// scope refusal, other status).
bool probeLocalRestHealth(HttpClient& client, const std::string& url, long timeoutMs = kApiHealthTimeoutMs);

// This process's server listening, then the probe.
bool apiAccessEnabled(bool ownServerListening, HttpClient& client);

}  // namespace vg
