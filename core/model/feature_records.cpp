/*
 * Validates feature records and per-cell texts, answering an empty optional on success or the text
 * of the first failure. Member lookups go through memberOf, which gives null both for an absent
 * member and for a parent that is not an object; the readers built on it take that null as a
 * failure, so nested lookups need no test of their own. Record checks look at the record alone and
 * room checks at how full the sheet is, so one does not stand in for the other.
 */
#include "core/model/feature_records.h"

#include <cmath>

#include "core/support/utf.h"

namespace vg {
namespace {

// The pointer refers into `record`, so it holds only while that record lives and is not changed.
const Json* memberOf(const Json& record, const char* name) {
  if (!record.is_object()) return nullptr;
  auto it = record.find(name);
  return it == record.end() ? nullptr : &*it;
}

std::optional<int32_t> strictIndex(const Json* v) {
  if (!v || !v->is_number()) return std::nullopt;
  const double d = v->get<double>();
  // The bounds come before the cast because converting a double outside int32_t is undefined
  // behaviour. 3.0 passes as 3, 1.5 fails the trunc comparison and 2147483648 fails the upper
  // bound.
  if (!std::isfinite(d) || std::trunc(d) != d || d < 0 || d > 2147483647.0) return std::nullopt;
  return static_cast<int32_t>(d);
}

std::optional<CellAddress> strictAddress(const Json* v) {
  if (!v || !v->is_object()) return std::nullopt;
  auto row = strictIndex(memberOf(*v, "row"));
  auto col = strictIndex(memberOf(*v, "col"));
  if (!row || !col) return std::nullopt;
  return CellAddress{*row, *col};
}

bool isText(const Json* v) { return v && v->is_string(); }
bool isNonEmptyText(const Json* v) { return isText(v) && !v->get_ref<const std::string&>().empty(); }

std::optional<std::string> checkRangeMember(const Json& record, const char* name) {
  const Json* v = memberOf(record, name);
  if (!v || !strictCellRange(*v))
    return std::string(name) + " must be a range {start: {row, col}, end: {row, col}} of whole numbers from 0";
  return std::nullopt;
}

// Both bounds are inclusive. `what` is not derived from them, so a caller that changes a bound
// must reword it too.
std::optional<std::string> checkFinite(const Json& record, const char* object, const char* name, double lo,
                                       double hi, const char* what) {
  const Json* parent = memberOf(record, object);
  const Json* v = parent ? memberOf(*parent, name) : nullptr;
  if (!v || !v->is_number() || !std::isfinite(v->get<double>()) || v->get<double>() < lo ||
      v->get<double>() > hi)
    return std::string(object) + "." + name + " must be " + what;
  return std::nullopt;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != prefix[i]) return false;
  }
  return true;
}

bool longerThan16(std::string_view text, std::size_t limit) {
  // Bytes never undercount UTF-16 units, so short texts need no decoding.
  return text.size() > limit && utf::length16(text) > limit;
}

}  // namespace

// The two corners are not compared with each other, so an end above or left of its start also
// passes.
std::optional<CellRange> strictCellRange(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto start = strictAddress(memberOf(value, "start"));
  auto end = strictAddress(memberOf(value, "end"));
  if (!start || !end) return std::nullopt;
  return CellRange{*start, *end};
}

std::optional<std::string> checkChartRecord(const Json& chart) {
  if (!chart.is_object()) return "a chart must be a record";
  if (!isText(memberOf(chart, "id"))) return "id must be a text";
  if (!isText(memberOf(chart, "type"))) return "type must be a text";
  const Json* data = memberOf(chart, "dataRanges");
  // The count is tested before the walk, so an overlong list is refused without reading its
  // ranges. An empty list passes.
  if (!data || !data->is_array() || data->size() > kMaxChartDataRanges)
    return "dataRanges must be a list of at most " + std::to_string(kMaxChartDataRanges) + " ranges";
  for (const Json& r : *data) {
    if (!strictCellRange(r)) return "dataRanges must hold ranges {start: {row, col}, end: {row, col}} of whole numbers from 0";
  }
  // Optional: an absent member passes, but a JSON null is a present member and fails as a range.
  if (const Json* label = memberOf(chart, "labelRange"); label && !strictCellRange(*label))
    return "labelRange must be a range {start: {row, col}, end: {row, col}} of whole numbers from 0";
  // The largest finite double, so for positions the bounds exclude nothing and only the type and
  // finiteness tests decide.
  constexpr double kHuge = 1.7976931348623157e308;
  if (auto e = checkFinite(chart, "position", "x", -kHuge, kHuge, "a finite number")) return e;
  if (auto e = checkFinite(chart, "position", "y", -kHuge, kHuge, "a finite number")) return e;
  const char* sizeWhat = "a finite number from 1 to 10000";
  if (auto e = checkFinite(chart, "size", "width", kMinChartSize, kMaxChartSize, sizeWhat)) return e;
  if (auto e = checkFinite(chart, "size", "height", kMinChartSize, kMaxChartSize, sizeWhat)) return e;
  return std::nullopt;
}

