// JSON values and text. Values are nlohmann::ordered_json (member order kept, unknown members kept).
// stringify() writes text the way JSON.stringify does: integer-like member names first in ascending
// order, then the rest in insertion order; NaN and infinities as null; numbers as JavaScript prints them;
// strings escaped as JavaScript escapes them (lone surrogates as \udXXX).
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace vg {

using Json = nlohmann::ordered_json;

// indent 0 gives compact text; 2 gives the two-space form used for files.
std::string stringify(const Json& value, int indent = 0);
void stringifyTo(std::string& out, const Json& value, int indent = 0);

struct JsonParseResult {
  std::optional<Json> value;  // set on success
  std::string error;          // set on failure
  std::string duplicateKey;   // first duplicated member name, when rejectDuplicates found one
};

struct JsonParseOptions {
  bool rejectDuplicates = false;  // fail when an object names a member twice
  int maxDepth = 512;             // deeper nesting fails instead of recursing
};

// JSON.parse-compatible reader (without duplicates check, later members win like JSON.parse).
JsonParseResult parseJson(std::string_view text, const JsonParseOptions& options = {});

}  // namespace vg
