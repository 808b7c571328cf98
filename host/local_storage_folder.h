// The program's local storage on disk: one file per key in a folder beside the state file, each replaced
// whole through a temporary file and a rename, so writing one key never touches another and a crash
// leaves either the old or the new text. Key names become file names with every character outside
// [A-Za-z0-9._-] written as "%XX". Any thread; calls for different keys run side by side.
#pragma once

#include <filesystem>

#include "core/support/local_storage.h"

namespace vg {

inline constexpr const char* kLocalStorageFolderName = "local-storage";

class FolderTextFiles final : public TextFiles {
 public:
  explicit FolderTextFiles(std::filesystem::path folder) : folder_(std::move(folder)) {}

  std::optional<std::string> read(std::string_view key) const override;
  std::unique_ptr<TextPieces> readPieces(std::string_view key) const override;
  bool holdsText(std::string_view key) const override;
  std::string write(std::string_view key, std::string_view text) override;
  std::string remove(std::string_view key) override;

  std::filesystem::path fileOf(std::string_view key) const;

 private:
  std::filesystem::path folder_;
};

}  // namespace vg
