// Fixed identity of this build: product name and version, the folder identifier and the build
// fingerprint that decides whether the web view's caches are thrown away at start. Constants only;
// any thread.
#pragma once

#include <string_view>

namespace vg {

inline constexpr std::string_view kProductName = "Vellumgrid";
inline constexpr std::string_view kProductVersion = "0.2.2";
// Name of the program's folder under the user's local application data (also the web view's data).
inline constexpr std::string_view kAppIdentifier = "com.brackenmor.vellumgrid";
// Product version, a plus sign and the build number.
inline constexpr std::string_view kBuildFingerprint = "0.2.2+1795200589";

}  // namespace vg
