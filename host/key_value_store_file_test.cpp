#include "host/key_value_store_file.h"

#include <gtest/gtest.h>

#include "host/test_support.h"

namespace vg {
namespace {

using testing::TempDir;

TEST(FileKeyValueStore, SavesWholeAndLoadsBack) {
  TempDir tmp;
  const auto file = tmp / "data/vellumgrid-state.json";
  {
    FileKeyValueStore store(file);
    EXPECT_TRUE(store.keys().empty());
    store.set("vellumgrid-settings", "{\"theme\":\"dark\"}");
    store.set("n", 3);
    store.remove("n");
    ASSERT_EQ(store.save(), "");
  }
  FileKeyValueStore again(file);
  EXPECT_EQ(again.keys(), std::vector<std::string>{"vellumgrid-settings"});
  EXPECT_EQ(again.get("vellumgrid-settings"), Json("{\"theme\":\"dark\"}"));
  EXPECT_FALSE(again.get("n"));
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(tmp / "data")) ++entries;
  EXPECT_EQ(entries, 1u);  // no temporary file left beside it
}

TEST(FileKeyValueStore, DamagedFileStartsEmptyAndIsReplaced) {
  TempDir tmp;
  for (const std::string damaged : {"{\"a\":", "[1,2]", "\xff"}) {
    testing::writeFile(tmp / "s.json", damaged);
    FileKeyValueStore store(tmp / "s.json");
    EXPECT_TRUE(store.keys().empty());
    store.set("a", 1);
    ASSERT_EQ(store.save(), "");
    EXPECT_EQ(FileKeyValueStore(tmp / "s.json").get("a"), Json(1));
  }
}

}  // namespace
}  // namespace vg
