// Whether the environment switches the local automation API on. Pure function; any thread.
#pragma once

#include <optional>
#include <string_view>

namespace vg {

inline constexpr const char* kApiSwitchVariable = "VELLUMGRID_API";

// True for "1", "on", "yes" or "true" after trimming Unicode White_Space at both ends and lower-casing
// ASCII letters (no other character is mapped). An absent value or one that is not valid UTF-8 is off.
bool isApiSwitchOn(std::optional<std::string_view> raw);

}  // namespace vg
