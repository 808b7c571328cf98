#include "core/model/cell.h"

#include <algorithm>

namespace vg {

SpillBlock::SpillBlock(PackedKey source, ArrayValue grid) : source_(source), grid_(std::move(grid)) {
  std::size_t count = 0;
  for (const auto& row : grid_) count += row.size();
  size_ = count > 0 ? count - 1 : 0;
  const std::size_t first = grid_.empty() ? 0 : grid_[0].size();
  const bool even = std::all_of(grid_.begin(), grid_.end(), [&](const auto& row) { return row.size() == first; });
  if (even && first > 0) {
    width_ = first;
    return;
  }
  ends_.reserve(grid_.size());
  std::size_t end = 0;
  for (const auto& row : grid_) ends_.push_back(end += row.size());
}

const CellValue& SpillBlock::ragged(std::size_t n) const {
  const std::size_t row = std::size_t(std::upper_bound(ends_.begin(), ends_.end(), n) - ends_.begin());
  return grid_[row][n - (row > 0 ? ends_[row - 1] : 0)];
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
  if (s->rare && s->rare->empty()) s->rare.reset();
  if (s->empty()) dropLink();
}

void Cell::setFormula(std::optional<std::string> text) {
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
  if (const SpillBlock* b = block(); b && key == b->source()) return;
  ownSide().spilledFrom = key;
  trim();
}

void Cell::setSpilled(const SpillBlockRef& ref, std::size_t index) {
  const SpillBlock& b = *ref;
  const Side* s = side();
  if ((s && (s->formula || s->rare)) || index > kMaxPlace) {
    Side& own = ownSide();
    own.spilledFrom = b.source();
    own.computedValue = b.at(index);
    return;
  }
  b.retain();
  dropLink();
  link_ = reinterpret_cast<uintptr_t>(ref.get()) | kBlockTag;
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
  return a.value == b.value && a.style_ == b.style_ && a.unlocked_ == b.unlocked_ &&
         a.formula() == b.formula() && a.computedValue() == b.computedValue() &&
         a.spilledFrom() == b.spilledFrom() && a.comment() == b.comment() && a.hyperlink() == b.hyperlink() &&
         a.imageUrl() == b.imageUrl();
}

}  // namespace vg
