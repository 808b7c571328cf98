/*
 * Keeps one link word per cell in step with what it stands for: nothing, a side record the cell
 * owns, or a counted reference to a shared spill block. A change to a block cell's own members
 * goes through ownSide(), which copies the element out and gives up the reference. The setters
 * then call trim(), so a cell left with no such member has a zero link again.
 */
#include "core/model/cell.h"

#include <algorithm>

namespace vg {

SpillBlock::SpillBlock(PackedKey source, ArrayValue grid) : source_(source) {
  std::size_t count = 0;
  for (const auto& row : grid) count += row.size();
  const std::size_t first = grid.empty() ? 0 : grid[0].size();
  const bool alike = std::all_of(grid.begin(), grid.end(), [&](const auto& row) { return row.size() == first; });
  if (alike) {
    rows_ = grid.size();
    width_ = first;
  } else {
    lengths_.reserve(grid.size());
    for (const auto& row : grid) lengths_.push_back(row.size());
  }
  // The source keeps its own element, so size_ leaves it out: rows of 3, 2 and 4 give a count of 9
  // and a size of 8.
  const bool ownFirst = first > 0;
  size_ = count - (ownFirst ? 1 : 0);
  // at() finds element i of a kept grid by dividing i + 1 by the width, which needs rows alike:
  // with width 10, element 9 is row 1, column 0.
  if (alike && first >= kKeptWidth) {
    grid_ = std::move(grid);
    return;
  }
  flat_.reserve(size_);
  for (std::size_t r = 0; r < grid.size(); ++r) {
    for (std::size_t c = (r == 0 && ownFirst) ? 1 : 0; c < grid[r].size(); ++c) flat_.push_back(std::move(grid[r][c]));
    std::vector<CellValue>().swap(grid[r]);  // each row goes as soon as it is moved
  }
}

Cell::Cell(const Cell& other) : value(other.value), style_(other.style_), unlocked_(other.unlocked_) {
  if (const SpillBlock* b = other.block()) {
    auto copy = std::make_unique<Side>();
    copy->computedValue = b->at(other.place());
    copy->spilledFrom = b->source();
    link_ = reinterpret_cast<uintptr_t>(copy.release());
  } else if (const Side* s = other.side()) {
    auto copy = std::make_unique<Side>();
    copy->formula = s->formula;
    copy->computedValue = s->computedValue;
    copy->spilledFrom = s->spilledFrom;
    if (s->rare) copy->rare = std::make_unique<Rare>(*s->rare);
    link_ = reinterpret_cast<uintptr_t>(copy.release());
  }
}

Cell Cell::sharedCopy() const {
  const SpillBlock* b = block();
  if (!b) return *this;
  Cell copy(value);
  // The copy releases the block when it is dropped, so it needs a count of its own.
  b->retain();
  copy.link_ = link_;
  copy.style_ = style_;
  copy.unlocked_ = unlocked_;
  copy.place_[0] = place_[0];
  copy.place_[1] = place_[1];
  copy.place_[2] = place_[2];
  return copy;
}

Cell& Cell::operator=(const Cell& other) {
  if (this != &other) {
    // If copying throws, this cell is still as it was.
    Cell copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Cell& Cell::operator=(Cell&& other) noexcept {
  if (this != &other) {
    dropLink();
    value = std::move(other.value);
    link_ = other.link_;
    style_ = other.style_;
    unlocked_ = other.unlocked_;
    place_[0] = other.place_[0];
    place_[1] = other.place_[1];
    place_[2] = other.place_[2];
    other.link_ = 0;
  }
  return *this;
}

void Cell::dropLink() {
  if (const SpillBlock* b = block()) {
    b->release();
  } else {
    delete reinterpret_cast<Side*>(link_);
  }
  link_ = 0;
}

Cell::Side& Cell::ownSide() {
  if (const SpillBlock* b = block()) {
    auto s = std::make_unique<Side>();
    // Both reads come before release(), which may delete the block.
    s->computedValue = b->at(place());
    s->spilledFrom = b->source();
    b->release();
    link_ = reinterpret_cast<uintptr_t>(s.release());
  } else if (!link_) {
    link_ = reinterpret_cast<uintptr_t>(new Side());
  }
  return *reinterpret_cast<Side*>(link_);
}

Cell::Rare& Cell::rare() {
  Side& s = ownSide();
  if (!s.rare) s.rare = std::make_unique<Rare>();
  return *s.rare;
}

std::size_t Cell::byteSize() const {
  auto textOf = [](const std::optional<std::string>& t) { return t ? t->capacity() : 0; };
  auto valueText = [](const CellValue& v) { return v.isText() ? v.text().capacity() : 0; };
  std::size_t bytes = sizeof(Cell) + valueText(value);
  if (const SpillBlock* b = block()) {
    // The cell's share of its block.
    return bytes + sizeof(CellValue) + valueText(b->at(place()));
  }
  const Side* s = side();
  if (!s) return bytes;
  bytes += sizeof(Side) + textOf(s->formula);
  if (s->computedValue) bytes += valueText(*s->computedValue);
  if (const Rare* r = s->rare.get())
    bytes += sizeof(Rare) + textOf(r->comment) + textOf(r->hyperlink) + textOf(r->imageUrl);
  return bytes;
}

void Cell::trim() {
  if (!link_ || block()) return;
  Side* s = reinterpret_cast<Side*>(link_);
  // The record of texts goes first, since Side::empty() tests the pointer and not what it holds.
  if (s->rare && s->rare->empty()) s->rare.reset();
  if (s->empty()) dropLink();
}

void Cell::setFormula(std::optional<std::string> text) {
  // A block cell has no side record and so no formula; clearing its formula leaves it on the
  // block.
  if (!text && !side()) return;
  ownSide().formula = std::move(text);
  trim();
}

void Cell::setComputedValue(std::optional<CellValue> v) {
  if (!v && !link_) return;
  ownSide().computedValue = std::move(v);
  trim();
}

void Cell::setSpilledFrom(std::optional<PackedKey> key) {
  if (!key && !link_) return;
  // Setting the mark the cell already has keeps it on the block; clearing the mark copies the
  // element out and keeps it as the computed value.
  if (const SpillBlock* b = block(); b && key == b->source()) return;
  ownSide().spilledFrom = key;
  trim();
}

void Cell::setSpilled(const SpillBlockRef& ref, std::size_t index) {
  const SpillBlock& b = *ref;
  const Side* s = side();
  // A block reference takes the place of the side record, so a cell with a formula or texts must
  // hold its own copy of the element.
  if ((s && (s->formula || s->rare)) || index > kMaxPlace) {
    Side& own = ownSide();
    own.spilledFrom = b.source();
    own.computedValue = b.at(index);
    return;
  }
  b.retain();
  dropLink();
  link_ = reinterpret_cast<uintptr_t>(ref.get()) | kBlockTag;
  // Low byte first, as place() reads it: index 70000 is stored as 112, 17, 1.
  place_[0] = uint8_t(index);
  place_[1] = uint8_t(index >> 8);
  place_[2] = uint8_t(index >> 16);
}

void Cell::clearSpill() {
  if (block()) {
    dropLink();
    return;
  }
  if (!side()) return;
  Side& s = ownSide();
  s.spilledFrom.reset();
  s.computedValue.reset();
  trim();
}

// Clearing a text returns early when there is no record of texts, so none is made just to be freed
// by trim().
#define VG_RARE_TEXT(getter, setter, member)                          \
  const std::optional<std::string>& Cell::getter() const {            \
    const Side* s = side();                                           \
    return s && s->rare ? s->rare->member : kNoText;                  \
  }                                                                   \
  void Cell::setter(std::optional<std::string> text) {                \
    if (!text && !(side() && side()->rare)) return;                   \
    rare().member = std::move(text);                                  \
    trim();                                                           \
  }

VG_RARE_TEXT(comment, setComment, comment)
VG_RARE_TEXT(hyperlink, setHyperlink, hyperlink)
VG_RARE_TEXT(imageUrl, setImageUrl, imageUrl)
#undef VG_RARE_TEXT

bool operator==(const Cell& a, const Cell& b) {
  // The accessors hide where a value lives: a block cell equals one whose side record holds the
  // same value and source, whatever its place.
  return a.value == b.value && a.style_ == b.style_ && a.unlocked_ == b.unlocked_ &&
         a.formula() == b.formula() && a.computedValue() == b.computedValue() &&
         a.spilledFrom() == b.spilledFrom() && a.comment() == b.comment() && a.hyperlink() == b.hyperlink() &&
         a.imageUrl() == b.imageUrl();
}

}  // namespace vg
