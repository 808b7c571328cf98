/*
 * Reads a sheet's conditional-format rules once into prepared rules and range statistics, then
 * answers single cells from them. The constructor drops unusable records, lets rules with equal
 * ranges share one reading, and splits the rest into conditions sorted by priority and decorations
 * in list order. Both ways of asking, directly or through a window, end in answer, which takes the
 * first condition that holds and one decoration of each kind. Rules and readings live on the heap,
 * so the raw pointers between them survive vector growth and moves; a window borrows those
 * pointers and must not outlive its paint.
 */
#include "core/charts/conditional_paint.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "core/charts/svg_writer.h"
#include "core/model/addressing.h"
#include "core/support/js_number.h"

namespace vg {
namespace {

// Sheets whose prepared rules are kept; past it the cache starts afresh (deleted sheets leave entries).
constexpr std::size_t kMaxCachedSheets = 256;

// Call it only for decoration types: anything that is neither a colour scale nor a data bar falls
// through to "iconSet".
const char* decorationMember(CfType type) {
  switch (type) {
    case CfType::kColorScale:
      return "colorScale";
    case CfType::kDataBar:
      return "dataBar";
    default:
      return "iconSet";
  }
}

// Types listed here get a reading with numbers. A decoration type left out would keep a null
// reading, which answer dereferences; a top, bottom or average rule left out would never hold.
bool needsNumbers(CfType t) {
  return isDecorationType(t) || t == CfType::kTop10 || t == CfType::kBottom10 || t == CfType::kTop10Percent ||
         t == CfType::kBottom10Percent || t == CfType::kAboveAverage || t == CfType::kBelowAverage;
}

bool needsCounts(CfType t) { return t == CfType::kDuplicateValues || t == CfType::kUniqueValues; }

// A text reading as a count key: readings that are the text of a finite number count under that number, so
// numbers need no text made for them; every other reading counts under its text.
struct TextKey {
  bool isNumber = false;
  double number = 0;
  std::string text;
};

// The number 5 and the text "5" get the same key, so they count as duplicates of each other.
// Numbers that are not finite go by their text, which keeps NaN out of the sorted keys.
TextKey textKeyOf(const CellValue& value) {
  TextKey key;
  if (const double* n = value.ifNumber()) {
    if (std::isfinite(*n)) {
      key.isNumber = true;
      key.number = *n == 0 ? 0 : *n;  // -0 reads "0"
      return key;
    }
  }
  key.text = cellText(value);
  if (value.isText() && !key.text.empty()) {
    const double d = js::numberFromText(key.text);
    // The round trip rejects texts that merely parse to a number: "5.0" parses to 5 but prints as
    // "5", so it stays a text key of its own.
    if (std::isfinite(d) && js::numberToString(d) == key.text) {
      key.isNumber = true;
      key.number = d == 0 ? 0 : d;
      key.text.clear();
    }
  }
  return key;
}

}  // namespace

// Statistics of one range in two independent halves, numbers and counts, each filled on first
// request. The flags are set before reading, so a range without any number is not read again
// either.
struct ConditionalPaint::RangeReading {
  CellRange range;  // normalised
  bool numbersRead = false;
  std::vector<double> numbers;  // row by row
  // All three stay 0 when the range holds no number.
  double min = 0, max = 0, sum = 0;
  bool counted = false;
  // Parallel to numberCounts: the same position in both describes one key.
  std::vector<double> numberKeys;     // ascending, each once
  std::vector<int64_t> numberCounts;  // how often each of numberKeys occurs
  std::unordered_map<std::string, int64_t> textCounts;

  // Both ends are inclusive, so A1:B3 gives 3 * 2 = 6. Widening before the arithmetic matters, as
  // 100,000 rows by 100,000 columns no longer fit 32 bits.
  int64_t area() const {
    return (int64_t(range.end.row) - range.start.row + 1) * (int64_t(range.end.col) - range.start.col + 1);
  }

  template <class F>
  void visit(const Sheet& sheet, CellColumnIndex& index, F&& f) const {
    index.visit(sheet.cells, static_cast<uint32_t>(range.start.row), static_cast<uint32_t>(range.start.col),
                static_cast<uint32_t>(range.end.row), static_cast<uint32_t>(range.end.col),
                [&](uint32_t, uint32_t, const Cell& cell) {
                  f(cell.shownValue());
                  return true;
                });
  }

