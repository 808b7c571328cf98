#include "host/embedded_assets.h"

#include <brotli/decode.h>

namespace vg {

std::optional<std::string> unpackAsset(std::span<const EmbeddedAsset> assets, std::string_view key) {
  for (const auto& asset : assets) {
    if (asset.key != key) continue;
    std::string out(asset.unpackedSize, '\0');
    size_t size = out.size();
    const auto status = BrotliDecoderDecompress(asset.compressed.size(),
                                                reinterpret_cast<const uint8_t*>(asset.compressed.data()),
                                                &size, reinterpret_cast<uint8_t*>(out.data()));
    if (status != BROTLI_DECODER_RESULT_SUCCESS || size != asset.unpackedSize) return std::nullopt;
    return out;
  }
  return std::nullopt;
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
    if (path.size() >= e.ext.size() && path.substr(path.size() - e.ext.size()) == e.ext) return e.type;
  }
  return "application/octet-stream";
}

}  // namespace vg
