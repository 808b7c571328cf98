#include "core/support/local_storage.h"

#include <gtest/gtest.h>

#include "core/support/manual_scheduler.h"
#include "core/support/memory_text_files.h"

namespace vg {
namespace {

struct World {
  FakeClock clock;
  ManualScheduler scheduler{clock};
  MemoryTextFiles files;
  LocalStorage storage{files, scheduler};
};

TEST(LocalStorage, ReadsAnswerTheLatestTextWhileWritesCoalesce) {
  World w;
  w.scheduler.holdWork(true);
  std::vector<std::string> heard;
  auto note = [&](const std::string& tag) {
    return [&heard, tag](const std::string& e) { heard.push_back(tag + e); };
  };
  w.storage.setItem("k", "one", note("1:"));
  w.storage.setItem("k", "two", note("2:"));
  w.storage.setItem("k", "three", note("3:"));
  // Nothing written yet, but reads see the last text.
  EXPECT_EQ(w.storage.getItem("k"), "three");
  EXPECT_TRUE(w.storage.holdsText("k"));
  EXPECT_EQ(w.files.writes["k"], 0);
  w.scheduler.releaseWork();
  // The first write was in flight; the two texts set meanwhile became one more write, of the last.
  EXPECT_EQ(w.files.writes["k"], 2);
  EXPECT_EQ(w.files.texts["k"], "three");
  EXPECT_EQ(heard, (std::vector<std::string>{"1:", "2:", "3:"}));
  // Other keys are never written along.
  EXPECT_EQ(w.files.writes.count("other"), 0u);
}

TEST(LocalStorage, FailuresLeaveThePreviousTextAndAreReported) {
  World w;
  w.files.texts["k"] = "old";
  w.files.failAbove = 3;
  std::string error = "unset";
  w.storage.setItem("k", "longer", [&](const std::string& e) { error = e; });
  w.scheduler.runReady();
  EXPECT_EQ(error, "disk full");
  EXPECT_EQ(w.storage.getItem("k"), "old");

  // A text over the storage's limit is refused before anything is written.
  error = "unset";
  w.storage.setItem("k", std::string(kMaxStoredTextBytes + 1, 'x'), [&](const std::string& e) { error = e; });
  EXPECT_EQ(error, kStorageFullText);
  EXPECT_EQ(w.storage.getItem("k"), "old");

  w.storage.removeItem("k");
  EXPECT_FALSE(w.storage.getItem("k"));
  w.scheduler.runReady();
  EXPECT_FALSE(w.files.texts.contains("k"));
  EXPECT_FALSE(w.storage.holdsText("k"));
}

// A restore reads its text in pieces while a write of it may still be on its way: the pieces must answer
// what a read would, and keep a text that was pending when they were taken even after it is written.
TEST(LocalStorage, PiecesAnswerWhatAReadWould) {
  World w;
  auto whole = [](TextPieces* pieces) -> std::optional<std::string> {
    if (!pieces) return std::nullopt;
    std::string out;
    pieces->restart();
    while (pieces->next(out)) {
    }
    return out;
  };
  w.files.texts["k"] = "stored";
  EXPECT_EQ(whole(w.storage.getItemPieces("k").get()), "stored");
  EXPECT_EQ(whole(w.storage.getItemPieces("absent").get()), std::nullopt);

  w.scheduler.holdWork(true);
  w.storage.setItem("k", "pending");
  std::unique_ptr<TextPieces> taken = w.storage.getItemPieces("k");
  EXPECT_EQ(whole(taken.get()), "pending");
  w.storage.removeItem("k");
  EXPECT_EQ(whole(w.storage.getItemPieces("k").get()), std::nullopt);
  w.scheduler.releaseWork();
  EXPECT_FALSE(w.files.texts.contains("k"));
  // Read again from its start, after the text it was given has left the storage.
  EXPECT_EQ(whole(taken.get()), "pending");
}

TEST(ManualScheduler, TimersRunInTimeOrderAndCancelledOnesNever) {
  FakeClock clock(1000);
  ManualScheduler s(clock);
  std::vector<std::pair<std::string, double>> ran;
  s.runAfter(300, [&] { ran.emplace_back("b", clock.nowMs()); });
  auto dropped = s.runAfter(100, [&] { ran.emplace_back("x", clock.nowMs()); });
  s.runAfter(100, [&] {
    ran.emplace_back("a", clock.nowMs());
    s.runAfter(50, [&] { ran.emplace_back("a2", clock.nowMs()); });
  });
  s.cancel(dropped);
  s.advance(299);
  s.offload([] { return 7; }, [&](int v) { ran.emplace_back("work" + std::to_string(v), clock.nowMs()); });
  s.advance(1);
  EXPECT_EQ(ran, (std::vector<std::pair<std::string, double>>{
                     {"a", 1100}, {"a2", 1150}, {"work7", 1299}, {"b", 1300}}));
}

}  // namespace
}  // namespace vg
