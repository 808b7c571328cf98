// A secret store kept in memory, for tests: `failure` makes every write fail with that text.
#pragma once

#include "core/external/ai_config.h"

namespace vg {

class MemorySecretStore final : public SecretStore {
 public:
  std::optional<std::string> read() override { return secret; }
  std::string write(const std::string& s) override {
    if (!failure.empty()) return failure;
    ++writes;
    secret = s.empty() ? std::nullopt : std::optional<std::string>(s);
    return {};
  }

  std::optional<std::string> secret;
  std::string failure;
  int writes = 0;
};

}  // namespace vg
