#include "core/external/ai_config.h"

#include "core/app/key_value_store.h"
#include "core/support/js_number.h"
#include "core/support/utf.h"

namespace vg {
namespace {

constexpr const char* kMemberNames[] = {"provider", "apiKey", "model", "endpoint"};

std::string* memberOf(AiConfig& config, std::string_view name) {
  if (name == "provider") return &config.provider;
  if (name == "apiKey") return &config.apiKey;
  if (name == "model") return &config.model;
  if (name == "endpoint") return &config.endpoint;
  return nullptr;
}

// The stored record as an object; local storage keeps JSON text, an object stored as a value is read too.
std::optional<Json> storedRecord(const KeyValueStore& store) {
  std::optional<Json> value;
  try {
    value = store.get(kAiConfigKey);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!value) return std::nullopt;
  if (value->is_string()) {
    JsonParseResult parsed = parseJson(value->get_ref<const std::string&>());
    if (!parsed.value) return std::nullopt;
    value = std::move(parsed.value);
  }
  if (!value->is_object()) return std::nullopt;
  return value;
}

// The record as kept: the members without the key.
Json recordOf(const AiConfig& config) {
  Json record = Json::object();
  record["provider"] = config.provider;
  record["apiKey"] = "";
  record["model"] = config.model;
  record["endpoint"] = config.endpoint;
  return record;
}

std::string writeRecord(KeyValueStore& store, const AiConfig& config) {
  try {
    store.set(kAiConfigKey, Json(recordOf(config).dump()));
    return store.save();
  } catch (const std::exception& e) {
    return e.what();
  }
}

}  // namespace

std::string_view withoutTrailingSlashes(std::string_view text) {
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return text;
}

AiConfig loadAiConfig(KeyValueStore* store, SecretStore* secrets) {
  AiConfig config = defaultAiConfig();
  std::optional<Json> record = store ? storedRecord(*store) : std::nullopt;
  if (record) {
    for (const char* name : kMemberNames) {
      auto it = record->find(name);
      // A member of the wrong type keeps its default.
      if (it != record->end() && it->is_string()) *memberOf(config, name) = it->get<std::string>();
    }
  }
  // A key in the record is in the clear: it moves to the secret store once, and the record loses it.
  std::string clearKey = std::move(config.apiKey);
  config.apiKey.clear();
  if (secrets) {
    if (std::optional<std::string> kept = secrets->read()) config.apiKey = std::move(*kept);
    if (!clearKey.empty() && secrets->write(clearKey).empty()) {
      config.apiKey = clearKey;
      writeRecord(*store, config);
      return config;
    }
  }
  if (config.apiKey.empty()) config.apiKey = std::move(clearKey);
  return config;
}

std::optional<std::string> saveAiConfig(KeyValueStore* store, SecretStore* secrets, const Json& fields) {
  if (!fields.is_object()) return "the AI configuration must be an object";
  AiConfig config = defaultAiConfig();
  for (const char* name : kMemberNames) {
    auto it = fields.find(name);
    if (it == fields.end()) continue;
    if (!it->is_string()) return std::string(name) + " must be a text";
    *memberOf(config, name) = it->get<std::string>();
  }
  if (config.apiKey.size() > kMaxAiKeyBytes)
    return "The API key is longer than " + std::to_string(kMaxAiKeyBytes) + " bytes";
  for (const char* name : {"endpoint", "model"}) {
    if (utf::length16(*memberOf(config, name)) > kMaxAiSettingChars)
      return std::string(name) + " is longer than " + std::to_string(kMaxAiSettingChars) + " characters";
  }
  if (!store) return "settings cannot be kept in this run";
  if (fields.contains("apiKey")) {
    if (!secrets) {
      if (!config.apiKey.empty()) return "the API key cannot be kept safely in this run";
    } else if (std::string error = secrets->write(config.apiKey); !error.empty()) {
      return "Failed to keep the API key: " + error;
    }
  }
  if (std::string error = writeRecord(*store, config); !error.empty())
    return "Failed to save settings: " + error;
  return std::nullopt;
}

Json aiConfigForDisplay(const AiConfig& config) {
  Json out = recordOf(config);
  out["hasApiKey"] = !js::trimJs(config.apiKey).empty();
  out["configured"] = isAiConfigured(config);
  return out;
}

bool isAiConfigured(const AiConfig& config) {
  if (!js::trimJs(config.apiKey).empty()) return true;
  std::string_view endpoint = withoutTrailingSlashes(js::trimJs(config.endpoint));
  return !endpoint.empty() && endpoint != withoutTrailingSlashes(kDefaultAiEndpoint);
}

}  // namespace vg
