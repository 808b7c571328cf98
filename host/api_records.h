// What the automation server reads from a request and writes back, without any networking: the body
// records (`ApiRequest`, `SetCellsBody`, `FormulaBody`) and the `range` query with the refusals a client
// meets while they are read, the reply records (`RouteReply`, `ApiResponse`), the judging of the core's
// reply to a bridge call, and the freeze route's count reader. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/automation/api_dispatcher.h"
#include "core/support/json.h"

namespace vg {

// Largest request body a route reads.
inline constexpr size_t kMaxApiBodyBytes = 2u << 20;
// Deepest nesting accepted in a request body; deeper bodies are refused as unreadable JSON. A body
// becomes the params of the core's request record, one level inside it, so the limit leaves that level.
inline constexpr int kMaxApiJsonDepth = kMaxApiRequestDepth - 1;

// A request answered before any route handler runs.
struct ApiRefusal {
  unsigned status = 0;
  std::string text;  // sent as text/plain; empty for no body
};

struct ApiRequest {
  Json id;             // null when absent
  std::string method;  //
  Json params;         // an empty object when absent or null
};

struct SetCellsBody {
  Json cells;
};

struct FormulaBody {
  std::string formula;
  Json context;  // null when absent
};

struct RangeQuery {
  std::string range;
};

// True for "application/json" and "application/<anything>+json", parameters allowed, any letter case.
bool isJsonContentType(std::string_view contentType);

// The refusal for a body that is not JSON by its content type (415) or by its text (400).
// `contentType` is nothing when the header is missing.
std::variant<Json, ApiRefusal> readJsonBody(std::optional<std::string_view> contentType,
                                            std::string_view body);

std::variant<ApiRequest, ApiRefusal> readApiRequest(std::optional<std::string_view> contentType,
                                                    std::string_view body);
std::variant<SetCellsBody, ApiRefusal> readSetCellsBody(std::optional<std::string_view> contentType,
                                                        std::string_view body);
std::variant<FormulaBody, ApiRefusal> readFormulaBody(std::optional<std::string_view> contentType,
                                                      std::string_view body);
// `query` is the text after "?" (empty when there is none).
std::variant<RangeQuery, ApiRefusal> readRangeQuery(std::string_view query);

// The refusal of a body longer than kMaxApiBodyBytes.
ApiRefusal bodyTooLarge();

// What a bridge call ended with.
struct BridgeOutcome {
  bool ok = false;
  Json value;             // on success
  std::string error;      // on failure
  std::string valueText;  // on success, instead of `value`: the result already written as JSON text

  static BridgeOutcome success(Json v) { return {true, std::move(v), {}, {}}; }
  static BridgeOutcome failure(std::string text) { return {false, nullptr, std::move(text), {}}; }
};

// Judges the reply record to request `id`; nothing means the slot was closed without a reply.
BridgeOutcome judgeBridgeReply(const std::optional<Json>& reply, uint64_t id);
// The outcome of the core's answer (matched to its request already), its text result kept as text.
BridgeOutcome outcomeOfAnswer(MethodResult result);

inline constexpr const char* kBridgeTimeoutText = "frontend did not respond within 10s";

// The compact request text sent to the core: {"id":..,"method":..,"params":..}.
std::string bridgeRequestText(uint64_t id, std::string_view method, const Json& params);

// A reply body in three pieces sent one after the other: a result written as JSON text goes out as
// the middle piece, where the core wrote it, between the two ends of its envelope.
struct ReplyBody {
  std::string head;
  std::string middle;
  std::string tail;

  size_t size() const { return head.size() + middle.size() + tail.size(); }
  std::string joined() const { return head + middle + tail; }
};

// {"result": value} or {"error": text}.
ReplyBody routeReplyBody(BridgeOutcome outcome);
// {"id", "result", "error"}, all three always written.
ReplyBody apiResponseBody(const Json& clientId, BridgeOutcome outcome);

// 400 when the failure text holds "invalid solver request: " anywhere, else 500.
unsigned solverErrorStatus(std::string_view failure);

// The freeze route's count: member `name` of an object body when it is a non-negative integer written
// without a fraction or exponent (the reader keeps only those as unsigned integers), its low 32 bits
// read unsigned; 0 otherwise.
uint32_t freezeCount(const Json& body, std::string_view name);

}  // namespace vg
