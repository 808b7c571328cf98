#include "core/external/ai_client.h"

#include <gtest/gtest.h>

namespace vg {
namespace {

// Answers every request with one response and remembers what was sent.
class CannedHttp final : public HttpClient {
 public:
  HttpResult send(const HttpRequest& request) override {
    sent.push_back(request);
    return result;
  }
  HttpResult result = HttpResult::ok({200, "OK", R"({"choices":[{"message":{"content":" hi "}}]})"});
  std::vector<HttpRequest> sent;
};

AiConfig config(std::string provider, std::string key, std::string model, std::string endpoint) {
  return AiConfig{std::move(provider), std::move(key), std::move(model), std::move(endpoint)};
}

TEST(AiClient, CheckAiUrl) {
  const std::string loopback = "(localhost, 127.0.0.1, [::1])";
  struct Row {
    const char* url;
    std::optional<std::string> refusal;
  };
  const Row rows[] = {
      {"http://localhost:11434/v1", std::nullopt},
      {"http://LOCALHOST/v1", std::nullopt},
      {"http://127.0.0.1:8080", std::nullopt},
      {"http://[::1]:8/", std::nullopt},
      {"https://api.example.com/v1", std::nullopt},
      {"https://10.0.0.5/v1", std::nullopt},  // https anywhere: the user chose the endpoint
      {"http://192.168.1.20:11434/v1",
       "Refusing cleartext HTTP to remote host \"192.168.1.20\" — use HTTPS instead; cleartext HTTP is only "
       "allowed for loopback endpoints " +
           loopback},
      {"http://api.example.com/v1",
       "Refusing cleartext HTTP to remote host \"api.example.com\" — use HTTPS instead; cleartext HTTP is "
       "only "
       "allowed for loopback endpoints " +
           loopback},
      {"http://127.0.0.2/",
       "Refusing cleartext HTTP to remote host \"127.0.0.2\" — use HTTPS instead; cleartext "
       "HTTP is only allowed for loopback endpoints " +
           loopback},
      {"ftp://localhost/x", "Unsupported URL scheme \"ftp:\" — only http(s) URLs are allowed"},
      {"file:///etc/passwd", "Unsupported URL scheme \"file:\" — only http(s) URLs are allowed"},
      {"localhost:11434/v1", "Unsupported URL scheme \"localhost:\" — only http(s) URLs are allowed"},
      {"not a url", "Invalid URL: not a url"},
      {"", "Invalid URL: "},
  };
  for (const Row& row : rows) EXPECT_EQ(checkAiUrl(row.url), row.refusal) << row.url;
}

TEST(AiClient, RequestShapesOfBothKinds) {
  // OpenAI-compatible: trailing slashes dropped, no Authorization without a key, model default.
  HttpRequest chat =
      buildAiRequest("Say \"hi\"\n", config("openai-compatible", "", "", "http://localhost:11434/v1//"),
                     kAnthropicApiOrigin);
  EXPECT_EQ(chat.method, "POST");
  EXPECT_EQ(chat.url, "http://localhost:11434/v1/chat/completions");
  EXPECT_EQ(chat.headers, (decltype(chat.headers){{"Content-Type", "application/json"}}));
  EXPECT_EQ(
      chat.body,
      R"({"model":"gpt-3.5-turbo","messages":[{"role":"user","content":"Say \"hi\"\n"}],"stream":false})");
  chat = buildAiRequest("p", config("anything-else", "sk-1", "llama3", "https://ai.example/v1"), "");
  EXPECT_EQ(chat.url, "https://ai.example/v1/chat/completions");
  EXPECT_EQ(chat.headers,
            (decltype(chat.headers){{"Content-Type", "application/json"}, {"Authorization", "Bearer sk-1"}}));

  // Messages kind: always the key header (empty too), its version and browser-access headers.
  HttpRequest messages =
      buildAiRequest("p", config("anthropic", "", "", "ignored"), "https://stub.test:8443");
  EXPECT_EQ(messages.url, "https://stub.test:8443/v1/messages");
  EXPECT_EQ(messages.headers,
            (decltype(messages.headers){{"Content-Type", "application/json"},
                                        {"x-api-key", ""},
                                        {"anthropic-version", "2023-06-01"},
                                        {"anthropic-dangerous-direct-browser-access", "true"}}));
  EXPECT_EQ(
      messages.body,
      R"({"model":"claude-sonnet-4-5-20250929","max_tokens":1024,"messages":[{"role":"user","content":"p"}]})");
  // Switching the kind keeps the model the record holds.
  messages = buildAiRequest("p", config("anthropic", "k", "gpt-3.5-turbo", ""), kAnthropicApiOrigin);
  EXPECT_EQ(messages.url, "https://api.anthropic.com/v1/messages");
  EXPECT_NE(messages.body.find(R"("model":"gpt-3.5-turbo")"), std::string::npos);
}

