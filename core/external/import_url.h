// The policy for addresses that imports read from the web, and fetchUrlText, the one way an import reads
// web text: the address is checked here first (scheme, credentials, literal and local hosts), then handed
// to the program's public web fetch, which checks every hop again against the addresses it resolves.
//
// checkImportUrl and isPublicIPv4 are pure (any thread); fetchUrlText runs on the core thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vg {

// False for the IPv4 blocks that are not public (this network, private, shared, loopback, link-local,
// protocol assignments, documentation, 6to4 relay, benchmarking, multicast and reserved).
bool isPublicIPv4(const std::array<uint8_t, 4>& octets);

// The refusal of an address as an import source, or nothing when it may be fetched.
std::optional<std::string> checkImportUrl(std::string_view url);

// What the program's web fetch answers: the text, or the failure's message.
using FetchAnswer = std::function<void(std::optional<std::string> text, std::string error)>;
using PublicTextFetch = std::function<void(const std::string& url, FetchAnswer answer)>;

// checkImportUrl, then the fetch; a refusal is answered at once with its message.
void fetchUrlText(const std::string& url, const PublicTextFetch& fetch, FetchAnswer answer);

}  // namespace vg
