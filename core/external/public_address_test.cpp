#include "core/external/public_address.h"

#include <gtest/gtest.h>

namespace vg {
namespace {

bool isPublic(const std::string& address) { return !ensurePublicAddress(address).has_value(); }

// Each refused IPv4 block by its first and last address and the public neighbours just outside it
// (empty where the neighbour is itself refused or does not exist).
TEST(PublicAddress, IPv4BlockEdges) {
  struct Block {
    std::string first, last, before, after;
  };
  const std::vector<Block> blocks = {
      {"0.0.0.0", "0.255.255.255", "", "1.0.0.0"},
      {"10.0.0.0", "10.255.255.255", "9.255.255.255", "11.0.0.0"},
      {"100.64.0.0", "100.127.255.255", "100.63.255.255", "100.128.0.0"},
      {"127.0.0.0", "127.255.255.255", "126.255.255.255", "128.0.0.0"},
      {"169.254.0.0", "169.254.255.255", "169.253.255.255", "169.255.0.0"},
      {"172.16.0.0", "172.31.255.255", "172.15.255.255", "172.32.0.0"},
      {"192.0.0.0", "192.0.0.255", "191.255.255.255", "192.0.1.0"},
      {"192.0.2.0", "192.0.2.255", "192.0.1.255", "192.0.3.0"},
      {"192.88.99.0", "192.88.99.255", "192.88.98.255", "192.88.100.0"},
      {"192.168.0.0", "192.168.255.255", "192.167.255.255", "192.169.0.0"},
      {"198.18.0.0", "198.19.255.255", "198.17.255.255", "198.20.0.0"},
      {"198.51.100.0", "198.51.100.255", "198.51.99.255", "198.51.101.0"},
      {"203.0.113.0", "203.0.113.255", "203.0.112.255", "203.0.114.0"},
      {"224.0.0.0", "239.255.255.255", "223.255.255.255", ""},
      {"240.0.0.0", "255.255.255.255", "", ""},
  };
  for (const Block& b : blocks) {
    EXPECT_FALSE(isPublic(b.first)) << b.first;
    EXPECT_FALSE(isPublic(b.last)) << b.last;
    if (!b.before.empty()) {
      EXPECT_TRUE(isPublic(b.before)) << b.before;
    }
    if (!b.after.empty()) {
      EXPECT_TRUE(isPublic(b.after)) << b.after;
    }
  }
  EXPECT_EQ(ensurePublicAddress("10.0.0.1"), "URL targets a private or otherwise non-public address");
  EXPECT_TRUE(isPublicIPv4({8, 8, 8, 8}));
  EXPECT_FALSE(isPublicIPv4({172, 20, 1, 1}));
}

TEST(PublicAddress, IPv6Rule) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"2606:4700::1", true},
      {"2a00:1450:4001::200e", true},
      {"2001:200::1", true},  // just past 2001::/23
      {"3ffe:ffff::1", true},  // just before 3fff::/20
      {"::", false},
      {"::1", false},
      {"::ffff:8.8.8.8", false},  // mapped: never unwrapped
      {"::8.8.8.8", false},       // compatible
      {"64:ff9b::1", false},
      {"64:ff9b::808:808", false},
      {"100::1", false},
      {"2001::1", false},
      {"2001:1ff:ffff::1", false},
      {"2001:db8::1", false},
      {"2002::1", false},
      {"2002:808:808::1", false},
      {"3fff::1", false},
      {"3fff:fff:ffff::1", false},
      {"5f00::1", false},
      {"fc00::1", false},
      {"fd12:3456::1", false},
      {"fe80::1", false},
      {"fec0::1", false},
      {"ff02::1", false},
      {"1fff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", false},
      {"4000::1", false},
  };
  for (const auto& [address, expected] : cases) EXPECT_EQ(isPublic(address), expected) << address;
}

TEST(PublicAddress, TextThatIsNoAddressIsRefused) {
  for (const std::string text : {"", "example.org", "[::1]", "8.8.8", "8.8.8.8.", " 8.8.8.8", "0x08.8.8.8"})
    EXPECT_FALSE(isPublic(text)) << text;
}

}  // namespace
}  // namespace vg
