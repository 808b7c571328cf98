#include "host/local_storage_folder.h"

#include "host/file_commands.h"

namespace vg {

std::filesystem::path FolderTextFiles::fileOf(std::string_view key) const {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string name;
  for (unsigned char c : key) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || (c == '.' && !name.empty());
    if (plain) {
      name += static_cast<char>(c);
    } else {
      name += '%';
      name += kHex[c >> 4];
      name += kHex[c & 15];
    }
  }
  return folder_ / (name.empty() ? std::string("%") : name);
}

std::optional<std::string> FolderTextFiles::read(std::string_view key) const {
  std::error_code ec;
  const auto size = std::filesystem::file_size(fileOf(key), ec);
  if (ec || size > kMaxStoredTextBytes) return std::nullopt;
  auto text = readTextSpreadsheetFile(fileOf(key).string());
  if (!text) return std::nullopt;
  return std::move(*text.value);
}

std::unique_ptr<TextPieces> FolderTextFiles::readPieces(std::string_view key) const {
  std::error_code ec;
  const auto size = std::filesystem::file_size(fileOf(key), ec);
  if (ec || size > kMaxStoredTextBytes) return nullptr;
  auto pieces = readTextSpreadsheetFilePieces(fileOf(key).string());
  if (!pieces) return nullptr;
  return std::move(*pieces.value);
}

bool FolderTextFiles::holdsText(std::string_view key) const {
  std::error_code ec;
  const auto size = std::filesystem::file_size(fileOf(key), ec);
  return !ec && size > 0;
}

std::string FolderTextFiles::write(std::string_view key, std::string_view text) {
  auto written = writeFileAtomically(fileOf(key).string(), text);
  return written ? std::string() : written.error;
}

std::string FolderTextFiles::remove(std::string_view key) {
  std::error_code ec;
  std::filesystem::remove(fileOf(key), ec);
  return ec ? ec.message() : std::string();
}

}  // namespace vg
