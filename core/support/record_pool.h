// Fixed-size records taken from large blocks instead of the general heap, for the small records a
// workbook makes by the million at once (a formula cell's side record). The blocks are aligned to 2 MB
// and advised for huge pages, so filling them costs one page fault per 2 MB instead of one per 4 KB
// (on a virtual machine a fault costs microseconds, and a million heap records then take half a second),
// and a record carries no heap header. Records given back are kept for the next take; blocks go back to
// the system only when the pool is destroyed. Thread-safe.
//
// Built with AddressSanitizer, every record is a heap allocation of its own, so that a record used after
// it was given back is still caught.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

namespace vg {

class RecordPool {
 public:
  // Records of `size` bytes, aligned for any scalar type, cut from blocks of `blockBytes`.
  explicit RecordPool(std::size_t size, std::size_t blockBytes = kDefaultBlockBytes);
  // Frees the blocks: every record taken must have been given back, or must no longer be used.
  ~RecordPool();
  RecordPool(const RecordPool&) = delete;
  RecordPool& operator=(const RecordPool&) = delete;

  // Uninitialised room for one record.
  void* take();
  // `record` came from take() of this pool and holds no live object any more.
  void give(void* record) noexcept;

  static constexpr std::size_t kDefaultBlockBytes = std::size_t{2} << 20;

 private:
  struct Free {
    Free* next;
  };
  void* takeFromNewBlock();

  std::mutex mutex_;
  const std::size_t size_;
  const std::size_t blockBytes_;
  Free* free_ = nullptr;
  char* next_ = nullptr;  // the part of the newest block not yet handed out
  char* end_ = nullptr;
  std::vector<void*> blocks_;
};

}  // namespace vg
