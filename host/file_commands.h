// The page's file commands: whole-file text and byte reads, writes that replace a file through a
// temporary file and a rename, and the confined workbook read that only returns ".vgw" files inside a
// given root folder. Each answers its value or an error text (the system's own message for failures of
// the operating system). They keep no state; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vg {

// A value or an error text.
template <class T>
struct Outcome {
  std::optional<T> value;
  std::string error;

  static Outcome ok(T v) { return {std::move(v), {}}; }
  static Outcome fail(std::string text) { return {std::nullopt, std::move(text)}; }
  explicit operator bool() const { return value.has_value(); }
};

// Largest file the confined read returns; one byte more is refused.
inline constexpr size_t kConfinedReadLimit = 26'214'400;

Outcome<std::string> readTextSpreadsheetFile(const std::string& path);
Outcome<std::vector<uint8_t>> readBinarySpreadsheetFile(const std::string& path);

// Creates missing parent folders, writes the bytes to a temporary file in the target's folder and
// renames it over the path, so the path holds either the old or the whole new content. Answers an empty
// value on success.
Outcome<std::monostate> writeFileAtomically(const std::string& path, std::string_view bytes);
// The body shared by the text and byte write commands.
inline Outcome<std::monostate> writeSpreadsheetFile(const std::string& path, std::string_view bytes) {
  return writeFileAtomically(path, bytes);
}

// Reads a ".vgw" file that lies inside `root` (both resolved with links followed), at most
// kConfinedReadLimit bytes, as UTF-8 text. The file actually opened is checked against the root again,
// so a link swapped in after the path was resolved cannot lead outside it.
Outcome<std::string> readConfinedSpreadsheetFile(const std::string& root, const std::string& path);

// The system's message for an error number, as the page sees it ("... (os error N)").
std::string osErrorText(int error);

}  // namespace vg
