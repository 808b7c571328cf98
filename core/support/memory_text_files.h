// Local storage texts kept in memory, for tests: writes can be made to fail, every write is counted per
// key, and reads in pieces hand over pieces of a chosen size.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "core/support/local_storage.h"

namespace vg {

class MemoryTextFiles final : public TextFiles {
 public:
  std::optional<std::string> read(std::string_view key) const override {
    std::lock_guard lock(mutex_);
    auto it = texts.find(std::string(key));
    if (it == texts.end()) return std::nullopt;
    return it->second;
  }
  std::unique_ptr<TextPieces> readPieces(std::string_view key) const override {
    std::optional<std::string> text = read(key);
    if (!text) return nullptr;
    return std::make_unique<StringTextPieces>(std::move(*text), pieceSize);
  }
  bool holdsText(std::string_view key) const override {
    std::lock_guard lock(mutex_);
    auto it = texts.find(std::string(key));
    return it != texts.end() && !it->second.empty();
  }
  std::string write(std::string_view key, std::string_view text) override {
    std::lock_guard lock(mutex_);
    ++writes[std::string(key)];
    if (text.size() > failAbove) return "disk full";
    texts[std::string(key)] = std::string(text);
    return {};
  }
  std::string remove(std::string_view key) override {
    std::lock_guard lock(mutex_);
    texts.erase(std::string(key));
    return {};
  }

  std::map<std::string, std::string> texts;
  std::map<std::string, int> writes;
  // Writes of longer texts fail, as a full disk would.
  size_t failAbove = SIZE_MAX;
  size_t pieceSize = size_t{1} << 20;

 private:
  mutable std::mutex mutex_;
};

}  // namespace vg
