/*
 * Turns HTTP bodies and query strings into typed records or into a refusal with status and text,
 * and turns replies of the bridge into response bodies. The three record readers go through
 * readRecord, which starts with readJsonBody, so a request is judged in a fixed order: content
 * type (415), JSON syntax (400), then shape (422). On the way back, judgeBridgeReply or
 * outcomeOfAnswer makes a BridgeOutcome, and routeReplyBody or apiResponseBody wraps it as JSON.
 * The functions share no mutable state.
 */
#include "host/api_records.h"

#include <algorithm>
#include <vector>

#include "host/json_type_text.h"

namespace vg {
namespace {

constexpr const char* kNotJsonType = "Expected request with `Content-Type: application/json`";
constexpr const char* kSyntaxPrefix = "Failed to parse the request body as JSON: ";
constexpr const char* kShapePrefix = "Failed to deserialize the JSON body into the target type: ";
constexpr const char* kQueryPrefix = "Failed to deserialize query string: ";

// Changes ASCII letters alone, whatever the locale; other bytes stay as they are.
std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Names of the members of a top-level object in the order written, duplicates kept. `text` is known to
// be valid JSON whose top level is an object, so the scan only needs to skip nested values and strings.
std::vector<std::string> topLevelKeys(std::string_view text) {
  std::vector<std::string> keys;
  int depth = 0;
  // True while the next string at depth 1 is a member name: set by the opening brace and by commas
  // at that depth, cleared once a name is read. In {"a":"b","c":[1,"d"]} this yields a and c; "b"
  // comes after the flag was cleared, and "d" is at depth 2.
  bool expectKey = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      const size_t start = i;
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        // Skips the escaped character, so that \" does not end the string.
        if (text[i] == '\\') ++i;
      }
      if (depth == 1 && expectKey) {
        auto parsed = parseJson(text.substr(start, i - start + 1));
        if (parsed.value && parsed.value->is_string()) keys.push_back(parsed.value->get<std::string>());
        expectKey = false;
      }
    } else if (c == '{' || c == '[') {
      ++depth;
      if (depth == 1) expectKey = true;
    } else if (c == '}' || c == ']') {
      --depth;
    } else if (c == ',' && depth == 1) {
      expectKey = true;
    }
  }
  return keys;
}

// One row of a record's table. The row's position is also its index in readRecord's answer and its
// place when the body is an array, so reordering rows changes both.
struct Member {
  const char* name;
  bool required;
  bool text;  // must be a JSON string
};

ApiRefusal shapeError(const std::string& message) { return {422, kShapePrefix + message}; }

