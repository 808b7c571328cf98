#include "core/rules/protection_hash.h"

#include <gtest/gtest.h>

namespace vg {
namespace {

// Keys made once with Node:
//   crypto.pbkdf2Sync(password, Buffer.from("0123456789abcdef"), iterations, 32, "sha256").toString("base64")
// The salt "0123456789abcdef" is "MDEyMzQ1Njc4OWFiY2RlZg==" in Base64.
constexpr const char* kSalt = "MDEyMzQ1Njc4OWFiY2RlZg==";
constexpr const char* kSecret100k = "plwZLotEAEMO707yToj/A2wZs5Moai9JwWz+JsVD+Cc=";
constexpr const char* kUmlauts1000 = "Kfxd4gVEVJAUWyEM9/KuB1B0aQFq+qVyrFi44QnyZ4k=";
constexpr const char* kEmpty1 = "moqAVuINiBoWSAWnx8lm5dC4MOzq9bszXOTTyglip60=";

std::string pbkdf2(const std::string& iterations, const std::string& key, const std::string& salt = kSalt) {
  return "pbkdf2$" + iterations + "$" + salt + "$" + key;
}

TEST(ProtectionHash, VerifyTable) {
  const struct {
    const char* password;
    std::string stored;
    bool matches;
  } cases[] = {
      {"secret", pbkdf2("100000", kSecret100k), true},
      {"Secret", pbkdf2("100000", kSecret100k), false},
      {"pässwörd", pbkdf2("1000", kUmlauts1000), true},  // UTF-8 bytes of the password
      {"", pbkdf2("1", kEmpty1), true},
      // A round count of 0 or one that is no number means 100,000.
      {"secret", pbkdf2("0", kSecret100k), true},
      {"secret", pbkdf2("abc", kSecret100k), true},
      {"secret", pbkdf2("", kSecret100k), true},
      // Round counts past the cap or below 0 never verify.
      {"secret", pbkdf2("-5", kSecret100k), false},
      {"secret", pbkdf2("600001", kSecret100k), false},
      // Fields past the fourth are ignored; a salt that is not Base64 verifies false.
      {"secret", pbkdf2("100000", kSecret100k) + "$extra", true},
      {"secret", pbkdf2("100000", kSecret100k, "not base64!"), false},
      {"secret", "pbkdf2$100000", false},
      {"secret", pbkdf2("100000", std::string(kSecret100k).substr(0, 43)), false},
      // The legacy forms.
      {"secret", "2bb80d537b1da3e38bd30361aa855686bde0eacd7162fef6a25fe97bf527a25b", true},
      {"secret", "2BB80D537B1DA3E38BD30361AA855686BDE0EACD7162FEF6A25FE97BF527A25B", true},
      {"secreT", "2bb80d537b1da3e38bd30361aa855686bde0eacd7162fef6a25fe97bf527a25b", false},
      {"secret", "djb2$1b7c2beb", true},
      {"secret", "djb2$1B7C2BEB", false},
      {"secret", "1b7c2beb", true},   // eight lower-case digits
      {"secret", "1B7C2BEB", false},  // compared unchanged
      {"", "1505", false},            // fewer than eight digits never match
      {"", "00001505", true},
      {"secret", "", false},
      {"secret", "sha$1b7c2beb", false},
  };
  for (const auto& c : cases) EXPECT_EQ(verifyProtectionPassword(c.password, c.stored), c.matches) << c.stored;
}

TEST(ProtectionHash, Djb2OverUtf16Units) {
  // Node: let h = 5381; for (const u of s) over charCodeAt: h = (Math.imul(h, 33) + u) >>> 0
  EXPECT_EQ(djb2Text("secret"), "1b7c2beb");
  EXPECT_EQ(djb2Text("pässwörd"), "7c063142");
  EXPECT_EQ(djb2Text("😀"), "00762822");  // two surrogate units
  EXPECT_EQ(djb2Text(""), "00001505");
}

TEST(ProtectionHash, FreshHashesDifferAndBothVerify) {
  const std::string a = hashProtectionPassword("secret"), b = hashProtectionPassword("secret");
  EXPECT_NE(a, b);
  EXPECT_TRUE(a.starts_with("pbkdf2$100000$"));
  EXPECT_EQ(a.size(), std::string("pbkdf2$100000$").size() + 24 + 1 + 44);
  EXPECT_TRUE(verifyProtectionPassword("secret", a));
  EXPECT_TRUE(verifyProtectionPassword("secret", b));
  EXPECT_FALSE(verifyProtectionPassword("secret ", a));
}

TEST(ProtectionHash, WhenAPasswordIsNeeded) {
  const Json* none = nullptr;
  EXPECT_FALSE(protectionPasswordNeed(none).required);
  const Json cases[] = {
      Json{{"enabled", false}, {"passwordHash", "djb2$1b7c2beb"}},
      Json{{"enabled", true}},
      Json{{"enabled", true}, {"passwordHash", ""}},
      Json{{"enabled", true}, {"passwordHash", nullptr}},
  };
  for (const Json& record : cases) EXPECT_FALSE(protectionPasswordNeed(&record).required) << record.dump();
  const Json hashed{{"enabled", true}, {"passwordHash", "djb2$1b7c2beb"}};
  EXPECT_EQ(protectionPasswordNeed(&hashed).hash, "djb2$1b7c2beb");
  const Json odd{{"enabled", true}, {"passwordHash", 5}};  // no password can match it
  EXPECT_TRUE(protectionPasswordNeed(&odd).required);
  EXPECT_FALSE(verifyProtectionPassword("", protectionPasswordNeed(&odd).hash));
}

}  // namespace
}  // namespace vg
