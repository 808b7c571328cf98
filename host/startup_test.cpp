/*
 * Checks the start-up steps against real folders and environment variables: each test prepares its
 * state, calls the function, then looks at the disk or the environment. The cache tests fill the
 * folders, run the reset and count what is left, with a remover passed in to stand for a folder
 * that can't be deleted. Environment variables belong to the whole process, so the tests set them
 * through scoped guards that put the former values back.
 */
#include "host/startup.h"

#include <gtest/gtest.h>

#include <set>

#include "host/build_info.h"
#include "host/test_support.h"

namespace vg {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

// Puts a file in each folder, so a reset has to delete trees that aren't empty.
void fillCaches(const fs::path& folder) {
  for (const auto& cache : webViewCacheFolders(folder)) testing::writeFile(cache / "entry", "cached");
}

size_t cachesLeft(const fs::path& folder) {
  size_t n = 0;
  for (const auto& cache : webViewCacheFolders(folder)) n += fs::exists(cache) ? 1 : 0;
  return n;
}

TEST(Startup, CacheFoldersAreSegmentsUnderTheProgramFolder) {
  const auto folders = webViewCacheFolders("/p");
  // Stops the test on a wrong count, since the indexing below could run past the end.
  ASSERT_EQ(folders.size(), 4u);
  EXPECT_EQ(folders[0], fs::path("/p/EBWebView/Default/Cache"));
  EXPECT_EQ(folders[1], fs::path("/p/EBWebView/Default/Code Cache"));
  EXPECT_EQ(folders[2], fs::path("/p/EBWebView/Default/Service Worker"));
  EXPECT_EQ(folders[3], fs::path("/p/EBWebView/Service Worker"));
}

TEST(Startup, ResetsCachesOnlyWhenTheFingerprintDiffers) {
  struct Case {
    const char* name;
    std::optional<std::string> fingerprint;  // nothing: no file
    bool createFolder;
    bool expectReset;
  };
  const Case cases[] = {
      {"first start", std::nullopt, false, true},
      {"folder without fingerprint", std::nullopt, true, true},
      {"same build", std::string(kBuildFingerprint), true, false},
      {"same build with a line break", std::string(kBuildFingerprint) + "\n", true, true},
      {"older build", "0.2.1+1795200001", true, true},
      {"not UTF-8", "\xff\xfe", true, true},
      {"empty file", "", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    const fs::path folder = tmp / "com.brackenmor.vellumgrid";
    if (c.createFolder) {
      fillCaches(folder);
      // A neighbour of the cache folders in the same profile: a reset that deleted all of Default
      // would lose it.
      testing::writeFile(folder / "EBWebView/Default/Preferences", "kept");
    }
    if (c.fingerprint) testing::writeFile(folder / kFingerprintFileName, *c.fingerprint);
    // Compared only in the case that expects no reset, which has a fingerprint file; otherwise the
    // default time is just a filler.
    const auto before =
        c.fingerprint ? fs::last_write_time(folder / kFingerprintFileName) : fs::file_time_type{};

    resetWebViewCachesIfBuildChanged(folder);

    // Holds for both outcomes: a matching file is left alone, and a reset writes the current
    // fingerprint, creating the folder on a first start.
    EXPECT_EQ(testing::readFile(folder / kFingerprintFileName), kBuildFingerprint);
    if (c.createFolder) {
      EXPECT_EQ(cachesLeft(folder), c.expectReset ? 0u : 4u);
      EXPECT_TRUE(fs::exists(folder / "EBWebView/Default/Preferences"));
    }
    // The text alone can't show this, as a rewrite would store the same bytes; the unchanged write
    // time does.
    if (!c.expectReset) EXPECT_EQ(fs::last_write_time(folder / kFingerprintFileName), before);
  }
}

TEST(Startup, AFolderThatCannotBeRemovedKeepsTheOldFingerprint) {
  TempDir tmp;
  const fs::path folder = tmp / "app";
  fillCaches(folder);
  testing::writeFile(folder / kFingerprintFileName, "old");
  // The second of four, so the two after it show that a failure doesn't end the loop.
  const auto locked = webViewCacheFolders(folder)[1];

  std::vector<fs::path> tried;
  auto remover = [&](const fs::path& p) {
    tried.push_back(p);
    if (p == locked) return std::make_error_code(std::errc::permission_denied);
    return removeFolderTree(p);
  };
  resetWebViewCachesIfBuildChanged(folder, remover);

  EXPECT_EQ(tried, webViewCacheFolders(folder));  // every folder tried, in order
  EXPECT_EQ(cachesLeft(folder), 1u);
  EXPECT_EQ(testing::readFile(folder / kFingerprintFileName), "old");

  // The next start tries all four again and, with nothing in the way, finishes the reset.
  tried.clear();
  resetWebViewCachesIfBuildChanged(folder, [&](const fs::path& p) {
    tried.push_back(p);
    return removeFolderTree(p);
  });
  EXPECT_EQ(tried.size(), 4u);
  EXPECT_EQ(cachesLeft(folder), 0u);
  EXPECT_EQ(testing::readFile(folder / kFingerprintFileName), kBuildFingerprint);
}

TEST(Startup, LocalAppDataDecidesWhetherAnythingIsTouched) {
  TempDir tmp;
  {
    ScopedEnv env("LOCALAPPDATA", std::nullopt);
    EXPECT_FALSE(cacheResetFolder());
  }
  {
    ScopedEnv env("LOCALAPPDATA", "");
    EXPECT_FALSE(cacheResetFolder());
  }
  {
    ScopedEnv env("LOCALAPPDATA", "/tmp/\xff");
    EXPECT_FALSE(cacheResetFolder());
  }
  {
    ScopedEnv env("LOCALAPPDATA", tmp.path().string());
    ASSERT_TRUE(cacheResetFolder());
    EXPECT_EQ(*cacheResetFolder(), tmp / "com.brackenmor.vellumgrid");
    EXPECT_EQ(localDataFolder(), tmp / "com.brackenmor.vellumgrid");
    // runStartup sets this variable when it is absent; the guard puts its former state back at the
    // end of the block.
    ScopedEnv args(kWebViewArgumentsVariable, std::nullopt);
    runStartup();
    EXPECT_EQ(testing::readFile(tmp / "com.brackenmor.vellumgrid" / kFingerprintFileName), kBuildFingerprint);
  }
  {
    ScopedEnv env("LOCALAPPDATA", std::nullopt);
    ScopedEnv xdg("XDG_DATA_HOME", (tmp / "xdg").string());
    EXPECT_EQ(localDataFolder(), tmp / "xdg" / "com.brackenmor.vellumgrid");
    runStartup();
    // With LOCALAPPDATA absent the reset is skipped, and localDataFolder only works out a path
    // without creating it.
    EXPECT_FALSE(fs::exists(tmp / "xdg"));
  }
}

TEST(Startup, WebViewArgumentsAreSetOnlyWhenAbsent) {
  struct Case {
    std::optional<std::string> before;
    std::string after;
  };
  const Case cases[] = {{std::nullopt, "--disk-cache-size=1"}, {"", ""}, {"--foo", "--foo"}};
  for (const auto& c : cases) {
    ScopedEnv env(kWebViewArgumentsVariable, c.before);
    applyWebViewArguments();
    const char* value = std::getenv(kWebViewArgumentsVariable);
    // Comparing a null pointer with a std::string is undefined, so the test must stop here first.
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value, c.after);
  }
}

}  // namespace
}  // namespace vg
