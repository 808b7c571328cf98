// Truncated and bit-flipped copies of the XLS fixtures through the reader, built with AddressSanitizer:
// every copy must end in a refusal or a workbook, never in a crash, an out-of-bounds read or a hang.
#include <gtest/gtest.h>

#include <random>

#include "core/files/xls/xls_reader.h"
#include "core/support/test_data.h"

namespace vg {
namespace {

constexpr int kCopiesPerFixture = 800;
constexpr uint32_t kSeed = 20261217;

// Reads every byte the reader hands over, so a view past its buffer shows up under the sanitizer.
class TouchingSink final : public ForeignWorkbookSink {
 public:
  std::size_t touched = 0;
  void styles(std::vector<ForeignStyle> styles) override {
    for (const auto& s : styles) touch(s.numberFormat);
  }
  void beginSheet(std::string name) override { touch(name); }
  void cell(const ForeignCell& c) override {
    touch(c.text);
    touch(c.formula);
  }
  void endSheet() override {}
  void vbaProject(std::string bytes) override { touch(bytes); }
  void note(std::string line) override { touch(line); }

 private:
  void touch(std::string_view s) {
    for (char c : s) touched += static_cast<unsigned char>(c);
  }
};

std::string damaged(const std::string& original, std::mt19937& random) {
  std::string copy = original;
  std::uniform_int_distribution<std::size_t> position(0, copy.size() - 1);
  switch (random() % 4) {
    case 0:  // cut short
      copy.resize(position(random));
      break;
    case 1:  // a few bits
      for (int i = 0, n = 1 + static_cast<int>(random() % 8); i < n; ++i)
        copy[position(random)] ^= static_cast<char>(1u << (random() % 8));
      break;
    case 2:  // a run of random bytes
    {
      const std::size_t at = position(random);
      const std::size_t run = std::min<std::size_t>(copy.size() - at, 1 + random() % 64);
      for (std::size_t i = 0; i < run; ++i) copy[at + i] = static_cast<char>(random());
      break;
    }
    default:  // the container's own tables (header, allocation and directory sectors)
      for (int i = 0, n = 1 + static_cast<int>(random() % 4); i < n; ++i)
        copy[std::min<std::size_t>(copy.size() - 1, random() % 2048)] = static_cast<char>(random());
      break;
  }
  return copy;
}

TEST(XlsFuzzSmoke, DamagedCopiesAreRefusedOrRead) {
  std::mt19937 random(kSeed);
  int refused = 0, read = 0;
  for (const char* name : {"styled.xls", "formulas.xls", "edge.xls", "dates1904.xls", "protected.xls"}) {
    const std::string original = testing::readTestData(std::string("tests/fixtures/spreadsheets/") + name);
    ASSERT_FALSE(original.empty());
    for (int i = 0; i < kCopiesPerFixture; ++i) {
      const std::string copy = damaged(original, random);
      TouchingSink sink;
      try {
        readXls(copy, sink);
        ++read;
      } catch (const std::exception&) {
        ++refused;
      }
    }
  }
  // Both outcomes occur; which copy gives which is the seed's business.
  EXPECT_GT(refused, 0);
  EXPECT_GT(read, 0);
}

}  // namespace
}  // namespace vg
