#include "core/support/record_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace vg {
namespace {

// Records live across several blocks, each one whole: writing every record in full must leave all the
// others as they were (records that overlapped, or ran past a block's end, would not).
TEST(RecordPool, RecordsAreDistinctAlignedAndReused) {
  constexpr std::size_t kSize = 40;
  RecordPool pool(kSize, 1000);  // a few records per block, many blocks
  std::vector<unsigned char*> records;
  for (int i = 0; i < 300; ++i) {
    auto* r = static_cast<unsigned char*>(pool.take());
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(r) % alignof(std::max_align_t), 0u);
    std::memset(r, i & 0xff, kSize);
    records.push_back(r);
  }
  for (std::size_t i = 0; i < records.size(); ++i) {
    for (std::size_t b = 0; b < kSize; ++b) ASSERT_EQ(records[i][b], i & 0xff) << "record " << i;
  }
  // What is given back is taken again before the pool grows.
  pool.give(records[7]);
  pool.give(records[100]);
  std::vector<void*> again{pool.take(), pool.take()};
#if !defined(__SANITIZE_ADDRESS__)
  std::sort(again.begin(), again.end());
  std::vector<void*> given{records[7], records[100]};
  std::sort(given.begin(), given.end());
  EXPECT_EQ(again, given);
#endif
  for (void* r : again) pool.give(r);
  for (std::size_t i = 0; i < records.size(); ++i)
    if (i != 7 && i != 100) pool.give(records[i]);
}

// Threads taking and giving back at once never get the same record twice.
TEST(RecordPool, ThreadsNeverShareARecord) {
  RecordPool pool(24, 4096);
  constexpr int kThreads = 4, kRounds = 2000;
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<uint64_t*> mine;
      for (int i = 0; i < kRounds; ++i) {
        auto* r = static_cast<uint64_t*>(pool.take());
        *r = uint64_t(t) << 32 | uint32_t(i);
        mine.push_back(r);
        if (i % 3 == 2) {
          // Give back the oldest; everything still held must still hold what this thread wrote.
          pool.give(mine.front());
          mine.erase(mine.begin());
        }
      }
      for (uint64_t* r : mine) {
        if ((*r >> 32) != uint64_t(t)) ++failures[t];
        pool.give(r);
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace vg