  void readNumbers(const Sheet& sheet, CellColumnIndex& index) {
    if (numbersRead) return;
    numbersRead = true;
    visit(sheet, index, [&](const CellValue& v) {
      if (auto n = cellNumber(v)) numbers.push_back(*n);
    });
    // Without this return the iterators below would point at the end and could not be
    // dereferenced.
    if (numbers.empty()) return;
    const auto [lo, hi] = std::minmax_element(numbers.begin(), numbers.end());
    min = *lo;
    max = *hi;
    // Floating-point addition depends on order, so another visiting order could change the last
    // digits of the mean and with them a comparison against it.
    for (double d : numbers) sum += d;
  }

  void readCounts(const Sheet& sheet, CellColumnIndex& index) {
    if (counted) return;
    counted = true;
    // Stored cells met, including those that read as empty text; only positions without any record
    // are added as blanks at the end.
    int64_t records = 0;
    // Counting needs no order, so the cells are visited column by column.
    index.visitSlots(sheet.cells, static_cast<uint32_t>(range.start.row),
                     static_cast<uint32_t>(range.start.col), static_cast<uint32_t>(range.end.row),
                     static_cast<uint32_t>(range.end.col), [&](uint32_t slot) {
                       const auto* entry = sheet.cells.slotEntry(slot);
                       if (!entry) return;
                       ++records;
                       TextKey key = textKeyOf(entry->value.shownValue());
                       if (key.isNumber) {
                         numberKeys.push_back(key.number);
                       } else {
                         ++textCounts[std::move(key.text)];
                       }
                     });
    std::sort(numberKeys.begin(), numberKeys.end());
    // Runs of equal keys become one key and its count.
    std::size_t kept = 0;
    // Compacts in place: the sorted keys 1, 1, 7 become keys 1, 7 with counts 2, 1. The write
    // position never passes the read position, so no unread key is overwritten.
    for (std::size_t i = 0; i < numberKeys.size();) {
      std::size_t j = i + 1;
      while (j < numberKeys.size() && numberKeys[j] == numberKeys[i]) ++j;
      numberKeys[kept++] = numberKeys[i];
      numberCounts.push_back(static_cast<int64_t>(j - i));
      i = j;
    }
    numberKeys.resize(kept);
    // Every position without a record reads as the empty text.
    if (const int64_t blanks = area() - records; blanks > 0) textCounts[std::string()] += blanks;
  }

  // Needs readCounts to have run. A value that does not occur gives 0, which fails both the
  // duplicate rule (more than 1) and the unique rule (exactly 1).
  int64_t countOf(const CellValue& value) const {
    const TextKey key = textKeyOf(value);
    if (key.isNumber) {
      const auto at = std::lower_bound(numberKeys.begin(), numberKeys.end(), key.number);
      return at != numberKeys.end() && *at == key.number
                 ? numberCounts[static_cast<std::size_t>(at - numberKeys.begin())]
                 : 0;
    }
    auto it = textCounts.find(key.text);
    return it == textCounts.end() ? 0 : it->second;
  }
};

struct ConditionalPaint::Rule {
  CellRange range;  // normalised
  double priority = 0;
  ConditionOperands op;
  std::optional<ConditionalStyle> style;  // none when the rule has no style
  Json decoration;                        // colorScale, dataBar or iconSet
  ScaleColors scale;                      // colorScale
  std::optional<std::string> barColor;    // dataBar: none when it cannot be drawn
  // Points into readings_; set for types that need numbers or counts, null for the others.
  const RangeReading* reading = nullptr;
  // top10, bottom10 and their percent forms: the kept number at the edge; averages: the mean.
  bool canHold = false;
  double edge = 0;
  // One result for the whole range, not one per cell.
  bool customHolds = false;

  bool covers(int32_t row, int32_t col) const {
    return row >= range.start.row && row <= range.end.row && col >= range.start.col && col <= range.end.col;
  }

