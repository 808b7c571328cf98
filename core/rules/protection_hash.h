// Sheet-protection passwords: the salted PBKDF2 hash a protection record keeps, and the check of a typed
// password against any of the four stored forms ("pbkdf2$<iterations>$<salt>$<key>", "djb2$<8 hex>", a
// 64-digit SHA-256 digest, a djb2 value of 1 to 8 hex digits; the last three are only ever read).
// Passwords are never logged or kept: the copies made here are wiped before they are released.
//
// Both derivations are slow on purpose (100,000 rounds when hashing, at most kMaxProtectionIterations when
// verifying); callers run them off the core thread. Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/support/json.h"

namespace vg {

inline constexpr int64_t kProtectionIterations = 100'000;

// A password copy that is wiped when it goes (not copyable, so no unwiped copy is left behind).
struct SecretText {
  std::string text;
  explicit SecretText(std::string s) : text(std::move(s)) {}
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  ~SecretText();
};
// A stored hash asking for more rounds (or fewer than none) is refused rather than derived: a file could
// otherwise hold the program for hours.
inline constexpr int64_t kMaxProtectionIterations = 600'000;

// A fresh "pbkdf2$100000$<salt>$<key>": 16 random bytes of salt, a 32-byte PBKDF2-HMAC-SHA-256 key of the
// password's UTF-8 bytes, both in padded Base64. Throws std::runtime_error when the random source fails.
std::string hashProtectionPassword(std::string_view password);

// Whether `password` matches the stored hash text; false for a malformed or unknown form.
bool verifyProtectionPassword(std::string_view password, std::string_view storedHash);

// The djb2 value of the password's UTF-16 units as 8 lower-case hex digits.
std::string djb2Text(std::string_view password);

// A protection record lets any password through when it is absent, not enabled, or has no (or an empty)
// `passwordHash`; answers the hash text to verify against otherwise. A hash that is not a text can never
// be matched: it answers the empty text, which verifies false.
struct ProtectionPasswordNeed {
  bool required = false;
  std::string hash;
};
ProtectionPasswordNeed protectionPasswordNeed(const Json* protection);

}  // namespace vg
