// Process entry of the desktop program.
#include <cstring>
#include <iostream>

namespace {
constexpr const char* kVersion = "0.2.2";
}

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::cout << kVersion << "\n";
      return 0;
    }
  }
  std::cout << "Vellumgrid " << kVersion << "\n";
  return 0;
}