TEST(AiClient, ReadsRepliesAndStatusTexts) {
  const AiConfig chat = config("openai-compatible", "", "", "");
  const AiConfig messages = config("anthropic", "", "", "");
  struct Row {
    const char* name;
    const AiConfig& config;
    HttpResponse response;
    std::optional<std::string> text;
    std::string error;
  };
  const Row rows[] = {
      {"chat reply",
       chat,
       {200, "OK", R"({"choices":[{"message":{"content":"  =SUM(A1)\n"}}]})"},
       "=SUM(A1)",
       ""},
      {"messages reply", messages, {201, "", R"({"content":[{"type":"text","text":" B2B "}]})"}, "B2B", ""},
      {"no choices", chat, {200, "OK", "{}"}, "", ""},
      {"choices not a list", chat, {200, "OK", R"({"choices":{"0":1}})"}, "", ""},
      {"empty choices", chat, {200, "OK", R"({"choices":[]})"}, "", ""},
      {"first choice without content", chat, {200, "OK", R"({"choices":[{"message":{}}]})"}, "", ""},
      {"content of another kind", chat, {200, "OK", R"({"choices":[{"message":{"content":5}}]})"}, "", ""},
      {"messages content not a list", messages, {200, "OK", R"({"content":"x"})"}, "", ""},
      {"messages without text", messages, {200, "OK", R"({"content":[{"type":"tool_use"}]})"}, "", ""},
      {"reply is a list", chat, {200, "OK", "[1]"}, "", ""},
      {"chat 401", chat, {401, "Unauthorized", "{}"}, std::nullopt, "AI endpoint returned 401: Unauthorized"},
      {"messages 500",
       messages,
       {500, "Internal Server Error", "oops"},
       std::nullopt,
       "AI provider returned 500: Internal Server Error"},
      {"redirects are failures", chat, {302, "Found", ""}, std::nullopt, "AI endpoint returned 302: Found"},
  };
  for (const Row& row : rows) {
    AiAnswer answer = readAiReply(row.response, row.config);
    EXPECT_EQ(answer.text, row.text) << row.name;
    EXPECT_EQ(answer.error, row.error) << row.name;
  }
  // Not JSON: the parser's message passes through.
  AiAnswer broken = readAiReply({200, "OK", "<html>"}, chat);
  EXPECT_FALSE(broken);
  EXPECT_FALSE(broken.error.empty());
}

