/*
 * Storage works like an arena: rows are taken one after another from the end of the last block in
 * use, and a separate list of places says which slots make up each row. Growing a row either
 * extends it at that end or moves it there, leaving its old slots behind until the whole table is
 * cleared. Throughout, the first `size` slots of a block in use are constructed objects, including
 * spare room and abandoned slots, so writing to a row is plain assignment and clearing destroys by
 * block rather than by row.
 */
#include "core/files/dataset_rows.h"

#include <cstdlib>
#include <memory>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vg {
namespace {

// The first blocks of a table come from the heap; past kSmallBlocks of them the table is large, and its
// further blocks are whole huge pages (or several, for a row longer than one).
constexpr size_t kSmallBlockValues = 2048;
constexpr size_t kSmallBlocks = 16;
constexpr size_t kHugePage = size_t{2} << 20;

struct Allocated {
  CellValue* values;
  size_t capacity;
  bool large;
};

Allocated allocateBlock(size_t minValues, size_t blocksBefore) {
  const size_t smallBytes = kSmallBlockValues * sizeof(CellValue);
  if (blocksBefore < kSmallBlocks && minValues <= kSmallBlockValues)
    return {static_cast<CellValue*>(::operator new(smallBytes)), kSmallBlockValues, false};
  // Rounded up because aligned_alloc wants a multiple of the alignment: 3 MiB of values becomes 4
  // MiB, and the capacity returned counts the extra.
  const size_t bytes = (minValues * sizeof(CellValue) + kHugePage - 1) / kHugePage * kHugePage;
  void* memory = std::aligned_alloc(kHugePage, bytes);
  if (!memory) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  madvise(memory, bytes, MADV_HUGEPAGE);  // a hint; without huge pages the block works the same
#endif
  return {static_cast<CellValue*>(memory), bytes / sizeof(CellValue), true};
}

}  // namespace

// `large` has to match how the memory was obtained, since aligned_alloc pairs with free and
// operator new with operator delete.
void DatasetRows::freeBlock(const Block& block) {
  if (!block.values) return;
  if (block.large)
    std::free(block.values);
  else
    ::operator delete(block.values);
}

DatasetRows::DatasetRows(std::initializer_list<std::vector<CellValue>> rows) {
  for (const std::vector<CellValue>& row : rows) appendRow(row);
}

DatasetRows::DatasetRows(const DatasetRows& other) {
  reserve(other.size());
  for (ConstRow row : other) appendRow(row);
}

DatasetRows& DatasetRows::operator=(const DatasetRows& other) {
  if (this != &other) {
    // Keeps this table's own blocks, so the copy fills memory already held.
    clear();
    reserve(other.size());
    for (ConstRow row : other) appendRow(row);
  }
  return *this;
}

DatasetRows::DatasetRows(DatasetRows&& other) noexcept
    : blocks_(std::move(other.blocks_)), filled_(other.filled_), rows_(std::move(other.rows_)) {
  other.blocks_.clear();
  // Must drop to zero with the block list, or a later clear() of the source would index blocks it
  // no longer has.
  other.filled_ = 0;
  other.rows_.clear();
}

DatasetRows& DatasetRows::operator=(DatasetRows&& other) noexcept {
  if (this != &other) {
    release();
    blocks_ = std::move(other.blocks_);
    filled_ = other.filled_;
    rows_ = std::move(other.rows_);
    other.blocks_.clear();
    other.filled_ = 0;
    other.rows_.clear();
  }
  return *this;
}

DatasetRows::~DatasetRows() { release(); }

void DatasetRows::release() {
  // Values are destroyed first, while their memory still exists; freeBlock only returns the
  // memory.
  clear();
  for (Block& b : blocks_) freeBlock(b);
  blocks_.clear();
}

size_t DatasetRows::valueCount() const {
  size_t n = 0;
  for (const Place& p : rows_) n += p.size;
  return n;
}

