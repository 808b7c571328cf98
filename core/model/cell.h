// The record kept for one cell in its sheet's cell map. A sheet may hold millions of them, so the record is
// laid out for the common case, a plain value: the value, the style and the lock flag sit inline, while the
// formula, its computed value and the spill mark live in one side record that exists only for formula and
// spilled cells, and the rarely used texts (comment, link, image) in a second one below it. Setting a member
// back to none frees the side records it no longer needs. Copying a Cell copies everything. Not thread-safe.
//
// A cell that an array fills and that has nothing else but a style or the lock flag keeps no side record:
// it refers to the array's values (a SpillBlock, shared by every cell of the spill) and its place in them.
// The block never changes, so such a record reads like any other. Changing its spill members, or copying
// it, gives the record (or the copy) a side record of its own, so that only the spill's cells keep the
// block: removing them frees it. Two exceptions: sharedCopy() makes a copy on the same block, for a copy
// of the sheet's cells themselves (a snapshot), and a record moved out of its sheet keeps the block until
// leaveBlock() is called on it, which is what a record going to an undo record must do.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/model/cell_value.h"
#include "core/support/cell_key.h"

namespace vg {

// The values of one array, as the cells it fills share them, and the source's key. Element i of the block
// is the i-th element of the grid in row order after the source's own (the first element, when the first
// row has one). A grid of rows alike and at least kKeptWidth wide is kept as the formula gave it; a
// narrower or ragged one is moved into one list, where a row of its own would cost more than its values.
// Kept alive by the records that refer to it (and by SpillBlockRef); never changed once made. The count is
// atomic: a record may be dropped on any thread.
class SpillBlock {
 public:
  static constexpr std::size_t kKeptWidth = 8;

  SpillBlock(PackedKey source, ArrayValue grid);
  PackedKey source() const { return source_; }
  std::size_t size() const { return size_; }
  const CellValue& at(std::size_t i) const {
    if (grid_.empty()) return flat_[i];
    const std::size_t n = i + 1;
    return grid_[n / width_][n % width_];
  }
  // Each element's row and column offset from the source, in the order of at().
  template <class F>
  void forEachOffset(F&& f) const {
    const std::size_t rows = lengths_.empty() ? rows_ : lengths_.size();
    for (std::size_t r = 0; r < rows; ++r) {
      const std::size_t n = lengths_.empty() ? width_ : lengths_[r];
      for (std::size_t c = (r == 0 ? 1 : 0); c < n; ++c) f(r, c);
    }
  }

  void retain() const { refs_.fetch_add(1, std::memory_order_relaxed); }
  void release() const {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

 private:
  mutable std::atomic<uint64_t> refs_{0};
  PackedKey source_;
  ArrayValue grid_;              // the grid as given, when kept
  std::vector<CellValue> flat_;  // otherwise its elements after the source's
  std::size_t size_ = 0;
  std::size_t rows_ = 0;               // rows alike: their count and length
  std::size_t width_ = 0;
  std::vector<std::size_t> lengths_;  // rows of differing lengths: each one's
};

// A computed value as a record holds it: none, or a value in the record or in its spill's block. Read it
// at once: it refers into the record, so any change of the record ends it.
class ComputedValue {
 public:
  ComputedValue() = default;
  explicit ComputedValue(const CellValue* value) : value_(value) {}
  explicit ComputedValue(const std::optional<CellValue>& value) : value_(value ? &*value : nullptr) {}
  bool has_value() const { return value_ != nullptr; }
  explicit operator bool() const { return value_ != nullptr; }
  const CellValue& operator*() const { return *value_; }
  const CellValue* operator->() const { return value_; }
  CellValue value_or(CellValue other) const { return value_ ? *value_ : std::move(other); }
  std::optional<CellValue> copy() const { return value_ ? std::optional<CellValue>(*value_) : std::nullopt; }

  friend bool operator==(ComputedValue a, ComputedValue b) {
    return a.value_ && b.value_ ? *a.value_ == *b.value_ : a.value_ == b.value_;
  }
  friend bool operator==(ComputedValue a, const std::optional<CellValue>& b) {
    return a == ComputedValue(b);
  }
  friend bool operator==(ComputedValue a, std::nullopt_t) { return !a.value_; }

 private:
  const CellValue* value_ = nullptr;
};

// Holds a block while its cells are being written (a block no record took is freed with it).
class SpillBlockRef {
 public:
  explicit SpillBlockRef(SpillBlock* block) : block_(block) { block_->retain(); }
  SpillBlockRef(const SpillBlockRef&) = delete;
  SpillBlockRef& operator=(const SpillBlockRef&) = delete;
  ~SpillBlockRef() { block_->release(); }
  const SpillBlock& operator*() const { return *block_; }
  const SpillBlock* get() const { return block_; }

 private:
  SpillBlock* block_;
};

class Cell {
 public:
  // The stored value; none (Empty) for a formula cell and for a cell filled by another cell's array.
  CellValue value;

