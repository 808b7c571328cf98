// The page's built files, compressed with Brotli into the executable when it is built: sent as they are
// to a browser that takes Brotli, unpacked per request for any other. Keys are paths beginning with "/"
// ("/index.html", "/assets/..."), looked up exactly. Read-only data; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vg {

struct EmbeddedAsset {
  std::string_view key;
  std::string_view compressed;
  size_t unpackedSize;
};

// The asset set of this build (generated at build time from the page's output folder).
std::span<const EmbeddedAsset> embeddedAssets();

// The asset of `key`, or null.
const EmbeddedAsset* findAsset(std::span<const EmbeddedAsset> assets, std::string_view key);

// The unpacked bytes of an asset, or nothing for a key that is not in `assets`.
std::optional<std::string> unpackAsset(std::span<const EmbeddedAsset> assets, std::string_view key);
std::optional<std::string> unpackAsset(const EmbeddedAsset& asset);

// Whether a request's Accept-Encoding value names Brotli ("br") without refusing it ("br;q=0").
bool acceptsBrotli(std::string_view acceptEncoding);

// The content type a response carries for a path, chosen by its extension.
std::string_view contentTypeFor(std::string_view path);

}  // namespace vg
