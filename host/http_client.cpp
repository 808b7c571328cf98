#include "host/http_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <optional>

#include "core/external/import_url.h"
#include "core/support/js_number.h"

namespace vg {
namespace {

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Exchange {
  CappedBody body{kMaxHttpReplyBytes};
  std::string statusText;
  std::optional<std::string> refusal;  // set when the reply went past the cap
};

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

std::string exceedsText() {
  return "Response exceeds the " + js::numberToString(static_cast<double>(kMaxHttpReplyBytes) / (1 << 20)) +
         " MiB limit";
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    // "HTTP/1.1 404 Not Found": the reason phrase after the second blank (none in HTTP/2).
    const size_t first = line.find(' ');
    const size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    exchange->statusText =
        second == std::string_view::npos ? std::string() : std::string(line.substr(second + 1));
  } else if (startsWithIgnoringCase(line, "content-length:")) {
    const double length = js::numberFromText(js::trimJs(line.substr(15)));
    if (length > static_cast<double>(kMaxHttpReplyBytes)) {
      exchange->refusal = exceedsText();
      return 0;  // stops the transfer
    }
    if (length > 0) exchange->body.reserve(static_cast<uint64_t>(length));
  }
  return size * count;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  if (exchange->body.append(std::string_view(data, size * count))) {
    exchange->refusal = exceedsText();
    return 0;
  }
  return size * count;
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

CurlHttpClient::CurlHttpClient(Scope scope, std::string caPem)
    : scope_(std::move(scope)), caPem_(std::move(caPem)) {}

HttpResult CurlHttpClient::send(const HttpRequest& request) {
  if (!scope_ || !scope_(request.url))
    return HttpResult::fail(HttpFailureKind::kRefused,
                            "url not allowed on the configured scope: " + request.url);
  initCurlOnce();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return HttpResult::fail(HttpFailureKind::kNetwork, "the HTTP client could not start");
  CURL* c = curl.get();
  Exchange exchange;
  char errors[CURL_ERROR_SIZE] = {};
  std::unique_ptr<curl_slist, ListDeleter> headers;
  for (const auto& [name, value] : request.headers) {
    const std::string line = value.empty() ? name + ";" : name + ": " + value;  // "name;" sends it empty
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (!grown) return HttpResult::fail(HttpFailureKind::kNetwork, "out of memory");
    headers.release();
    headers.reset(grown);
  }
  // libcurl would otherwise add "Expect: 100-continue" to large bodies and wait for the server.
  if (curl_slist* grown = curl_slist_append(headers.get(), "Expect:")) {
    headers.release();
    headers.reset(grown);
  }
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  if (request.method != "GET") {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errors);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_PROXY, "");  // never a proxy, also none from the environment
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  if (request.timeoutMs > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, request.timeoutMs);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &exchange);
  curl_blob blob{};
  if (!caPem_.empty()) {
    blob.data = caPem_.data();
    blob.len = caPem_.size();
    blob.flags = CURL_BLOB_NOCOPY;
    curl_easy_setopt(c, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
  }
  const CURLcode code = curl_easy_perform(c);
  if (exchange.refusal) return HttpResult::fail(HttpFailureKind::kTooLarge, *exchange.refusal);
  if (code != CURLE_OK) {
    const std::string detail = errors[0] ? std::string(errors) : std::string(curl_easy_strerror(code));
    const HttpFailureKind kind =
        code == CURLE_OPERATION_TIMEDOUT ? HttpFailureKind::kTimeout : HttpFailureKind::kNetwork;
    return HttpResult::fail(kind, "error sending request for url (" + request.url + "): " + detail);
  }
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  HttpResponse response;
  response.status = static_cast<int>(status);
  response.statusText = std::move(exchange.statusText);
  response.body = exchange.body.takeText(false);
  return HttpResult::ok(std::move(response));
}

}  // namespace vg
