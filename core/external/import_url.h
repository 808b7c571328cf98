// The policy for addresses that imports read from the web, the capped body reader, and fetchUrlText, the
// one way an import reads web text: the address is checked here first (scheme, credentials, literal and
// local hosts), then handed to the web fetcher the host supplies, which checks every hop again against
// the addresses it resolves.
//
// checkImportUrl, CappedBody and readCappedBody are pure (any thread); fetchUrlText runs on the core
// thread and answers there (the fetcher's promise).
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/external/public_address.h"
#include "core/support/url.h"

namespace vg {

inline constexpr std::string_view kWebFetchUnavailable = "Fetching web text is not available in this build.";

// "scheme:" at the start of the text, lower-cased, when the text begins with one (what a browser's URL
// parser names as the protocol even when the rest is no web address).
std::optional<std::string> leadingUrlScheme(std::string_view text);

// The parsed address when imports may read from it, else the refusal's message.
UrlRead checkImportUrl(std::string_view url);

// A response body read chunk by chunk under a byte limit: nothing past the limit is ever kept.
class CappedBody {
 public:
  explicit CappedBody(uint64_t limit) : limit_(limit) {}
  // The refusal of an announced length over the limit ("Response too large (...)").
  std::optional<std::string> announce(uint64_t length) const;
  // Makes room for an announced length that passed `announce` (never more than the limit).
  void reserve(uint64_t length) { bytes_.reserve(static_cast<size_t>(std::min(length, limit_))); }
  // Appends the chunk, or refuses it when the bytes so far and the chunk would pass the limit.
  std::optional<std::string> append(std::string_view chunk);
  uint64_t size() const { return bytes_.size(); }
  // The bytes read as UTF-8, each invalid sequence as U+FFFD; a leading byte-order mark is dropped when
  // asked.
  // Takes the bytes: the body is left empty.
  std::string takeText(bool dropByteOrderMark);

 private:
  uint64_t limit_;
  std::string bytes_;
};

// A response as readCappedBody sees it: the Content-Length header's text, if any, and its body chunks in
// order (`next` answers false after the last one).
struct ChunkedResponse {
  std::optional<std::string> contentLength;
  std::function<bool(std::string& chunk)> next;
};

// The body as text (leading byte-order mark dropped) or the refusal's message; stops reading at the first
// chunk past the limit.
struct BodyText {
  std::optional<std::string> text;
  std::string error;
};
BodyText readCappedBody(ChunkedResponse& response, uint64_t limit);

// What the web fetch answers: the text, or the failure's message.
using FetchAnswer = std::function<void(std::optional<std::string> text, std::string error)>;
// The host's public web fetch (every hop checked and pinned); empty when the build has none.
using WebFetcher = std::function<void(const std::string& url, FetchAnswer answer)>;

// checkImportUrl, then the fetcher; a refusal, or a missing fetcher (kWebFetchUnavailable), is answered at
// once with its message.
void fetchUrlText(const std::string& url, const WebFetcher& fetcher, FetchAnswer answer);

}  // namespace vg