// Reads a body record: an object by member name (unknown members ignored, a known member twice
// refused) or an array by position in member order. Answers the members found, nothing for absent.
std::variant<std::vector<std::optional<Json>>, ApiRefusal> readRecord(
    std::optional<std::string_view> contentType, std::string_view body, const char* recordName,
    const std::vector<Member>& members) {
  // Refusals for content type or syntax are passed on unchanged, before the shape is looked at.
  auto parsed = readJsonBody(contentType, body);
  if (auto* refusal = std::get_if<ApiRefusal>(&parsed)) return *refusal;
  Json& value = std::get<Json>(parsed);
  std::vector<std::optional<Json>> found(members.size());
  if (value.is_object()) {
    // The parsed object holds one value per name, so a repeated member can be seen only in the
    // text.
    const auto keys = topLevelKeys(body);
    for (const auto& m : members) {
      if (std::count(keys.begin(), keys.end(), m.name) > 1)
        return shapeError(std::string("duplicate field `") + m.name + "`");
    }
    for (size_t i = 0; i < members.size(); ++i) {
      auto it = value.find(members[i].name);
      if (it != value.end()) found[i] = *it;
    }
    for (size_t i = 0; i < members.size(); ++i) {
      // A member given as null counts as found; where text is wanted, the type check at the end
      // refuses it.
      if (members[i].required && !found[i])
        return shapeError(std::string("missing field `") + members[i].name + "`");
    }
  } else if (value.is_array()) {
    const std::string expected =
        "struct " + std::string(recordName) + " with " + std::to_string(members.size()) + " elements";
    // The array form needs a value for optional members too: [1,"m"] for ApiRequest is refused
    // with "invalid length 2, expected struct ApiRequest with 3 elements".
    if (value.size() < members.size())
      return shapeError("invalid length " + std::to_string(value.size()) + ", expected " + expected);
    if (value.size() > members.size())
      return shapeError("invalid length " + std::to_string(value.size()) +
                        ", expected fewer elements in array");
    for (size_t i = 0; i < members.size(); ++i) found[i] = value[i];
  } else {
    return shapeError("invalid type: " + describeJsonValue(value) + ", expected struct " + recordName);
  }
  for (size_t i = 0; i < members.size(); ++i) {
    // Absent optional members pass. After this loop a member that is both required and text holds
    // a string, which the callers rely on when they read it unchecked.
    if (!members[i].text || !found[i]) continue;
    if (!found[i]->is_string())
      return shapeError("invalid type: " + describeJsonValue(*found[i]) + ", expected a string");
  }
  return found;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Form decoding: "+" is a blank, "%XX" a byte; a "%" not followed by two hex digits stays as it is.
std::string formDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out.push_back(' ');
    } else if (s[i] == '%' && i + 2 < s.size() + 0 && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
      // "%41" gives 4 * 16 + 1 = 65, the letter A. Decoded bytes are not examined again, so "%2B"
      // gives a plus sign and not a blank.
      out.push_back(static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// Bytes that are not UTF-8 read as U+FFFD, as a lossy decoder does; the JSON reader does exactly that
// for the inside of a string.
std::string lossyUtf8(const std::string& bytes) {
  std::string quoted = stringify(Json(bytes));
  auto parsed = parseJson(quoted);
  // Should the reader refuse the quoted text, the bytes are returned unchanged.
  return parsed.value && parsed.value->is_string() ? parsed.value->get<std::string>() : bytes;
}

}  // namespace

// Parameters after ";" and upper or lower case do not matter: "Application/JSON; charset=utf-8"
// passes.
bool isJsonContentType(std::string_view contentType) {
  std::string_view essence = trim(contentType.substr(0, contentType.find(';')));
  const size_t slash = essence.find('/');
  if (slash == std::string_view::npos) return false;
  const std::string type = lower(trim(essence.substr(0, slash)));
  const std::string subtype = lower(trim(essence.substr(slash + 1)));
  if (type != "application") return false;
  // The length test asks for something before the suffix: "application/problem+json" passes,
  // "application/+json" does not.
  return subtype == "json" || (subtype.size() > 5 && subtype.ends_with("+json"));
}

std::variant<Json, ApiRefusal> readJsonBody(std::optional<std::string_view> contentType,
                                            std::string_view body) {
  // A missing header is refused like a wrong one, before the body is parsed.
  if (!contentType || !isJsonContentType(*contentType)) return ApiRefusal{415, kNotJsonType};
  JsonParseOptions options;
  options.maxDepth = kMaxApiJsonDepth;
  auto parsed = parseJson(body, options);
  if (!parsed.value) return ApiRefusal{400, kSyntaxPrefix + parsed.error};
  return std::move(*parsed.value);
}

// An absent id becomes null, and params that are absent or null become an empty object. Other
// params are kept as sent, even when they are not an object.
std::variant<ApiRequest, ApiRefusal> readApiRequest(std::optional<std::string_view> contentType,
                                                    std::string_view body) {
  auto read = readRecord(contentType, body, "ApiRequest",
                         {{"id", false, false}, {"method", true, true}, {"params", false, false}});
  if (auto* refusal = std::get_if<ApiRefusal>(&read)) return *refusal;
  auto& m = std::get<0>(read);
  ApiRequest request;
  request.id = m[0] ? std::move(*m[0]) : Json(nullptr);
  // Needs no test, because the table above marks the method as required and as text.
  request.method = m[1]->get<std::string>();
  request.params = m[2] && !m[2]->is_null() ? std::move(*m[2]) : Json::object();
  return request;
}

// Checks just that "cells" is present; its type is left open, so null gets through as well.
std::variant<SetCellsBody, ApiRefusal> readSetCellsBody(std::optional<std::string_view> contentType,
                                                        std::string_view body) {
  auto read = readRecord(contentType, body, "SetCellsBody", {{"cells", true, false}});
  if (auto* refusal = std::get_if<ApiRefusal>(&read)) return *refusal;
  return SetCellsBody{std::move(*std::get<0>(read)[0])};
}

std::variant<FormulaBody, ApiRefusal> readFormulaBody(std::optional<std::string_view> contentType,
                                                      std::string_view body) {
  auto read =
      readRecord(contentType, body, "FormulaBody", {{"formula", true, true}, {"context", false, false}});
  if (auto* refusal = std::get_if<ApiRefusal>(&read)) return *refusal;
  auto& m = std::get<0>(read);
  // An absent context and one given as null look the same to the caller.
  return FormulaBody{m[0]->get<std::string>(), m[1] ? std::move(*m[1]) : Json(nullptr)};
}

std::variant<RangeQuery, ApiRefusal> readRangeQuery(std::string_view query) {
  std::optional<std::string> range;
  while (!query.empty()) {
    const size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    // Moves on before the first `continue`, otherwise an empty pair or another name would loop
    // forever.
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) continue;
    const size_t eq = pair.find('=');
    // Split first and decoded afterwards, so an encoded "&" or "=" inside a value does not cut it,
    // and "r%61nge" is recognised as range. "range=A1%3AB2" gives "A1:B2".
    const std::string name = lossyUtf8(formDecode(pair.substr(0, eq)));
    if (name != "range") continue;
    if (range) return ApiRefusal{400, std::string(kQueryPrefix) + "duplicate field `range`"};
    // "range" without "=" counts as present with an empty text, which differs from the missing
    // field below.
    range = eq == std::string_view::npos ? std::string() : lossyUtf8(formDecode(pair.substr(eq + 1)));
  }
  if (!range) return ApiRefusal{400, std::string(kQueryPrefix) + "missing field `range`"};
  return RangeQuery{std::move(*range)};
}

