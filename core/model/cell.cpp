#include "core/model/cell.h"

namespace vg {

Cell::Cell(const Cell& other) : value(other.value), style_(other.style_), unlocked_(other.unlocked_) {
  if (other.side_) {
    side_ = std::make_unique<Side>();
    side_->formula = other.side_->formula;
    side_->computedValue = other.side_->computedValue;
    side_->spilledFrom = other.side_->spilledFrom;
    if (other.side_->rare) side_->rare = std::make_unique<Rare>(*other.side_->rare);
  }
}

Cell& Cell::operator=(const Cell& other) {
  if (this != &other) {
    Cell copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Cell::Side& Cell::side() {
  if (!side_) side_ = std::make_unique<Side>();
  return *side_;
}

Cell::Rare& Cell::rare() {
  Side& s = side();
  if (!s.rare) s.rare = std::make_unique<Rare>();
  return *s.rare;
}

std::size_t Cell::byteSize() const {
  auto textOf = [](const std::optional<std::string>& t) { return t ? t->capacity() : 0; };
  auto valueText = [](const CellValue& v) { return v.isText() ? v.text().capacity() : 0; };
  std::size_t bytes = sizeof(Cell) + valueText(value);
  if (!side_) return bytes;
  bytes += sizeof(Side) + textOf(side_->formula);
  if (side_->computedValue) bytes += valueText(*side_->computedValue);
  if (const Rare* r = side_->rare.get())
    bytes += sizeof(Rare) + textOf(r->comment) + textOf(r->hyperlink) + textOf(r->imageUrl);
  return bytes;
}

void Cell::trim() {
  if (!side_) return;
  if (side_->rare && side_->rare->empty()) side_->rare.reset();
  if (side_->empty()) side_.reset();
}

void Cell::setFormula(std::optional<std::string> text) {
  if (!text && !side_) return;
  side().formula = std::move(text);
  trim();
}

void Cell::setComputedValue(std::optional<CellValue> v) {
  if (!v && !side_) return;
  side().computedValue = std::move(v);
  trim();
}

void Cell::setSpilledFrom(std::optional<PackedKey> key) {
  if (!key && !side_) return;
  side().spilledFrom = key;
  trim();
}

#define VG_RARE_TEXT(getter, setter, member)                     \
  const std::optional<std::string>& Cell::getter() const {       \
    return side_ && side_->rare ? side_->rare->member : kNoText; \
  }                                                              \
  void Cell::setter(std::optional<std::string> text) {           \
    if (!text && !(side_ && side_->rare)) return;                \
    rare().member = std::move(text);                             \
    trim();                                                      \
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
