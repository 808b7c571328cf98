// The page's file commands: whole-file text and byte reads, writes that replace a file through a
// temporary file and a rename, and the confined workbook read that only returns ".vgw" files inside a
// given root folder. Each answers its value or an error text (the system's own message for failures of
// the operating system). They keep no state; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/support/text_pieces.h"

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
// Largest files the plain reads return, checked from the opened file's size before anything is
// allocated: a text file as large as the import cell budget can use (5,000,000 cells of about 200 bytes),
// and a byte file as large as the largest workbook file that is read.
inline constexpr uint64_t kMaxTextReadBytes = 1ull << 30;
inline constexpr uint64_t kMaxBinaryReadBytes = 64ull << 20;

// The refusal of a file over a read's limit.
inline constexpr const char* kFileTooLarge = "file too large";

// The plain reads take only regular files: a named pipe, device or folder is refused with "not a
// regular file" before anything is read (opened without blocking, so a pipe without a writer cannot
// stall the caller), and a file over the limit with "file too large".
Outcome<std::string> readTextSpreadsheetFile(const std::string& path);
Outcome<std::vector<uint8_t>> readBinarySpreadsheetFile(const std::string& path);
// The text read in pieces of `pieceSize` bytes (or a little less: a UTF-8 sequence is never cut) as
// they are asked for, so that a large file is never held whole. The file is opened and its size checked
// here; a failed read, a file that grew past the limit or text that is not UTF-8 stops the pieces with
// the failure the whole-text read would answer.
Outcome<std::unique_ptr<TextPieces>> readTextSpreadsheetFilePieces(const std::string& path,
                                                                   size_t pieceSize = size_t{1} << 20);
// The text read written straight into a JSON string literal, piece by piece as the file is read, so a
// large file is never held as text and as its JSON form at once.
Outcome<std::string> readTextSpreadsheetFileAsJson(const std::string& path);

// Creates missing parent folders, writes the bytes to a temporary file in the target's folder and
// renames it over the path, so the path holds either the old or the whole new content. Answers an empty
// value on success.
Outcome<std::monostate> writeFileAtomically(const std::string& path, std::string_view bytes);
// The same with the bytes handed over in pieces: `produce` gets a writer (answering false once writing
// failed) and answers its own failure's text, empty when it is done; on any failure the target stays as
// it was.
using StreamedBytes = std::function<std::string(const std::function<bool(std::string_view)>& write)>;
Outcome<std::monostate> writeFileAtomicallyStreamed(const std::string& path, const StreamedBytes& produce);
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
