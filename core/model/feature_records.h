// Checks of the feature records a sheet keeps as JSON (charts, conditional formats, validation rules) and of
// the per-cell texts (comment, link, image address), for records that arrive from outside the core: the
// page's channel and the automation methods run them before a store action, so a bad record enters
// nothing. Each check answers the first problem as a short text naming the member ("size.width must be a
// finite number from 1 to 10000"), or nothing; callers put their own words around it. Only the members
// the store and the file rely on are checked: unknown members pass, and what a record means is its owner's
// business. Pure functions.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/records.h"
#include "core/support/json.h"

namespace vg {

inline constexpr std::size_t kMaxChartsPerSheet = 1'000;
inline constexpr std::size_t kMaxChartDataRanges = 1'000;
inline constexpr double kMinChartSize = 1;
inline constexpr double kMaxChartSize = 10'000;
inline constexpr std::size_t kMaxConditionalFormatsPerSheet = 10'000;
inline constexpr std::size_t kMaxValidationRulesPerSheet = 10'000;

inline constexpr std::size_t kMaxCommentLength = 100'000;
inline constexpr std::size_t kMaxLinkLength = 8'192;
inline constexpr std::size_t kMaxImageAddressBytes = std::size_t{8} << 20;
inline constexpr std::size_t kMaxProtectionPasswordLength = 1'024;

inline constexpr std::string_view kImageAddressRefusal =
    "Only http, https and data:image addresses can be used for images.";

// A CellRange record {start: {row, col}, end: {row, col}} whose four members are whole numbers from 0 to
// 2147483647; nothing for anything else.
std::optional<CellRange> strictCellRange(const Json& value);

std::optional<std::string> checkChartRecord(const Json& chart);
std::optional<std::string> checkConditionalFormatRecord(const Json& rule);
std::optional<std::string> checkValidationRuleRecord(const Json& rule);

// Whether one more record of the kind fits on the sheet (an existing chart id is replaced, so it fits).
std::optional<std::string> checkChartRoom(const Sheet& sheet, std::string_view chartId);
std::optional<std::string> checkConditionalFormatRoom(const Sheet& sheet);
std::optional<std::string> checkValidationRuleRoom(const Sheet& sheet);

// `record` with each member of `changes` put over it (a shallow merge; changes that are not an object
// change nothing).
Json layOver(const Json& record, const Json& changes);

// Lengths of the per-cell texts, counted in UTF-16 units as the page counts them.
std::optional<std::string> checkCommentText(std::string_view text);
std::optional<std::string> checkLinkText(std::string_view text);

// Whether a new image address may be stored: an http or https URL, or a data: URI of a PNG, JPEG, GIF or
// WebP picture, at most 8 MiB long. Letter case of the scheme and media type is ignored.
bool isAllowedImageAddress(std::string_view address);

}  // namespace vg
