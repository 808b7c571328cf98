// Which addresses the program may fetch web text from: the one table of refused IPv4 blocks and the one
// IPv6 rule, shared by the import policy and the host's web fetch (every hop's resolved addresses).
//
// Pure functions; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vg {

inline constexpr std::string_view kNonPublicAddress = "URL targets a private or otherwise non-public address";

// False for the blocks that are not public: this network, private, shared address space, loopback,
// link-local, protocol assignments, documentation, 6to4 relay anycast, benchmarking, multicast, reserved.
bool isPublicIPv4(const std::array<uint8_t, 4>& octets);

// True only inside global unicast (2000::/3) and outside its special-purpose (2001::/23), documentation
// (2001:db8::/32, 3fff::/20) and 6to4 (2002::/16) blocks. Mapped and compatible IPv4 addresses are never
// unwrapped: they lie outside 2000::/3 and are refused whatever they carry.
bool isPublicIPv6(const std::array<uint8_t, 16>& bytes);

// Nothing for a public address, else kNonPublicAddress. `address` is an IPv4 (dotted decimal) or IPv6
// literal without brackets; any other text is refused.
std::optional<std::string> ensurePublicAddress(std::string_view address);

}  // namespace vg
