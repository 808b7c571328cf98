// The record kept for one cell in its sheet's cell map. A sheet may hold millions of them, so the record is
// laid out for the common case, a plain value: the value, the style and the lock flag sit inline, while the
// formula, its computed value and the spill mark live in one side record that exists only for formula and
// spilled cells, and the rarely used texts (comment, link, image) in a second one below it. Setting a member
// back to none frees the side records it no longer needs. Copying a Cell copies everything. Not thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/model/cell_value.h"
#include "core/support/cell_key.h"

namespace vg {

class Cell {
 public:
  // The stored value; none (Empty) for a formula cell and for a cell filled by another cell's array.
  CellValue value;

  Cell() = default;
  explicit Cell(CellValue v) : value(std::move(v)) {}
  Cell(const Cell& other);
  Cell& operator=(const Cell& other);
  Cell(Cell&&) noexcept = default;
  Cell& operator=(Cell&&) noexcept = default;
  ~Cell() = default;

  // Formula text without the leading "=". Its presence makes the cell a formula cell.
  const std::optional<std::string>& formula() const { return side_ ? side_->formula : kNoText; }
  bool hasFormula() const { return side_ && side_->formula.has_value(); }
  void setFormula(std::optional<std::string> text);

  // Last result of the formula, or the element of an array result that falls on a spilled cell.
  const std::optional<CellValue>& computedValue() const { return side_ ? side_->computedValue : kNoValue; }
  void setComputedValue(std::optional<CellValue> v);

  // The formula cell whose array result fills this cell.
  std::optional<PackedKey> spilledFrom() const { return side_ ? side_->spilledFrom : std::nullopt; }
  void setSpilledFrom(std::optional<PackedKey> key);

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
    const auto& cv = computedValue();
    return cv ? *cv : value;
  }

  // Bytes the record holds, its texts included (an estimate for memory budgets).
  std::size_t byteSize() const;

  // True when the record carries nothing at all (no value, formula, style or other member).
  bool isBlank() const { return value.isEmpty() && !side_ && style_ < 0 && !unlocked_; }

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
  static inline const std::optional<CellValue> kNoValue{};
  Side& side();
  Rare& rare();
  void trim();

  std::unique_ptr<Side> side_;
  int32_t style_ = -1;
  bool unlocked_ = false;  // in the padding after style_: the record keeps its size
};

}  // namespace vg
