#include "core/support/url.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <unicode/bytestream.h>
#include <unicode/idna.h>

#include <cctype>
#include <mutex>

namespace vg {

struct Url::Handle {
  CURLU* u = nullptr;
  explicit Handle(CURLU* h) : u(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (u) curl_url_cleanup(u);
  }
};

namespace {

constexpr unsigned kParseFlags = CURLU_NON_SUPPORT_SCHEME;

std::optional<std::string> part(CURLU* u, CURLUPart which, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(u, which, &text, flags) != CURLUE_OK || !text) return std::nullopt;
  std::string out(text);
  curl_free(text);
  return out;
}

void lowerAscii(std::string& text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

bool isAscii(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

// Leading and trailing C0 controls and spaces are not part of a URL.
std::string_view trimControls(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  return text;
}

// The host's last label (one trailing dot ignored) is a decimal or 0x-hexadecimal number.
bool endsInNumber(std::string_view host) {
  if (host.ends_with('.')) host.remove_suffix(1);
  const size_t dot = host.rfind('.');
  std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
  if (last.empty()) return false;
  if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X')) {
    for (char c : last.substr(2))
      if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
  }
  for (char c : last)
    if (c < '0' || c > '9') return false;
  return true;
}

bool isDottedQuad(const std::string& host) {
  in_addr a{};
  return inet_pton(AF_INET, host.c_str(), &a) == 1;
}

// A host that ends in a number must be an IPv4 address; libcurl brings the other number forms to dotted
// decimal but leaves a trailing dot and invalid numbers alone.
std::optional<std::string> normaliseNumericHost(const std::string& host) {
  if (isDottedQuad(host)) return host;
  std::string bare = host;
  if (bare.ends_with('.')) bare.pop_back();
  CURLU* probe = curl_url();
  if (!probe) return std::nullopt;
  std::optional<std::string> out;
  if (curl_url_set(probe, CURLUPART_URL, ("http://" + bare + "/").c_str(), 0) == CURLUE_OK)
    out = part(probe, CURLUPART_HOST);
  curl_url_cleanup(probe);
  if (out && isDottedQuad(*out)) return out;
  return std::nullopt;
}

// The ASCII form of an international host name (UTS #46 processing as browsers do it).
std::optional<std::string> asciiHost(const std::string& host) {
  static std::once_flag once;
  static icu::IDNA* idna = nullptr;
  std::call_once(once, [] {
    UErrorCode status = U_ZERO_ERROR;
    idna = icu::IDNA::createUTS46Instance(
        UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE | UIDNA_CHECK_BIDI |
            UIDNA_CHECK_CONTEXTJ,
        status);
    if (U_FAILURE(status)) idna = nullptr;
  });
  if (!idna) return std::nullopt;
  std::string out;
  icu::StringByteSink<std::string> sink(&out);
  icu::IDNAInfo info;
  UErrorCode status = U_ZERO_ERROR;
  idna->nameToASCII_UTF8(icu::StringPiece(host.data(), static_cast<int32_t>(host.size())), sink, info, status);
  if (U_FAILURE(status) || info.hasErrors() || out.empty()) return std::nullopt;
  return out;
}

}  // namespace

Url::Url(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
Url::Url(Url&&) noexcept = default;
Url& Url::operator=(Url&&) noexcept = default;
Url::~Url() = default;

Url::Url(const Url& other)
    : handle_(std::make_unique<Handle>(curl_url_dup(other.handle_->u))),
      scheme_(other.scheme_),
      host_(other.host_),
      text_(other.text_),
      user_(other.user_),
      password_(other.password_),
      port_(other.port_) {}

Url& Url::operator=(const Url& other) {
  if (this != &other) *this = Url(other);
  return *this;
}

std::string Url::hostLiteral() const {
  return isIpv6Literal() ? host_.substr(1, host_.size() - 2) : host_;
}

UrlRead Url::parse(std::string_view text) {
  if (text.size() > kMaxUrlLength)
    return {std::nullopt, "the address is longer than " + std::to_string(kMaxUrlLength) + " characters"};
  auto handle = std::make_unique<Handle>(curl_url());
  if (!handle->u) return {std::nullopt, "out of memory"};
  const std::string trimmed(trimControls(text));
  if (const CURLUcode rc = curl_url_set(handle->u, CURLUPART_URL, trimmed.c_str(), kParseFlags); rc != CURLUE_OK)
    return {std::nullopt, curl_url_strerror(rc)};
  return finish(std::move(handle));
}

UrlRead Url::resolve(std::string_view reference) const {
  if (reference.size() > kMaxUrlLength)
    return {std::nullopt, "the address is longer than " + std::to_string(kMaxUrlLength) + " characters"};
  auto handle = std::make_unique<Handle>(curl_url_dup(handle_->u));
  if (!handle->u) return {std::nullopt, "out of memory"};
  const std::string trimmed(trimControls(reference));
  if (const CURLUcode rc = curl_url_set(handle->u, CURLUPART_URL, trimmed.c_str(), kParseFlags); rc != CURLUE_OK)
    return {std::nullopt, curl_url_strerror(rc)};
  return finish(std::move(handle));
}

UrlRead Url::finish(std::unique_ptr<Handle> handle) {
  CURLU* u = handle->u;
  std::string host = part(u, CURLUPART_HOST).value_or("");
  if (!host.empty() && host.front() != '[') {
    if (!isAscii(host)) {
      auto ascii = asciiHost(host);
      if (!ascii) return {std::nullopt, "the host is not a valid international domain name"};
      host = std::move(*ascii);
    }
    lowerAscii(host);
    if (endsInNumber(host)) {
      auto v4 = normaliseNumericHost(host);
      if (!v4) return {std::nullopt, "the host is not a valid IPv4 address"};
      host = std::move(*v4);
    }
    if (const CURLUcode rc = curl_url_set(u, CURLUPART_HOST, host.c_str(), 0); rc != CURLUE_OK)
      return {std::nullopt, curl_url_strerror(rc)};
  } else {
    lowerAscii(host);
  }
  auto user = part(u, CURLUPART_USER);
  auto password = part(u, CURLUPART_PASSWORD);
  if (user && user->empty() && (!password || password->empty())) {
    curl_url_set(u, CURLUPART_USER, nullptr, 0);
    curl_url_set(u, CURLUPART_PASSWORD, nullptr, 0);
    user.reset();
    password.reset();
  }
  auto text = part(u, CURLUPART_URL);
  if (!text) return {std::nullopt, "the address cannot be written in its normal form"};
  Url url(std::move(handle));
  url.scheme_ = part(u, CURLUPART_SCHEME).value_or("");
  lowerAscii(url.scheme_);
  url.host_ = std::move(host);
  url.user_ = std::move(user);
  url.password_ = std::move(password);
  if (auto port = part(u, CURLUPART_PORT, CURLU_DEFAULT_PORT)) url.port_ = std::strtol(port->c_str(), nullptr, 10);
  url.text_ = std::move(*text);
  return {std::move(url), {}};
}

}  // namespace vg
