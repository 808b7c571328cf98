#include "host/local_storage_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <future>

#include "host/core_loop.h"
#include "host/test_support.h"

namespace vg {
namespace {

using testing::TempDir;

struct stat statOf(const std::filesystem::path& p) {
  struct stat info {};
  ::stat(p.c_str(), &info);
  return info;
}

TEST(FolderTextFiles, EachKeyIsItsOwnFileAndWritingOneLeavesTheOthers) {
  TempDir tmp;
  FolderTextFiles files(tmp / "local-storage");
  EXPECT_FALSE(files.read("vellumgrid-workbook"));
  EXPECT_FALSE(files.holdsText("vellumgrid-workbook"));
  ASSERT_EQ(files.write("vellumgrid-version-history", std::string(100'000, 'v')), "");
  ASSERT_EQ(files.write("vellumgrid-workbook", "first"), "");
  const struct stat before = statOf(files.fileOf("vellumgrid-version-history"));
  ASSERT_EQ(files.write("vellumgrid-workbook", "second"), "");
  const struct stat after = statOf(files.fileOf("vellumgrid-version-history"));
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  EXPECT_EQ(files.read("vellumgrid-workbook"), "second");
  EXPECT_TRUE(files.holdsText("vellumgrid-workbook"));
  ASSERT_EQ(files.write("empty", ""), "");
  EXPECT_FALSE(files.holdsText("empty"));
  EXPECT_EQ(files.read("empty"), "");
  ASSERT_EQ(files.remove("vellumgrid-workbook"), "");
  EXPECT_FALSE(files.read("vellumgrid-workbook"));

  // Keys never name a file outside the folder.
  const std::vector<std::pair<std::string, std::string>> names = {{"vellumgrid_macros", "vellumgrid_macros"},
                                                                  {"../x", "%2E.%2Fx"},
                                                                  {"a/b", "a%2Fb"},
                                                                  {"", "%"},
                                                                  {".", "%2E"}};
  for (const auto& [key, name] : names) EXPECT_EQ(files.fileOf(key), tmp / "local-storage" / name) << key;
}

// The autosave is restored from pieces of its file: they must hold what a whole read answers, and a file
// that a whole read refuses must not pass as text.
TEST(FolderTextFiles, PiecesHoldWhatAWholeReadAnswers) {
  TempDir tmp;
  FolderTextFiles files(tmp / "local-storage");
  auto whole = [](std::unique_ptr<TextPieces> pieces) -> std::optional<std::string> {
    if (!pieces) return std::nullopt;
    std::string out;
    while (pieces->next(out)) {
    }
    if (!pieces->failure().empty()) return "failed: " + pieces->failure();
    return out;
  };
  EXPECT_EQ(whole(files.readPieces("vellumgrid-workbook")), std::nullopt);
  std::string text;
  for (int i = 0; i < 300'000; ++i) text += "é" + std::to_string(i);  // pieces end inside characters
  ASSERT_EQ(files.write("vellumgrid-workbook", text), "");
  EXPECT_EQ(whole(files.readPieces("vellumgrid-workbook")), text);
  ASSERT_EQ(files.write("empty", ""), "");
  EXPECT_EQ(whole(files.readPieces("empty")), "");
  ASSERT_EQ(files.write("bad", "ok \xff"), "");
  EXPECT_FALSE(files.read("bad"));
  const std::optional<std::string> bad = whole(files.readPieces("bad"));
  EXPECT_TRUE(!bad || bad->starts_with("failed: ")) << *bad;
}

TEST(CoreScheduler, TimersRunOnTheCoreThreadUnlessCancelledAndWorkReturnsThere) {
  CoreLoop core;
  WorkerPool workers;
  CoreScheduler scheduler(core, workers);
  std::promise<std::vector<std::string>> finished;
  core.post([&] {
    auto ran = std::make_shared<std::vector<std::string>>();
    auto dropped = scheduler.runAfter(5, [ran] { ran->push_back("cancelled"); });
    scheduler.cancel(dropped);
    scheduler.runAfter(20, [&, ran] {
      ran->push_back(core.onCoreThread() ? "timer on core" : "timer elsewhere");
      scheduler.offload([&] { return core.onCoreThread(); },
                        [&, ran](bool workOnCore) {
                          ran->push_back(workOnCore ? "work on core" : "work on a worker");
                          ran->push_back(core.onCoreThread() ? "then on core" : "then elsewhere");
                          finished.set_value(*ran);
                        });
    });
  });
  auto result = finished.get_future();
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(result.get(), (std::vector<std::string>{"timer on core", "work on a worker", "then on core"}));
}

}  // namespace
}  // namespace vg
