/*
 * Draws random bytes, spells them in hexadecimal and keeps one such text in a function-local
 * static, which both token getters hand out.
 */
#include "host/api_token.h"

#include <openssl/rand.h>

#include <mutex>
#include <vector>

#include "host/fatal.h"

namespace vg {

std::string randomHex(size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1) return {};
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes * 2);
  for (unsigned char b : raw) {
    // High four bits first: 0x3A becomes "3a".
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0F]);
  }
  return out;
}

std::string apiToken() { return apiTokenRef(); }

const std::string& apiTokenRef() {
  static std::once_flag once;
  static std::string token;
  std::call_once(once, [] {
    // Empty means the draw failed, since 32 bytes give 64 characters.
    token = randomHex(32);
    if (token.empty()) fatal("the system's random source is unavailable for the automation token");
  });
  return token;
}

}  // namespace vg
