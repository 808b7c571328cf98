#include "core/external/ai_config.h"

#include <gtest/gtest.h>

#include "core/app/memory_key_value_store.h"
#include "core/external/memory_secret_store.h"

namespace vg {
namespace {

AiConfig config(std::string provider, std::string key, std::string model, std::string endpoint) {
  return AiConfig{std::move(provider), std::move(key), std::move(model), std::move(endpoint)};
}

TEST(AiConfig, LoadMergesTheStoredRecordOverTheDefaults) {
  const AiConfig defaults = defaultAiConfig();
  EXPECT_EQ(defaults, config("openai-compatible", "", "gpt-3.5-turbo", "http://localhost:11434/v1"));
  struct Row {
    const char* name;
    std::optional<Json> stored;
    AiConfig expected;
  };
  const Row rows[] = {
      {"nothing stored", std::nullopt, defaults},
      {"broken JSON", Json("{\"provider\":"), defaults},
      {"not an object", Json("[1,2]"), defaults},
      {"a number", Json(5), defaults},
      {"only a model", Json(R"({"model":"llama3"})"),
       config("openai-compatible", "", "llama3", defaults.endpoint)},
      {"members of the wrong type keep their defaults",
       Json(R"({"provider":7,"model":null,"endpoint":["x"],"apiKey":false})"), defaults},
      {"an object stored as a value", Json::object({{"provider", "anthropic"}, {"model", ""}}),
       config("anthropic", "", "", defaults.endpoint)},
      {"unknown members are ignored", Json(R"({"endpoint":"https://ai.example/v1","extra":1})"),
       config("openai-compatible", "", "gpt-3.5-turbo", "https://ai.example/v1")},
  };
  for (const Row& row : rows) {
    MemoryKeyValueStore store;
    if (row.stored) store.values[std::string(kAiConfigKey)] = *row.stored;
    MemorySecretStore secrets;
    EXPECT_EQ(loadAiConfig(&store, &secrets), row.expected) << row.name;
  }
  EXPECT_EQ(loadAiConfig(nullptr, nullptr), defaults);
}

TEST(AiConfig, AKeyFoundInTheClearMovesToTheSecretStoreOnce) {
  MemoryKeyValueStore store;
  store.values[std::string(kAiConfigKey)] = Json(R"({"apiKey":"sk-secret"})");
  MemorySecretStore secrets;
  // Only a key: the other members stay at their defaults.
  const AiConfig loaded = loadAiConfig(&store, &secrets);
  EXPECT_EQ(loaded, config("openai-compatible", "sk-secret", "gpt-3.5-turbo", "http://localhost:11434/v1"));
  EXPECT_EQ(secrets.secret, "sk-secret");
  const std::string record = store.values.at(std::string(kAiConfigKey)).get<std::string>();
  EXPECT_EQ(record.find("sk-secret"), std::string::npos) << record;
  EXPECT_EQ(loadAiConfig(&store, &secrets).apiKey, "sk-secret");
  EXPECT_EQ(secrets.writes, 1);

  // When the secret store cannot take it, the key still works but is not erased from the record.
  MemoryKeyValueStore stuck;
  stuck.values[std::string(kAiConfigKey)] = Json(R"({"apiKey":"sk-2"})");
  MemorySecretStore failing;
  failing.failure = "disk full";
  EXPECT_EQ(loadAiConfig(&stuck, &failing).apiKey, "sk-2");
  EXPECT_NE(stuck.values.at(std::string(kAiConfigKey)).get<std::string>().find("sk-2"), std::string::npos);
}

TEST(AiConfig, SaveKeepsTheKeyOutOfTheRecordAndRefusesBadFields) {
  MemoryKeyValueStore store;
  MemorySecretStore secrets;
  ASSERT_EQ(
      saveAiConfig(&store, &secrets,
                   Json{{"provider", "anthropic"}, {"apiKey", "sk-ant"}, {"model", ""}, {"endpoint", "x"}}),
      std::nullopt);
  EXPECT_EQ(secrets.secret, "sk-ant");
  EXPECT_EQ(store.values.at(std::string(kAiConfigKey)).get<std::string>(),
            R"({"provider":"anthropic","apiKey":"","model":"","endpoint":"x"})");
  EXPECT_EQ(loadAiConfig(&store, &secrets), config("anthropic", "sk-ant", "", "x"));
  // Without `apiKey` the stored key stays; an empty one removes it.
  ASSERT_EQ(saveAiConfig(&store, &secrets, Json{{"model", "m"}}), std::nullopt);
  EXPECT_EQ(loadAiConfig(&store, &secrets).apiKey, "sk-ant");
  ASSERT_EQ(saveAiConfig(&store, &secrets, Json{{"apiKey", ""}}), std::nullopt);
  EXPECT_EQ(secrets.secret, std::nullopt);
  // The display never carries the key.
  secrets.secret = "sk-shown?";
  const Json shown = aiConfigForDisplay(loadAiConfig(&store, &secrets));
  EXPECT_EQ(shown["apiKey"], "");
  EXPECT_EQ(shown["hasApiKey"], true);
  EXPECT_EQ(shown.dump().find("sk-shown"), std::string::npos);

  struct Row {
    const char* name;
    Json fields;
    std::string refusal;
  };
  const Row rows[] = {
      {"not an object", Json::array(), "the AI configuration must be an object"},
      {"a number for a text", Json{{"model", 3}}, "model must be a text"},
      {"key too long", Json{{"apiKey", std::string(kMaxAiKeyBytes + 1, 'k')}},
       "The API key is longer than 4096 bytes"},
      {"endpoint too long", Json{{"endpoint", "https://a.example/" + std::string(2048, 'p')}},
       "endpoint is longer than 2048 characters"},
      {"model too long", Json{{"model", std::string(2049, 'm')}}, "model is longer than 2048 characters"},
  };
  for (const Row& row : rows) {
    MemoryKeyValueStore fresh;
    MemorySecretStore none;
    EXPECT_EQ(saveAiConfig(&fresh, &none, row.fields), row.refusal) << row.name;
    EXPECT_TRUE(fresh.values.empty()) << row.name;
    EXPECT_EQ(none.writes, 0) << row.name;
  }
  EXPECT_EQ(saveAiConfig(&store, &secrets, Json{{"apiKey", std::string(kMaxAiKeyBytes, 'k')}}), std::nullopt);
}

TEST(AiConfig, ConfiguredWithAKeyOrAnEndpointOtherThanTheDefault) {
  struct Row {
    AiConfig config;
    bool configured;
  };
  const Row rows[] = {
      {defaultAiConfig(), false},
      {config("openai-compatible", "", "m", "http://localhost:11434/v1/"), false},  // trailing slash
      {config("openai-compatible", "", "m", "  http://localhost:11434/v1//  "), false},
      {config("anthropic", "", "m", "http://localhost:11434/v1"), false},  // the kind does not count
      {config("openai-compatible", "   ", "m", "http://localhost:11434/v1"), false},  // blank key
      {config("openai-compatible", "k", "m", "http://localhost:11434/v1"), true},
      {config("openai-compatible", "", "m", "http://127.0.0.1:8080/v1"), true},
      {config("openai-compatible", "", "m", ""), false},
      {config("openai-compatible", "", "m", "///"), false},
  };
  for (const Row& row : rows) EXPECT_EQ(isAiConfigured(row.config), row.configured) << row.config.endpoint;
}

}  // namespace
}  // namespace vg
