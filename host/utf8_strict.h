// Strict UTF-8 checks for text that arrives as raw bytes (environment variables, files on disk):
// overlong forms, surrogates and code points above U+10FFFF are invalid, as in a strict decoder.
// Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vg {

bool isStrictUtf8(std::string_view bytes);

// The code points of valid UTF-8, or nothing when the bytes are not valid UTF-8.
std::optional<std::u32string> decodeStrictUtf8(std::string_view bytes);

}  // namespace vg
