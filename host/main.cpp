// Process entry of the desktop program: start-up (web view arguments and cache reset), then the shell.
// "--version" prints the version; "--headless" serves the page to a browser instead of opening a window.
#include <cstring>
#include <iostream>

#include "host/build_info.h"
#include "host/shell.h"
#include "host/startup.h"

int main(int argc, char** argv) {
  vg::RunOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::cout << vg::kProductVersion << "\n";
      return 0;
    }
    if (std::strcmp(argv[i], "--headless") == 0) options.headless = true;
  }
  vg::runStartup();
  return vg::run(options);
}
