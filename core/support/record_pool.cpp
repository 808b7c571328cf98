#include "core/support/record_pool.h"

#include <algorithm>
#include <new>

#include "core/support/huge_pages.h"

#if defined(__SANITIZE_ADDRESS__)
#define VG_RECORD_POOL_PLAIN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VG_RECORD_POOL_PLAIN 1
#endif
#endif

namespace vg {
namespace {
constexpr std::size_t kRecordAlign = alignof(std::max_align_t);
constexpr std::size_t kBlockAlign = std::size_t{2} << 20;
}  // namespace

RecordPool::RecordPool(std::size_t size, std::size_t blockBytes)
    : size_((std::max(size, sizeof(Free)) + kRecordAlign - 1) / kRecordAlign * kRecordAlign),
      blockBytes_(std::max(blockBytes, size_)) {}

RecordPool::~RecordPool() {
  for (void* block : blocks_) ::operator delete (block, std::align_val_t{kBlockAlign});
}

void* RecordPool::take() {
#ifdef VG_RECORD_POOL_PLAIN
  return ::operator new(size_);
#else
  std::lock_guard lock(mutex_);
  if (Free* record = free_) {
    free_ = record->next;
    return record;
  }
  if (static_cast<std::size_t>(end_ - next_) < size_) [[unlikely]]
    return takeFromNewBlock();
  void* record = next_;
  next_ += size_;
  return record;
#endif
}

void* RecordPool::takeFromNewBlock() {
  blocks_.reserve(blocks_.size() + 1);  // so that push_back below cannot throw after the block is made
  char* block = static_cast<char*>(::operator new (blockBytes_, std::align_val_t{kBlockAlign}));
  blocks_.push_back(block);
  adviseHugePages(block, blockBytes_);
  next_ = block + size_;
  end_ = block + blockBytes_;
  return block;
}

void RecordPool::give(void* record) noexcept {
#ifdef VG_RECORD_POOL_PLAIN
  ::operator delete(record);
#else
  std::lock_guard lock(mutex_);
  auto* f = static_cast<Free*>(record);
  f->next = free_;
  free_ = f;
#endif
}

}  // namespace vg
