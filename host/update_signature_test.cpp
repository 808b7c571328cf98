#include "host/update_signature.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fstream>
#include <memory>

#include "host/test_support.h"

namespace vg {
namespace {

std::string encodeBase64(const std::vector<uint8_t>& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

// A minisign key pair made for the test, signing the way the release tool does.
struct Signer {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey{EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"),
                                                           EVP_PKEY_free};
  std::vector<uint8_t> keyId{1, 2, 3, 4, 5, 6, 7, 8};

  std::vector<uint8_t> sign(const std::vector<uint8_t>& message) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get());
    std::vector<uint8_t> sig(64);
    size_t size = sig.size();
    EVP_DigestSign(ctx.get(), sig.data(), &size, message.data(), message.size());
    return sig;
  }
  std::string publicKeyLine() const {
    std::vector<uint8_t> raw(32);
    size_t size = raw.size();
    EVP_PKEY_get_raw_public_key(pkey.get(), raw.data(), &size);
    std::vector<uint8_t> bytes{'E', 'd'};
    bytes.insert(bytes.end(), keyId.begin(), keyId.end());
    bytes.insert(bytes.end(), raw.begin(), raw.end());
    return encodeBase64(bytes);
  }
  // The signature file's text; `algorithm` "ED" signs the BLAKE2b-512 of the contents, "Ed" the contents.
  std::string signatureText(const std::string& contents, const std::string& algorithm = "ED",
                            const std::string& comment = "timestamp:1\tfile:vellumgrid") const {
    std::vector<uint8_t> message(contents.begin(), contents.end());
    if (algorithm == "ED") {
      std::vector<uint8_t> digest(64);
      unsigned int n = 0;
      EVP_Digest(contents.data(), contents.size(), digest.data(), &n, EVP_blake2b512(), nullptr);
      message = digest;
    }
    const auto sig = sign(message);
    std::vector<uint8_t> line(algorithm.begin(), algorithm.end());
    line.insert(line.end(), keyId.begin(), keyId.end());
    line.insert(line.end(), sig.begin(), sig.end());
    std::vector<uint8_t> globalMessage(sig);
    globalMessage.insert(globalMessage.end(), comment.begin(), comment.end());
    return "untrusted comment: signature from test key\n" + encodeBase64(line) +
           "\ntrusted comment: " + comment + "\n" + encodeBase64(sign(globalMessage)) + "\n";
  }
};

TEST(UpdateSignature, Base64IsStrict) {
  const struct {
    const char* text;
    std::optional<std::string> want;
  } cases[] = {{"aGk=", "hi"},        {"aGVsbG8=", "hello"},     {"aGVsbA==", "hell"},
               {"aGk", std::nullopt}, {"a=Gk", std::nullopt},    {"aG k", std::nullopt},
               {"", std::nullopt},    {"aGk=aGk=", std::nullopt}};
  for (const auto& c : cases) {
    auto got = decodeBase64(c.text);
    if (!c.want) {
      EXPECT_FALSE(got.has_value()) << c.text;
    } else {
      ASSERT_TRUE(got.has_value()) << c.text;
      EXPECT_EQ(std::string(got->begin(), got->end()), *c.want);
    }
  }
}

TEST(UpdateSignature, KeyFormsAndThePlaceholder) {
  Signer signer;
  const std::string line = signer.publicKeyLine();
  const std::string file = "untrusted comment: minisign public key 0807060504030201\n" + line + "\n";
  for (const std::string& form : {line, file, encodeBase64({file.begin(), file.end()})}) {
    auto parsed = parseMinisignKey(form);
    ASSERT_TRUE(parsed.key.has_value()) << form;
    EXPECT_EQ(std::vector<uint8_t>(parsed.key->keyId.begin(), parsed.key->keyId.end()), signer.keyId);
  }
  auto placeholder = parseMinisignKey("REPLACE_WITH_YOUR_MINISIGN_PUBLIC_KEY_HERE");
  EXPECT_FALSE(placeholder.key.has_value());
  EXPECT_EQ(placeholder.error, "The update signing key is not configured.");
}

TEST(UpdateSignature, OutcomeTable) {
  testing::TempDir tmp;
  Signer signer, other;
  other.keyId = {9, 9, 9, 9, 9, 9, 9, 9};
  const MinisignKey key = *parseMinisignKey(signer.publicKeyLine()).key;
  const std::string contents(300 * 1024 + 7, 'x');
  const auto path = tmp / "package";
  std::ofstream(path, std::ios::binary) << contents;

  std::string good = signer.signatureText(contents);
  std::string tamperedComment = good;
  tamperedComment.replace(tamperedComment.find("timestamp:1"), 11, "timestamp:2");
  const struct {
    const char* what;
    std::string signature;
    std::string want;
  } cases[] = {
      {"good", good, ""},
      {"good, base64 as a feed carries it", encodeBase64({good.begin(), good.end()}), ""},
      {"tampered file", signer.signatureText(contents + "!"), "The update signature is not valid."},
      {"tampered trusted comment", tamperedComment, "The update signature's trusted comment is not valid."},
      {"whole-file signature", signer.signatureText(contents, "Ed"),
       "The update signature uses an unsupported algorithm."},
      {"other key id", other.signatureText(contents), "The update was signed with another key."},
      {"bad base64", "untrusted comment: x\n!!!!\ntrusted comment: y\nAAAA\n",
       "The update signature is malformed."},
      {"not a signature", "hello", "The update signature is malformed."},
  };
  for (const auto& c : cases) EXPECT_EQ(verifyUpdatePackage(path, c.signature, key), c.want) << c.what;

  // Same key id, another key: the signature does not verify.
  Signer impostor;
  EXPECT_EQ(verifyUpdatePackage(path, impostor.signatureText(contents), key),
            "The update signature's trusted comment is not valid.");
}

}  // namespace
}  // namespace vg
