// Reading and writing the user's files, handed to the core by the host (the program's file commands)
// and by tests (files in memory). Calls come from worker threads, several at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/support/text_pieces.h"

namespace vg {

struct FileText {
  std::optional<std::string> text;  // set on success
  std::string error;                // the failure's text otherwise
  bool tooLarge = false;            // refused before reading: the file passes the service's size limit
};

// A text file opened to be read in pieces, or why it could not be opened.
struct FileTextPieces {
  std::unique_ptr<TextPieces> pieces;  // set on success
  std::string error;
  bool tooLarge = false;
};

// A file's bytes (any content), or why they could not be read.
struct FileBytes {
  std::optional<std::string> bytes;
  std::string error;
  bool tooLarge = false;  // refused by its size before anything was read
};

class FileService {
 public:
  virtual ~FileService() = default;
  virtual FileText readText(const std::string& path) = 0;
  // The same text read piece by piece as it is asked for; the checks of readText fail either here or as
  // a failure of the pieces. The default reads the whole text first.
  virtual FileTextPieces readTextPieces(const std::string& path) {
    FileText read = readText(path);
    if (!read.text) return {nullptr, std::move(read.error), read.tooLarge};
    return {std::make_unique<StringTextPieces>(std::move(*read.text)), {}, false};
  }
  // Replaces the file whole (through a temporary file); answers the failure's text, empty on success.
  virtual std::string writeText(const std::string& path, std::string_view text) = 0;

  // Takes the pieces `produce` hands to its writer (which answers false once writing has failed) and
  // replaces the file with them only when `produce` answers no failure text. The default collects the
  // pieces and calls writeText; a service that can stream them to a temporary file does so.
  // The whole file as bytes; a file larger than `maxBytes` is refused by its size before reading.
  virtual FileBytes readBytes(const std::string& path, uint64_t maxBytes) = 0;
  // Replaces the file whole with `bytes` (through a temporary file); answers the failure's text.
  virtual std::string writeBytes(const std::string& path, std::string_view bytes) { return writeText(path, bytes); }

  // A workbook file beside another: `path` resolved against the folder `root` must stay inside it (links
  // followed), have the native extension and hold valid UTF-8 of a bounded size. The default refuses.
  virtual FileText readConfinedWorkbook(const std::string& root, const std::string& path) {
    (void)root;
    (void)path;
    return {std::nullopt, "Reading workbooks beside this one is not available."};
  }

  using PieceWriter = std::function<bool(std::string_view piece)>;
  virtual std::string writeTextStreamed(const std::string& path,
                                        const std::function<std::string(const PieceWriter&)>& produce) {
    std::string whole;
    std::string failure = produce([&whole](std::string_view piece) {
      whole += piece;
      return true;
    });
    if (!failure.empty()) return failure;
    return writeText(path, whole);
  }
};

}  // namespace vg
