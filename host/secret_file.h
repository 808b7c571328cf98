// The AI provider's key at rest: one file only the user can read or write (mode 0600), beside the state
// file but never inside it, replaced through a temporary file and a rename. The key is read once and
// kept in memory, so the =AI hook can ask for it at every evaluation without touching the disk.
//
// Core thread only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/external/ai_config.h"

namespace vg {

inline constexpr const char* kAiKeyFileName = "ai-provider-key";

class SecretFile final : public SecretStore {
 public:
  explicit SecretFile(std::filesystem::path file) : file_(std::move(file)) {}

  std::optional<std::string> read() override;
  std::string write(const std::string& secret) override;

 private:
  std::filesystem::path file_;
  bool loaded_ = false;
  std::optional<std::string> secret_;
};

}  // namespace vg
