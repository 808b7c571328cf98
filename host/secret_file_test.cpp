#include "host/secret_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "host/test_support.h"

namespace vg {
namespace {

using testing::TempDir;

std::string fileText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SecretFile, KeptOnlyForTheUserAndRemovedByAnEmptyKey) {
  TempDir tmp;
  const auto file = tmp / "state" / kAiKeyFileName;
  SecretFile secrets(file);
  EXPECT_EQ(secrets.read(), std::nullopt);
  ASSERT_EQ(secrets.write("sk-one"), "");
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(fileText(file), "sk-one");
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
  // Another run reads it from the file.
  EXPECT_EQ(SecretFile(file).read(), "sk-one");
  ASSERT_EQ(secrets.write("sk-two"), "");
  EXPECT_EQ(SecretFile(file).read(), "sk-two");
  ASSERT_EQ(secrets.write(""), "");
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(secrets.read(), std::nullopt);
  EXPECT_EQ(secrets.write(""), "");  // nothing to remove is fine
}

TEST(SecretFile, AFileLongerThanAnyKeyOrNoFileAtAllIsNoKey) {
  TempDir tmp;
  const auto file = tmp / kAiKeyFileName;
  std::filesystem::create_directories(tmp.path());
  { std::ofstream(file, std::ios::binary) << std::string(kMaxAiKeyBytes + 1, 'k'); }
  EXPECT_EQ(SecretFile(file).read(), std::nullopt);
  { std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(kMaxAiKeyBytes, 'k'); }
  EXPECT_EQ(SecretFile(file).read(), std::string(kMaxAiKeyBytes, 'k'));
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);  // a folder where the file should be
  EXPECT_EQ(SecretFile(file).read(), std::nullopt);
}

}  // namespace
}  // namespace vg