TEST(AiClient, CallsThroughThePolicyWithItsTimeOut) {
  CannedHttp http;
  AiClient client(http, "https://stub.test", 1234);
  AiAnswer answer = client.callAiProvider("p", config("openai-compatible", "", "", "http://localhost:9/v1"));
  EXPECT_EQ(answer.text, "hi");
  ASSERT_EQ(http.sent.size(), 1u);
  EXPECT_EQ(http.sent[0].timeoutMs, 1234);

  // Refused by the policy: nothing is sent.
  answer = client.callAiProvider("p", config("openai-compatible", "", "", "http://ai.example/v1"));
  EXPECT_EQ(answer.error.rfind("Refusing cleartext HTTP to remote host \"ai.example\"", 0), 0u)
      << answer.error;
  // A body past the request limit is not sent either.
  answer = client.callAiProvider(std::string(kMaxAiRequestBytes, 'x'),
                                 config("openai-compatible", "", "", "http://localhost:9/v1"));
  EXPECT_EQ(answer.error, "The AI request is larger than 4 MiB; use a smaller context");
  EXPECT_EQ(http.sent.size(), 1u);

  // Transport failures pass through as the client's text.
  http.result = HttpResult::fail(HttpFailureKind::kTimeout, "timed out");
  answer = client.callAiProvider("p", config("anthropic", "k", "", ""));
  EXPECT_EQ(answer.error, "timed out");
  EXPECT_EQ(http.sent.back().url, "https://stub.test/v1/messages");
  EXPECT_EQ(AiClient(http).callAiProvider("p", config("anthropic", "k", "", "")).error, "timed out");
  EXPECT_EQ(http.sent.back().url, "https://api.anthropic.com/v1/messages");
  EXPECT_EQ(http.sent.back().timeoutMs, kAiRequestTimeoutMs);
}

TEST(AiClient, CompletionPrompt) {
  FormulaCompletionRequest request{"C4", std::optional<std::string>("  SUM(  "), {"C3=120", "", "B4=Total"}};
  EXPECT_EQ(
      buildFormulaCompletionPrompt(request),
      "You are a spreadsheet formula assistant. Complete or write a single A1-style spreadsheet formula.\n"
      "\n"
      "Active cell: C4\n"
      "The user started typing (after '='): \"SUM(\"\n"
      "Nearby cells for context:\n"
      "- C3=120\n"
      "- B4=Total\n"
      "\n"
      "Return ONLY the formula, starting with '='. No markdown, no backticks, no explanation.");
  EXPECT_EQ(
      buildFormulaCompletionPrompt({"A1", std::nullopt, {"", ""}}),
      "You are a spreadsheet formula assistant. Complete or write a single A1-style spreadsheet formula.\n"
      "\n"
      "Active cell: A1\n"
      "The user started typing (after '='): \"\"\n"
      "\n"
      "Return ONLY the formula, starting with '='. No markdown, no backticks, no explanation.");
}

TEST(AiClient, ParseFormulaCompletion) {
  struct Row {
    const char* reply;
    std::optional<std::string> formula;
  };
  const Row rows[] = {
      {"", std::nullopt},
      {"   \n ", std::nullopt},
      {"FORMULA: =SUM(A1:A3)", "=SUM(A1:A3)"},
      {"Here you go.\nformula:   =AVERAGE(B1:B9)  \nThanks", "=AVERAGE(B1:B9)"},
      {"Formula:\n=MAX(C1:C3)", "=MAX(C1:C3)"},    // white space may cross the line
      {"FORMULA: none\nFORMULA: =A1*2", "=A1*2"},  // the first mark followed by "="
      {"Sure:\n`=SUM(A1:A3)`", "=SUM(A1:A3)"},
      {"```\r\n=IF(A1>0,\"yes\",\"no\")\r\n```", "=IF(A1>0,\"yes\",\"no\")"},
      {"=A1+B1", "=A1+B1"},
      {"Use the sum: try =SUM (A1:A3) then done) here.", "=SUM (A1:A3) then done)"},
      {"x =_BAD(1) and =ROUND(A1, 2) ok", "=ROUND(A1, 2)"},
      {"You could use =SUM(A1", std::nullopt},  // no closing parenthesis on that line
      {"a=b and c", std::nullopt},
      {"I cannot help with that.", std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(parseFormulaCompletion(row.reply), row.formula) << row.reply;
}

}  // namespace
}  // namespace vg