ApiRefusal bodyTooLarge() { return {413, "Failed to buffer the request body: length limit exceeded"}; }

BridgeOutcome judgeBridgeReply(const std::optional<Json>& reply, uint64_t id) {
  if (!reply) return BridgeOutcome::failure("frontend bridge closed the request without responding");
  if (!reply->is_object()) return BridgeOutcome::failure("frontend reply was not a JSON object");
  auto idIt = reply->find("id");
  // Negative and fractional ids fail here, before the value is read as an unsigned number.
  if (idIt == reply->end() || !idIt->is_number_unsigned())
    return BridgeOutcome::failure("frontend reply had no usable request id");
  // The id is compared before the error or result is used, so the content of a reply to another
  // request is not taken for this one.
  if (idIt->get<uint64_t>() != id)
    return BridgeOutcome::failure("frontend reply id did not match the request");
  auto errorIt = reply->find("error");
  // An error that is not null wins over a result in the same reply; a null error is ignored.
  // Errors that are not text are passed on as their JSON text.
  if (errorIt != reply->end() && !errorIt->is_null())
    return BridgeOutcome::failure(errorIt->is_string() ? errorIt->get<std::string>() : stringify(*errorIt));
  auto resultIt = reply->find("result");
  // Presence is what counts: a result of null is a success.
  if (resultIt != reply->end()) return BridgeOutcome::success(*resultIt);
  return BridgeOutcome::failure("frontend reply carried neither a result nor an error");
}

std::string bridgeRequestText(uint64_t id, std::string_view method, const Json& params) {
  std::string out = "{\"id\":" + std::to_string(id) + ",\"method\":";
  // Goes through Json so that quotes and control characters in the method name are escaped. Id 7,
  // method "m" and empty params give {"id":7,"method":"m","params":{}}.
  stringifyTo(out, Json(std::string(method)));
  out += ",\"params\":";
  stringifyTo(out, params);
  out += '}';
  return out;
}

BridgeOutcome outcomeOfAnswer(MethodResult result) {
  if (!result.ok) return BridgeOutcome::failure(std::move(result.error));
  BridgeOutcome outcome = BridgeOutcome::success(std::move(result.value));
  outcome.valueText = std::move(result.valueText);
  return outcome;
}

namespace {

// The result of a successful outcome as the middle piece, whichever form it came in.
std::string resultText(BridgeOutcome& outcome) {
  // A valueText is put into the reply as it is, so it must already be JSON. It is moved out of the
  // outcome, so this can be called once per outcome.
  if (!outcome.valueText.empty()) return std::move(outcome.valueText);
  return stringify(outcome.value);
}

}  // namespace

// The three pieces form one body when joined, such as {"result":5}; keeping the result as its own
// piece lets a large text be moved instead of copied. An error fits in the first piece and leaves
// the others empty.
ReplyBody routeReplyBody(BridgeOutcome outcome) {
  if (!outcome.ok) return {"{\"error\":" + stringify(Json(outcome.error)) + "}", {}, {}};
  return {"{\"result\":", resultText(outcome), "}"};
}

// Writes both members in either case, one of them null: {"id":1,"result":5,"error":null} or
// {"id":1,"result":null,"error":"x"}.
ReplyBody apiResponseBody(const Json& clientId, BridgeOutcome outcome) {
  std::string head = "{\"id\":";
  stringifyTo(head, clientId);
  if (!outcome.ok) {
    head += ",\"result\":null,\"error\":";
    stringifyTo(head, Json(outcome.error));
    return {std::move(head) + "}", {}, {}};
  }
  head += ",\"result\":";
  return {std::move(head), resultText(outcome), ",\"error\":null}"};
}

unsigned solverErrorStatus(std::string_view failure) {
  // The marker may stand anywhere in the text, so a prefix such as "Error: " before it still leads
  // to 400.
  return failure.find("invalid solver request: ") != std::string_view::npos ? 400 : 500;
}

uint32_t freezeCount(const Json& body, std::string_view name) {
  if (!body.is_object()) return 0;
  auto it = body.find(std::string(name));
  if (it == body.end() || !it->is_number_unsigned()) return 0;
  // Keeps the low 32 bits, so 4294967298 gives 2.
  return static_cast<uint32_t>(it->get<uint64_t>() & 0xFFFFFFFFu);
}

}  // namespace vg
