/*
 * Finds an embedded asset by key, unpacks it with a single Brotli call, and decides from request
 * text whether Brotli may be sent and which content type applies. The functions share no state. A
 * failed lookup gives null, and a key lookup that unpacks gives the same empty optional for an
 * unknown key as for data that does not decode.
 */
#include "host/embedded_assets.h"

#include <brotli/decode.h>

#include <cctype>

namespace vg {

// The first match wins if a key occurs twice. The result points into the caller's array and must
// not outlive it.
const EmbeddedAsset* findAsset(std::span<const EmbeddedAsset> assets, std::string_view key) {
  for (const auto& asset : assets) {
    if (asset.key == key) return &asset;
  }
  return nullptr;
}

std::optional<std::string> unpackAsset(const EmbeddedAsset& asset) {
  std::string out(asset.unpackedSize, '\0');
  size_t size = out.size();
  const auto status = BrotliDecoderDecompress(asset.compressed.size(),
                                              reinterpret_cast<const uint8_t*>(asset.compressed.data()), &size,
                                              reinterpret_cast<uint8_t*>(out.data()));
  // Output longer than the recorded size already fails in the decoder for lack of room; shorter
  // output is caught by the size test, since the string would otherwise end in leftover zero
  // bytes.
  if (status != BROTLI_DECODER_RESULT_SUCCESS || size != asset.unpackedSize) return std::nullopt;
  return out;
}

std::optional<std::string> unpackAsset(std::span<const EmbeddedAsset> assets, std::string_view key) {
  const EmbeddedAsset* asset = findAsset(assets, key);
  return asset ? unpackAsset(*asset) : std::nullopt;
}

bool acceptsBrotli(std::string_view acceptEncoding) {
  const auto trim = [](std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
  };
  while (!acceptEncoding.empty()) {
    const size_t comma = acceptEncoding.find(',');
    std::string_view item = acceptEncoding.substr(0, comma);
    // Without the npos test, npos + 1 would wrap to 0 and the last item would be parsed again
    // forever.
    acceptEncoding = comma == std::string_view::npos ? std::string_view() : acceptEncoding.substr(comma + 1);
    const size_t semicolon = item.find(';');
    const std::string_view coding = trim(item.substr(0, semicolon));
    if (coding.size() != 2 || std::tolower(static_cast<unsigned char>(coding[0])) != 'b' ||
        std::tolower(static_cast<unsigned char>(coding[1])) != 'r')
      continue;
    if (semicolon == std::string_view::npos) return true;
    // A weight of zero ("q=0", "q=0.000") refuses the coding; any other weight takes it.
    std::string_view param = trim(item.substr(semicolon + 1));
    if (param.size() < 2 || (param[0] != 'q' && param[0] != 'Q') || param[1] != '=') return true;
    param = trim(param.substr(2));
    // "q=0.5" leaves "0.5", where the 5 is found, so it accepts; "q=" leaves nothing to find and
    // refuses.
    return param.find_first_not_of("0.") != std::string_view::npos;
  }
  return false;
}

std::string_view contentTypeFor(std::string_view path) {
  struct Entry {
    std::string_view ext, type;
  };
  static constexpr Entry kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
  };
  for (const auto& e : kTypes) {
    // The size test keeps the subtraction from wrapping on a short path, which would make substr
    // throw. The match is case-sensitive.
    if (path.size() >= e.ext.size() && path.substr(path.size() - e.ext.size()) == e.ext) return e.type;
  }
  return "application/octet-stream";
}

}  // namespace vg