  // Top and bottom include the edge, so ties all hold: with 5, 5, 3 and one kept number, the edge
  // is 5 and both fives qualify. The averages are strict, so a value equal to the mean is neither
  // above nor below. A cell without a number fails all of these.
  bool holds(const CellValue& value) const {
    switch (op.type) {
      case CfType::kDuplicateValues:
        return reading->countOf(value) > 1;
      case CfType::kUniqueValues:
        return reading->countOf(value) == 1;
      case CfType::kTop10:
      case CfType::kTop10Percent: {
        const auto n = cellNumber(value);
        return n && canHold && *n >= edge;
      }
      case CfType::kBottom10:
      case CfType::kBottom10Percent: {
        const auto n = cellNumber(value);
        return n && canHold && *n <= edge;
      }
      case CfType::kAboveAverage: {
        const auto n = cellNumber(value);
        return n && canHold && *n > edge;
      }
      case CfType::kBelowAverage: {
        const auto n = cellNumber(value);
        return n && canHold && *n < edge;
      }
      case CfType::kCustom:
        return customHolds;
      default:
        return valueConditionHolds(op, value);
    }
  }
};

ConditionalPaint::ConditionalPaint(const Sheet& sheet, CellColumnIndex& index,
                                   const CustomFormulaEvaluator& evaluate) {
  if (!sheet.conditionalFormats) return;
  // Shares a reading only between identical ranges; overlapping ones are read separately. The
  // returned reference stays good while readings_ grows because each reading is its own
  // allocation.
  const auto readingFor = [&](const CellRange& range) -> RangeReading& {
    for (auto& r : readings_) {
      if (r->range == range) return *r;
    }
    readings_.push_back(std::make_unique<RangeReading>());
    readings_.back()->range = range;
    return *readings_.back();
  };

  for (const Json& record : *sheet.conditionalFormats) {
    if (!ruleIsEnabled(record)) continue;
    const auto stored = storedRuleRange(record);
    // The area and the index visits rely on ordered bounds, so a range still reversed here is
    // dropped.
    if (!stored || stored->start.row > stored->end.row || stored->start.col > stored->end.col) continue;
    auto rule = std::make_unique<Rule>();
    rule->range = *stored;
    rule->op = readConditionOperands(record);
    rule->priority = rulePriority(record);
    const CfType type = rule->op.type;
    if (type == CfType::kUnknown) continue;
    if (isDecorationType(type)) {
      const Json* member = ruleMember(record, decorationMember(type));
      // A decoration without its settings is dropped entirely, so it cannot block a later one of
      // the same kind.
      if (!isTruthy(member)) continue;
      rule->decoration = *member;
      if (type == CfType::kColorScale) rule->scale = readScaleColors(*member);
      // Unlike missing settings, a colour that cannot be drawn keeps the rule: it paints no bar
      // but still takes the place of later data bars.
      if (type == CfType::kDataBar) {
        const Json* color = ruleMember(*member, "color");
        if (color && color->is_string() && isDrawableColor(color->get_ref<const std::string&>()))
          rule->barColor = color->get<std::string>();
      }
    } else if (const Json* style = ruleMember(record, "style"); isTruthy(style)) {
      rule->style = conditionalStyleFromJson(style);
    }

    if (needsNumbers(type)) {
      RangeReading& reading = readingFor(rule->range);
      reading.readNumbers(sheet, index);
      rule->reading = &reading;
      std::vector<double> numbers;
      const auto count = static_cast<int64_t>(reading.numbers.size());
      std::optional<int64_t> kept;
      if (type == CfType::kTop10 || type == CfType::kBottom10) kept = topBottomCount(rule->op, count);
      if (type == CfType::kTop10Percent || type == CfType::kBottom10Percent)
        kept = topBottomPercentCount(rule->op, count);
      if (kept) {
        // Works on a copy because nth_element reorders its input and other rules may share the
        // reading.
        numbers = reading.numbers;
        // The kept count must lie between 1 and the number of numbers. For 4, 9, 1, 7 with two
        // kept, the descending partition puts 7 at index 1, so 7 and 9 hold; ascending, the edge
        // is 4.
        const auto nth = numbers.begin() + (*kept - 1);
        if (type == CfType::kTop10 || type == CfType::kTop10Percent) {
          std::nth_element(numbers.begin(), nth, numbers.end(), std::greater<>());
        } else {
          std::nth_element(numbers.begin(), nth, numbers.end());
        }
        rule->canHold = true;
        rule->edge = *nth;
      }
      // The count check avoids dividing by zero. For 2, 4, 9 the mean is 15 / 3 = 5, so only 9 is
      // above it.
      if ((type == CfType::kAboveAverage || type == CfType::kBelowAverage) && count > 0) {
        rule->canHold = true;
        rule->edge = reading.sum / static_cast<double>(count);
      }
    }
    if (needsCounts(type)) {
      RangeReading& reading = readingFor(rule->range);
      reading.readCounts(sheet, index);
      rule->reading = &reading;
    }
    if (type == CfType::kCustom) {
      // Set even when the formula is empty, so such a sheet is also rebuilt whenever the sheets
      // generation moves.
      hasCustom_ = true;
      rule->customHolds =
          !rule->op.formula.empty() && evaluate && customResultHolds(evaluate(rule->op.formula));
    }
    rules_.push_back(std::move(rule));
  }

  for (const auto& rule : rules_)
    (isDecorationType(rule->op.type) ? decorations_ : conditions_).push_back(rule.get());
  // Stability lets list order decide between equal priorities: priorities 2, 1, 1 come out as
  // second, third, first rule.
  std::stable_sort(conditions_.begin(), conditions_.end(),
                   [&](const Rule* a, const Rule* b) { return a->priority < b->priority; });
}

// Defined here because destroying the unique_ptr members needs the complete Rule and RangeReading
// types, which the header only declares.
ConditionalPaint::~ConditionalPaint() = default;
ConditionalPaint::ConditionalPaint(ConditionalPaint&&) noexcept = default;
ConditionalPaint& ConditionalPaint::operator=(ConditionalPaint&&) noexcept = default;

ConditionalCellPaint ConditionalPaint::answer(std::span<const Rule* const> conditions,
                                              std::span<const Rule* const> decorations, int32_t row,
                                              int32_t col, const CellValue& value) {
  ConditionalCellPaint out;
  for (const Rule* rule : conditions) {
    if (!rule->covers(row, col) || !rule->holds(value)) continue;
    // The search ends at the first rule that holds even if it has no style, so a rule without one
    // suppresses those after it.
    if (rule->style) out.style = *rule->style;
    break;
  }
  bool scaleDone = false, barDone = false, iconDone = false;
  std::optional<double> n;
  bool numberRead = false;
  for (const Rule* rule : decorations) {
    if (scaleDone && barDone && iconDone) break;
    if (!rule->covers(row, col)) continue;
    bool* done = rule->op.type == CfType::kColorScale ? &scaleDone
                 : rule->op.type == CfType::kDataBar  ? &barDone
                                                      : &iconDone;
    // The first covering rule claims its kind before anything is drawn, so later rules of that
    // kind are ignored even if this one paints nothing.
    if (*done) continue;
    *done = true;
    // The cell's number is the same for all rules, so it is read once, and only if some decoration
    // covers the cell.
    if (!numberRead) {
      n = cellNumber(value);
      numberRead = true;
    }
    if (!n) continue;
    const RangeReading& r = *rule->reading;
    switch (rule->op.type) {
      case CfType::kColorScale:
        out.scaleColor = scaleColorAt(rule->scale, *n, r.min, r.max);
        break;
      case CfType::kDataBar:
        if (rule->barColor) out.bar = DataBarPaint{dataBarPercent(*n, r.min, r.max), *rule->barColor};
        break;
      default:
        out.icon = iconAt(rule->decoration, *n, r.min, r.max);
        break;
    }
  }
  return out;
}

ConditionalCellPaint ConditionalPaint::at(int32_t row, int32_t col, const CellValue& value) const {
  return answer(conditions_, decorations_, row, col, value);
}

// Filtering keeps the order of both lists, so answers inside the rectangle match those of the full
// lists. Outside it, rules may be missing.
ConditionalPaint::Window ConditionalPaint::window(int32_t row0, int32_t col0, int32_t row1,
                                                  int32_t col1) const {
  Window w;
  const auto meets = [&](const Rule* r) {
    return r->range.start.row <= row1 && r->range.end.row >= row0 && r->range.start.col <= col1 &&
           r->range.end.col >= col0;
  };
  for (const Rule* r : conditions_) {
    if (meets(r)) w.conditions_.push_back(r);
  }
  for (const Rule* r : decorations_) {
    if (meets(r)) w.decorations_.push_back(r);
  }
  return w;
}

// True says only that some rule's range includes the position, not that anything is painted there.
bool ConditionalPaint::Window::covers(int32_t row, int32_t col) const {
  for (const Rule* r : conditions_) {
    if (r->covers(row, col)) return true;
  }
  for (const Rule* r : decorations_) {
    if (r->covers(row, col)) return true;
  }
  return false;
}

ConditionalCellPaint ConditionalPaint::Window::at(int32_t row, int32_t col, const CellValue& value) const {
  return answer(conditions_, decorations_, row, col, value);
}

const ConditionalPaint& ConditionalPaintCache::prepare(const Sheet& sheet, SheetGeneration generation,
                                                       uint64_t sheetsGeneration,
                                                       const CustomFormulaEvaluator& evaluate) {
  // Clearing also destroys paints handed out earlier. A sheet already cached never triggers it.
  if (sheets_.size() > kMaxCachedSheets && !sheets_.contains(sheet.id)) sheets_.clear();
  Entry& e = sheets_[sheet.id];
  const bool fresh = e.paint && e.generation.identity == generation.identity &&
                     e.generation.content == generation.content &&
                     (!e.paint->hasCustomRule() || e.sheetsGeneration == sheetsGeneration);
  if (!fresh) {
    e.paint.reset();
    e.paint.emplace(sheet, e.index, evaluate);
    // Recorded only after the build: if that throws, paint is left empty and the next call builds
    // again.
    e.generation = generation;
    e.sheetsGeneration = sheetsGeneration;
  }
  return *e.paint;
}

}  // namespace vg