std::optional<std::string> checkConditionalFormatRecord(const Json& rule) {
  if (!rule.is_object()) return "a conditional format must be a record";
  if (!isNonEmptyText(memberOf(rule, "id"))) return "id must be a non-empty text";
  if (!isNonEmptyText(memberOf(rule, "type"))) return "type must be a non-empty text";
  return checkRangeMember(rule, "range");
}

std::optional<std::string> checkValidationRuleRecord(const Json& rule) {
  if (!rule.is_object()) return "a validation rule must be a record";
  return checkRangeMember(rule, "range");
}

// The id lookup must precede the count: on a sheet with 1,000 charts a stored id still passes and
// a new one is refused. Charts that are not a JSON object count as none.
std::optional<std::string> checkChartRoom(const Sheet& sheet, std::string_view chartId) {
  if (sheet.charts.is_object() && sheet.charts.contains(chartId)) return std::nullopt;
  if (sheet.charts.is_object() && sheet.charts.size() >= kMaxChartsPerSheet)
    return "a sheet holds at most " + std::to_string(kMaxChartsPerSheet) + " charts";
  return std::nullopt;
}

std::optional<std::string> checkConditionalFormatRoom(const Sheet& sheet) {
  if (sheet.conditionalFormats && sheet.conditionalFormats->size() >= kMaxConditionalFormatsPerSheet)
    return "a sheet holds at most " + std::to_string(kMaxConditionalFormatsPerSheet) + " conditional formats";
  return std::nullopt;
}

std::optional<std::string> checkValidationRuleRoom(const Sheet& sheet) {
  if (sheet.validationRules && sheet.validationRules->size() >= kMaxValidationRulesPerSheet)
    return "a sheet holds at most " + std::to_string(kMaxValidationRulesPerSheet) + " validation rules";
  return std::nullopt;
}

// A nested object is replaced whole, and a null is stored rather than removing the member. Laying
// {"size": {"width": 5}} over a chart loses size.height, which checkChartRecord then refuses, so
// check the merged record and not only the changes.
Json layOver(const Json& record, const Json& changes) {
  Json out = record;
  if (!changes.is_object()) return out;
  if (!out.is_object()) out = Json::object();
  for (auto it = changes.begin(); it != changes.end(); ++it) out[it.key()] = it.value();
  return out;
}

std::optional<std::string> checkCommentText(std::string_view text) {
  if (longerThan16(text, kMaxCommentLength))
    return "comment must be at most " + std::to_string(kMaxCommentLength) + " characters";
  return std::nullopt;
}

std::optional<std::string> checkLinkText(std::string_view text) {
  if (longerThan16(text, kMaxLinkLength))
    return "url must be at most " + std::to_string(kMaxLinkLength) + " characters";
  return std::nullopt;
}

bool isAllowedImageAddress(std::string_view address) {
  if (address.size() > kMaxImageAddressBytes) return false;
  // A web address needs a host after its scheme.
  if (startsWithNoCase(address, "https://")) return address.size() > 8;
  if (startsWithNoCase(address, "http://")) return address.size() > 7;
  for (std::string_view type : {"data:image/png", "data:image/jpeg", "data:image/gif", "data:image/webp"}) {
    if (!startsWithNoCase(address, type)) continue;
    // The media type ends at its parameters or at the data itself.
    const char next = address.size() > type.size() ? address[type.size()] : '\0';
    // The separator makes the type match whole: "data:image/pngx" fails here, and so does a bare
    // "data:image/png", whose `next` is the zero character.
    if (next == ';' || next == ',') return true;
  }
  return false;
}

}  // namespace vg
