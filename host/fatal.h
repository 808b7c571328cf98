// Ends the process after a start-up step that the program cannot do without has failed: the message
// goes to standard error and the exit status is 101. Any thread.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace vg {

inline constexpr int kFatalExitStatus = 101;

[[noreturn]] inline void fatal(std::string_view message) {
  std::fprintf(stderr, "vellumgrid: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::_Exit(kFatalExitStatus);
}

}  // namespace vg