void DatasetRows::clear() {
  for (size_t b = 0; b < filled_; ++b) {
    Block& block = blocks_[b];
    std::destroy_n(block.values, block.size);
    block.size = 0;
  }
  filled_ = 0;
  rows_.clear();
}

DatasetRows::Place DatasetRows::take(size_t slots, size_t size) {
  // A row never spans two blocks: with 2045 of 2048 slots used, a row of 5 starts the next block
  // and the last 3 stay unused until a clear.
  if (filled_ == 0 || blocks_[filled_ - 1].capacity - blocks_[filled_ - 1].size < slots) {
    if (filled_ == blocks_.size()) blocks_.emplace_back();
    Block& next = blocks_[filled_];
    if (next.capacity < slots) {
      // A block kept from an earlier fill that is too small for this row gives way to a new one.
      freeBlock(next);
      // Emptied before allocating, so that if the allocation throws, the freed pointer is not
      // freed again later.
      next = {};
      const Allocated a = allocateBlock(slots, filled_);
      next = {a.values, 0, a.capacity, a.large};
    }
    ++filled_;
  }
  Block& block = blocks_[filled_ - 1];
  const size_t offset = block.size;
  std::uninitialized_value_construct_n(block.values + offset, slots);
  block.size += slots;
  return {static_cast<uint32_t>(filled_ - 1), static_cast<uint32_t>(offset), static_cast<uint32_t>(size),
          static_cast<uint32_t>(slots - size)};
}

void DatasetRows::relocate(Place& p, size_t slots) {
  Block& block = blocks_[p.block];
  const size_t end = size_t{p.offset} + p.size + p.room;
  // Only the row at the very end can grow in place. One at offset 10 with 3 values and no room,
  // asked for 4 slots, constructs slot 13 and the block's size becomes 14.
  if (p.block + 1 == filled_ && end == block.size && p.offset + slots <= block.capacity) {
    std::uninitialized_value_construct_n(block.values + end, p.offset + slots - end);
    block.size = p.offset + slots;
  } else {
    const Place moved = take(slots, p.size);
    // Looked up after take(), which may have reallocated the block list.
    CellValue* from = blocks_[p.block].values + p.offset;
    std::move(from, from + p.size, blocks_[moved.block].values + moved.offset);
    p.block = moved.block;
    p.offset = moved.offset;
  }
  p.room = static_cast<uint32_t>(slots - p.size);
}

DatasetRows::Row DatasetRows::addRow(size_t size, size_t room) {
  const Place p = take(size + room, size);
  rows_.push_back(p);
  return {blocks_[p.block].values + p.offset, size};
}

void DatasetRows::push_back(std::vector<CellValue> row) {
  Row added = addRow(row.size());
  std::move(row.begin(), row.end(), added.begin());
}

void DatasetRows::appendRow(ConstRow row, size_t room) {
  Row added = addRow(row.size(), room);
  std::copy(row.begin(), row.end(), added.begin());
}

void DatasetRows::appendToRow(size_t r, CellValue value) {
  Place& p = rows_[r];
  if (p.room == 0) relocate(p, size_t{p.size} + 1);
  blocks_[p.block].values[p.offset + p.size] = std::move(value);
  ++p.size;
  --p.room;
}

void DatasetRows::resizeRow(size_t r, size_t size) {
  Place& p = rows_[r];
  if (size > size_t{p.size} + p.room) relocate(p, size);
  CellValue* values = blocks_[p.block].values + p.offset;
  // Dropped values are reset because their slots become room, and growing the row again must show
  // empty values.
  for (size_t i = size; i < p.size; ++i) values[i] = CellValue();
  p.room = static_cast<uint32_t>(size_t{p.size} + p.room - size);
  p.size = static_cast<uint32_t>(size);
}

void DatasetRows::reorder(const std::vector<uint32_t>& order) {
  std::vector<Place> placed;
  placed.reserve(order.size());
  // Only places are copied, so a row number given twice would make two rows share the same slots.
  for (uint32_t r : order) placed.push_back(rows_[r]);
  rows_ = std::move(placed);
}

}  // namespace vg
