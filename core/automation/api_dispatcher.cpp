#include "core/automation/api_dispatcher.h"

#include <charconv>
#include <cmath>
#include <iostream>
#include <optional>
#include <vector>

namespace vg {
namespace {

// Failure texts that already carry an error kind keep it; all others are plain errors.
std::string clientErrorText(const std::string& text) {
  for (std::string_view kind : {"TypeError: ", "RangeError: ", "SyntaxError: "}) {
    if (text.starts_with(kind)) return text;
  }
  return "Error: " + text;
}

// The id of a request text written as the bridge writes it: {"id":<digits>, ...
std::optional<uint64_t> leadingRequestId(std::string_view payload) {
  constexpr std::string_view kPrefix = "{\"id\":";
  if (!payload.starts_with(kPrefix)) return std::nullopt;
  payload.remove_prefix(kPrefix.size());
  uint64_t id = 0;
  const auto [end, ec] = std::from_chars(payload.data(), payload.data() + payload.size(), id);
  if (ec != std::errc() || end == payload.data() || end == payload.data() + payload.size() || *end != ',')
    return std::nullopt;
  return id;
}

}  // namespace

void addApiMethod(MethodRegistry& registry, std::string_view name, SyncMethod method) {
  registry.add(std::string(kApiMethodPrefix) + std::string(name), std::move(method));
}

void addApiMethodAsync(MethodRegistry& registry, std::string_view name, AsyncMethod method) {
  registry.addAsync(std::string(kApiMethodPrefix) + std::string(name), std::move(method));
}

std::string typeErrorText(std::string_view message) { return "TypeError: " + std::string(message); }

void dispatchApiMethod(const MethodRegistry& registry, std::string_view method, const Json& params,
                       MethodReply reply) {
  const std::string name = std::string(kApiMethodPrefix) + std::string(method);
  const bool found = registry.call(name, params, [reply](MethodResult result) {
    if (!result.ok) result.error = clientErrorText(result.error);
    reply(std::move(result));
  });
  if (!found) reply(MethodResult::failure("Error: Unknown method: " + std::string(method)));
}

Json replyValue(Json value) {
  // Walked with an explicit stack: a deep result must not exhaust the core thread's stack.
  std::vector<Json*> stack{&value};
  while (!stack.empty()) {
    Json* v = stack.back();
    stack.pop_back();
    if (v->is_number_float()) {
      if (!std::isfinite(v->get<double>())) *v = nullptr;
    } else if (v->is_structured()) {
      for (auto& child : *v) stack.push_back(&child);
    }
  }
  return value;
}

void handleApiRequest(const MethodRegistry& registry, const Json& request, ApiReplySink respond) {
  Json id = nullptr;
  std::string method;
  Json params = Json::object();
  if (request.is_object()) {
    if (auto it = request.find("id"); it != request.end()) id = *it;
    if (auto it = request.find("method"); it != request.end() && it->is_string())
      method = it->get<std::string>();
    if (auto it = request.find("params"); it != request.end() && !it->is_null()) params = *it;
  }
  dispatchApiMethod(registry, method, params, [id, respond](MethodResult result) {
    Json reply = Json::object();
    reply["id"] = id;
    if (result.ok) {
      reply["result"] = replyValue(result.takeValue());
    } else {
      reply["error"] = result.error;
    }
    respond(std::move(reply));
  });
}

void handleApiRequestText(const MethodRegistry& registry, std::string_view payload, ApiReplySink respond) {
  JsonParseOptions options;
  options.maxDepth = kMaxApiRequestDepth;
  auto parsed = parseJson(payload, options);
  if (!parsed.value) {
    std::cerr << "API bridge error: " << parsed.error << std::endl;
    if (auto id = leadingRequestId(payload))
      respond(Json{{"id", *id}, {"error", "Error: the request could not be read: " + parsed.error}});
    return;
  }
  handleApiRequest(registry, *parsed.value, std::move(respond));
}

}  // namespace vg
