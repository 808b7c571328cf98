// Tests read their committed fixture files through this: a path relative to the checkout, found through
// VG_SOURCE_DIR under ctest or, run by hand, by looking up from the working directory.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vg::testing {

inline std::string readTestData(const std::string& relativePath) {
  std::vector<std::string> roots;
  if (const char* root = std::getenv("VG_SOURCE_DIR")) roots.push_back(root);
  for (const char* up : {".", "..", "../.."}) roots.push_back(up);
  std::ifstream in;
  for (const auto& root : roots) {
    in.open(root + "/" + relativePath, std::ios::binary);
    if (in.good()) break;
    in.clear();
  }
  EXPECT_TRUE(in.good()) << relativePath;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace vg::testing
