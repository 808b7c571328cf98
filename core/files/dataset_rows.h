// The rows of an import dataset, held flat: the values in a few large blocks and, for each row in order,
// where its values lie. Rows may differ in length. Dropping or reordering rows only rewrites the row list,
// and a row can be given room for values appended later, so the steps of a pipeline allocate per block
// of values, never per row. A cleared table keeps its blocks for the next fill. A large table's blocks
// are asked for as huge pages where the system offers them: touching fresh memory page by page is what
// filling a million-row table mostly costs.
//
// Not thread-safe; a value type.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <span>
#include <utility>
#include <vector>

#include "core/model/cell_value.h"

namespace vg {

class DatasetRows {
  struct Place {
    uint32_t block;
    uint32_t offset;  // first value in the block
    uint32_t size;    // values in the row
    uint32_t room;    // slots after them kept for appends
  };
  struct Block {
    CellValue* values = nullptr;
    size_t size = 0;  // values constructed
    size_t capacity = 0;
    bool large = false;
  };

 public:
  using Row = std::span<CellValue>;
  using ConstRow = std::span<const CellValue>;

  template <bool Const>
  class Iter {
    using Owner = std::conditional_t<Const, const DatasetRows, DatasetRows>;

   public:
    using value_type = std::conditional_t<Const, ConstRow, Row>;
    using reference = value_type;
    using difference_type = std::ptrdiff_t;
    using iterator_category = std::forward_iterator_tag;
    Iter() = default;
    Iter(Owner* rows, size_t at) : rows_(rows), at_(at) {}
    value_type operator*() const { return (*rows_)[at_]; }
    Iter& operator++() {
      ++at_;
      return *this;
    }
    Iter operator++(int) {
      Iter t = *this;
      ++at_;
      return t;
    }
    friend bool operator==(const Iter& a, const Iter& b) { return a.at_ == b.at_; }

   private:
    Owner* rows_ = nullptr;
    size_t at_ = 0;
  };
  using iterator = Iter<false>;
  using const_iterator = Iter<true>;

  DatasetRows() = default;
  DatasetRows(std::initializer_list<std::vector<CellValue>> rows);
  // A copy holds the rows alone, laid out afresh.
  DatasetRows(const DatasetRows& other);
  DatasetRows& operator=(const DatasetRows& other);
  DatasetRows(DatasetRows&& other) noexcept;
  DatasetRows& operator=(DatasetRows&& other) noexcept;
  ~DatasetRows();

  size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  // Values in the rows (not counting those of dropped rows still held).
  size_t valueCount() const;

  ConstRow operator[](size_t r) const {
    const Place& p = rows_[r];
    return {blocks_[p.block].values + p.offset, p.size};
  }
  Row operator[](size_t r) {
    const Place& p = rows_[r];
    return {blocks_[p.block].values + p.offset, p.size};
  }
  iterator begin() { return {this, 0}; }
  iterator end() { return {this, rows_.size()}; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, rows_.size()}; }

  // Drops every row and value; the blocks stay for the next fill.
  void clear();
  void reserve(size_t rows) { rows_.reserve(rows); }

  // A new last row of `size` empty values with `room` more slots kept for appends.
  Row addRow(size_t size, size_t room = 0);
  void push_back(std::vector<CellValue> row);
  // A copy of `row` as the new last row, with `room` more slots kept for appends.
  void appendRow(ConstRow row, size_t room = 0);

  // Appends a value to row `r`: into its room when it has some, else the row moves.
  void appendToRow(size_t r, CellValue value);
  // Sets row `r` to its first `size` slots: shorter, or longer with empty values.
  void resizeRow(size_t r, size_t size);

  // Keeps, in order, the rows for which keep(row) is true.
  template <class Keep>
  void keepRows(Keep keep) {
    size_t kept = 0;
    for (size_t r = 0; r < rows_.size(); ++r)
      if (keep(std::as_const(*this)[r])) rows_[kept++] = rows_[r];
    rows_.resize(kept);
  }
  // Keeps the first `count` rows.
  void truncate(size_t count) {
    if (count < rows_.size()) rows_.resize(count);
  }
  // Drops the first `count` rows.
  void dropFront(size_t count) {
    rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(count));
  }
  // Puts the rows in the order of `order`, a list of row numbers each naming a current row once.
  void reorder(const std::vector<uint32_t>& order);

  // Calls visit(value) for every value of the rows, for steps that change values one by one.
  template <class Visit>
  void forEachValue(Visit visit) {
    for (const Place& p : rows_) {
      CellValue* values = blocks_[p.block].values + p.offset;
      for (size_t i = 0; i < p.size; ++i) visit(values[i]);
    }
  }

  friend bool operator==(const DatasetRows& a, const DatasetRows& b) {
    if (a.size() != b.size()) return false;
    for (size_t r = 0; r < a.size(); ++r)
      if (!std::equal(a[r].begin(), a[r].end(), b[r].begin(), b[r].end())) return false;
    return true;
  }
  friend bool operator==(const DatasetRows& a, const std::vector<std::vector<CellValue>>& b) {
    if (a.size() != b.size()) return false;
    for (size_t r = 0; r < a.size(); ++r)
      if (!std::equal(a[r].begin(), a[r].end(), b[r].begin(), b[r].end())) return false;
    return true;
  }

 private:
  // `slots` empty values at the end of the last block in use, or of the next block when they do not
  // fit; the first `size` of them are the row's.
  Place take(size_t slots, size_t size);
  // Gives the row `slots` slots: grown in place when it ends the last block in use and that has the
  // capacity, else moved to new slots.
  void relocate(Place& p, size_t slots);
  void release();
  static void freeBlock(const Block& block);

  std::vector<Block> blocks_;
  size_t filled_ = 0;  // blocks in use; those after them are kept empty for reuse
  std::vector<Place> rows_;
};

}  // namespace vg