  Cell() = default;
  explicit Cell(CellValue v) : value(std::move(v)) {}
  Cell(const Cell& other);
  Cell& operator=(const Cell& other);
  Cell(Cell&& other) noexcept
      : value(std::move(other.value)), link_(other.link_), style_(other.style_), unlocked_(other.unlocked_) {
    place_[0] = other.place_[0];
    place_[1] = other.place_[1];
    place_[2] = other.place_[2];
    other.link_ = 0;
  }
  Cell& operator=(Cell&& other) noexcept;
  ~Cell() { dropLink(); }

  // A copy that keeps to this record's block, if it has one (see the top of the file).
  Cell sharedCopy() const;
  // Gives a record on a block a side record of its own, so that it no longer keeps the block alive.
  void leaveBlock() {
    if (block()) ownSide();
  }

  // Formula text without the leading "=". Its presence makes the cell a formula cell.
  const std::optional<std::string>& formula() const {
    const Side* s = side();
    return s ? s->formula : kNoText;
  }
  bool hasFormula() const {
    const Side* s = side();
    return s && s->formula.has_value();
  }
  void setFormula(std::optional<std::string> text);

  // Last result of the formula, or the element of an array result that falls on a spilled cell.
  ComputedValue computedValue() const {
    if (const SpillBlock* b = block()) return ComputedValue(&b->at(place()));
    const Side* s = side();
    return s ? ComputedValue(s->computedValue) : ComputedValue();
  }
  void setComputedValue(std::optional<CellValue> v);

  // The formula cell whose array result fills this cell.
  std::optional<PackedKey> spilledFrom() const {
    if (const SpillBlock* b = block()) return b->source();
    const Side* s = side();
    return s ? s->spilledFrom : std::nullopt;
  }
  void setSpilledFrom(std::optional<PackedKey> key);

  // Makes the cell the element `index` of `block`: its spill mark is the block's source and its computed
  // value the element. Other members are kept, a formula included.
  void setSpilled(const SpillBlockRef& block, std::size_t index);
  // Removes the spill mark together with the computed value.
  void clearSpill();

  // Index into the workbook's style table; absent means unstyled.
  std::optional<int32_t> styleIndex() const {
    return style_ < 0 ? std::nullopt : std::optional<int32_t>(style_);
  }
  void setStyleIndex(std::optional<int32_t> index) { style_ = index && *index >= 0 ? *index : -1; }

  const std::optional<std::string>& comment() const;
  void setComment(std::optional<std::string> text);
  const std::optional<std::string>& hyperlink() const;
  void setHyperlink(std::optional<std::string> text);
  const std::optional<std::string>& imageUrl() const;
  void setImageUrl(std::optional<std::string> text);

  // Only false is ever stored: an absent flag means locked.
  std::optional<bool> locked() const { return unlocked_ ? std::optional<bool>(false) : std::nullopt; }
  void setLocked(std::optional<bool> flag) { unlocked_ = flag && !*flag; }

  // The displayed result: the computed value of a formula or spilled cell, else the stored value.
  const CellValue& shownValue() const {
    const ComputedValue cv = computedValue();
    return cv ? *cv : value;
  }

  // Bytes the record holds, its texts included (an estimate for memory budgets).
  std::size_t byteSize() const;

  // True when the record carries nothing at all (no value, formula, style or other member).
  bool isBlank() const { return value.isEmpty() && !link_ && style_ < 0 && !unlocked_; }

  friend bool operator==(const Cell& a, const Cell& b);

 private:
  struct Rare {
    std::optional<std::string> comment;
    std::optional<std::string> hyperlink;
    std::optional<std::string> imageUrl;
    bool empty() const { return !comment && !hyperlink && !imageUrl; }
  };
  struct Side {
    std::optional<std::string> formula;
    std::optional<CellValue> computedValue;
    std::optional<PackedKey> spilledFrom;
    std::unique_ptr<Rare> rare;
    bool empty() const { return !formula && !computedValue && !spilledFrom && !rare; }
  };

  static inline const std::optional<std::string> kNoText{};
  // The largest place a record can hold; cells of larger blocks get side records.
  static constexpr std::size_t kMaxPlace = (std::size_t{1} << 24) - 1;

  const Side* side() const { return link_ & kBlockTag ? nullptr : reinterpret_cast<const Side*>(link_); }
  const SpillBlock* block() const {
    return link_ & kBlockTag ? reinterpret_cast<const SpillBlock*>(link_ & ~kBlockTag) : nullptr;
  }
  std::size_t place() const {
    return std::size_t(place_[0]) | std::size_t(place_[1]) << 8 | std::size_t(place_[2]) << 16;
  }
  // The side record, made when missing (from the block, for a spilled cell without one).
  Side& ownSide();
  Rare& rare();
  void trim();
  void dropLink();

  // A Side* or, with the low bit set, a SpillBlock*; zero for neither.
  static constexpr uintptr_t kBlockTag = 1;
  uintptr_t link_ = 0;
  int32_t style_ = -1;
  bool unlocked_ = false;  // in the padding after style_: the record keeps its size
  uint8_t place_[3] = {0, 0, 0};  // the cell's element in its block, low byte first
};

}  // namespace vg
