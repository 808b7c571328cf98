// The public web text fetch behind the command `fetch_public_text`: the text behind an http or https
// address, refusing every address that is not public. Each hop (the first request and every redirect)
// is validated, its host resolved, every resolved address checked, and the connection pinned to exactly
// those addresses, so a name cannot be re-resolved to a private address between the check and the
// connection. Redirects are followed here (at most 10), never by the HTTP client; bodies are capped at
// 8 MiB on the announced length and on the bytes read; each request has 30 s in all.
//
// Blocking: call it on the worker pool. Calls share nothing and may run at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/file_commands.h"

namespace vg {

inline constexpr int kMaxFetchRedirects = 10;
inline constexpr uint64_t kMaxFetchBytes = 8ull << 20;
inline constexpr long kFetchTimeoutMs = 30'000;
inline constexpr const char* kFetchUserAgent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) Vellumgrid/0.2.2";

// Answers the refusal's text for an address that is not public, nothing for a public one. `address` is
// an IPv4 or IPv6 literal (without brackets); text that is neither is refused.
std::optional<std::string> ensurePublicAddress(std::string_view address);

// The text behind `url` (invalid UTF-8 read as U+FFFD), or one error text.
Outcome<std::string> fetchPublicText(const std::string& url);

}  // namespace vg
