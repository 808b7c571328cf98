// The per-run automation token: 64 lower-case hexadecimal characters from 32 random bytes, made on
// first use under a one-time guard and the same for the rest of the run. Any thread.
#pragma once

#include <string>

namespace vg {

// Ends the process when the system's random source is unavailable.
std::string apiToken();
// The same text without a copy; valid for the rest of the run.
const std::string& apiTokenRef();

// 2 * `bytes` lower-case hexadecimal characters from the system's cryptographic random source;
// nothing (empty) when that source fails.
std::string randomHex(size_t bytes);

}  // namespace vg
