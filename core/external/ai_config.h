// The AI provider configuration: which request shape to send, the user's key, the model and the endpoint
// of an OpenAI-compatible server. Kept in the key-value store under kAiConfigKey as JSON text, merged
// member by member over the defaults when read, so a record written by an older version, or one with
// members of the wrong type, still gives a whole configuration.
//
// The key itself never sits in that record: it lives in a SecretStore the host supplies (a file only the
// user can read, outside the state file), and the record holds an empty `apiKey`. A key found in the
// record in the clear (written before keys moved out) is moved to the secret store on the next read.
//
// Core thread only (the key-value store is the core's).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/support/json.h"

namespace vg {

class KeyValueStore;

inline constexpr std::string_view kAiConfigKey = "vellumgrid-ai-config";
inline constexpr std::string_view kAnthropicProvider = "anthropic";
inline constexpr std::string_view kOpenAiCompatibleProvider = "openai-compatible";
inline constexpr std::string_view kDefaultOpenAiModel = "gpt-3.5-turbo";
inline constexpr std::string_view kDefaultAnthropicModel = "claude-sonnet-4-5-20250929";
inline constexpr std::string_view kDefaultAiEndpoint = "http://localhost:11434/v1";
// Longest key, and longest endpoint or model name, that saveAiConfig takes.
inline constexpr size_t kMaxAiKeyBytes = 4096;
inline constexpr size_t kMaxAiSettingChars = 2048;

struct AiConfig {
  std::string provider{kOpenAiCompatibleProvider};
  std::string apiKey;
  std::string model{kDefaultOpenAiModel};
  std::string endpoint{kDefaultAiEndpoint};
  friend bool operator==(const AiConfig&, const AiConfig&) = default;
};

inline AiConfig defaultAiConfig() { return AiConfig{}; }

// Where the key is kept at rest. `read` answers nothing when no key is kept (or it cannot be read);
// `write` of the empty text removes the key; both answer an error text on failure, empty on success.
class SecretStore {
 public:
  virtual ~SecretStore() = default;
  virtual std::optional<std::string> read() = 0;
  virtual std::string write(const std::string& secret) = 0;
};

// The configuration: the stored record over the defaults, the key from `secrets`. Without a record, or
// when it cannot be read or parsed, the defaults. Either store may be missing.
AiConfig loadAiConfig(KeyValueStore* store, SecretStore* secrets);

// Writes the configuration the Settings dialog holds. `fields` is an object of the four members; a
// missing `apiKey` keeps the stored key, the empty text removes it; the other missing members take their
// defaults. Answers a text when the record is refused (wrong types, over-long texts) or cannot be kept.
std::optional<std::string> saveAiConfig(KeyValueStore* store, SecretStore* secrets, const Json& fields);

// The configuration as automation and the page see it: the key never, only whether one is set.
Json aiConfigForDisplay(const AiConfig& config);

// A key is set (not blank), or the endpoint differs from the default one (trailing slashes aside). The
// provider kind does not count.
bool isAiConfigured(const AiConfig& config);

// `text` without trailing "/" characters.
std::string_view withoutTrailingSlashes(std::string_view text);

}  // namespace vg
