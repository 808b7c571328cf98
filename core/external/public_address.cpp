#include "core/external/public_address.h"

#include <arpa/inet.h>

#include <cstring>

namespace vg {
namespace {

struct Block4 {
  std::array<uint8_t, 4> base;
  int prefix;
};

// Every IPv4 address inside one of these is refused.
constexpr std::array<Block4, 15> kRefusedIPv4{{
    {{0, 0, 0, 0}, 8},        // this network
    {{10, 0, 0, 0}, 8},       // private
    {{100, 64, 0, 0}, 10},    // shared address space
    {{127, 0, 0, 0}, 8},      // loopback
    {{169, 254, 0, 0}, 16},   // link-local
    {{172, 16, 0, 0}, 12},    // private
    {{192, 0, 0, 0}, 24},     // protocol assignments, no exceptions
    {{192, 0, 2, 0}, 24},     // documentation
    {{192, 88, 99, 0}, 24},   // 6to4 relay anycast
    {{192, 168, 0, 0}, 16},   // private
    {{198, 18, 0, 0}, 15},    // benchmarking
    {{198, 51, 100, 0}, 24},  // documentation
    {{203, 0, 113, 0}, 24},   // documentation
    {{224, 0, 0, 0}, 4},      // multicast
    {{240, 0, 0, 0}, 4},      // reserved, broadcast included
}};

struct Block6 {
  std::array<uint8_t, 4> base;  // the leading bytes; every prefix here is at most 32 bits
  int prefix;
};

constexpr Block6 kGlobalUnicast{{0x20, 0, 0, 0}, 3};
// Inside global unicast and still refused.
constexpr std::array<Block6, 4> kRefusedInsideGlobal{{
    {{0x20, 0x01, 0x00, 0x00}, 23},  // special-purpose, no exceptions
    {{0x20, 0x01, 0x0d, 0xb8}, 32},  // documentation
    {{0x20, 0x02, 0x00, 0x00}, 16},  // 6to4
    {{0x3f, 0xff, 0x00, 0x00}, 20},  // documentation
}};

template <size_t N, size_t M>
bool inBlock(const std::array<uint8_t, N>& address, const std::array<uint8_t, M>& base, int prefix) {
  for (int bit = 0; bit < prefix; ++bit) {
    const auto byte = static_cast<size_t>(bit / 8);
    const int shift = 7 - bit % 8;
    if (((address[byte] >> shift) & 1) != ((base[byte] >> shift) & 1)) return false;
  }
  return true;
}

}  // namespace

bool isPublicIPv4(const std::array<uint8_t, 4>& octets) {
  for (const Block4& block : kRefusedIPv4)
    if (inBlock(octets, block.base, block.prefix)) return false;
  return true;
}

bool isPublicIPv6(const std::array<uint8_t, 16>& bytes) {
  if (!inBlock(bytes, kGlobalUnicast.base, kGlobalUnicast.prefix)) return false;
  for (const Block6& block : kRefusedInsideGlobal)
    if (inBlock(bytes, block.base, block.prefix)) return false;
  return true;
}

std::optional<std::string> ensurePublicAddress(std::string_view address) {
  const std::string text(address);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
    std::array<uint8_t, 4> octets{};
    std::memcpy(octets.data(), &v4.s_addr, 4);  // network order: first octet first
    if (isPublicIPv4(octets)) return std::nullopt;
    return std::string(kNonPublicAddress);
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
    std::array<uint8_t, 16> bytes{};
    std::memcpy(bytes.data(), v6.s6_addr, 16);
    if (isPublicIPv6(bytes)) return std::nullopt;
  }
  return std::string(kNonPublicAddress);
}

}  // namespace vg
