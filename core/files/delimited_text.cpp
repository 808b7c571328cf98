#include "core/files/delimited_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/model/number_format.h"
#include "core/support/js_number.h"

namespace vg {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
// Pieces handed to the writer of a CSV export.
constexpr size_t kWriteChunk = 1 << 16;

// Where the unquoted fields end: the positions of the delimiter, CR and LF, found 64 bytes at a time
// and kept as a bit mask of the current block. Asked for positions in increasing order (the scan never
// goes back), so each block is looked at once.
class FieldStops {
 public:
  FieldStops(std::string_view text, char delimiter) : text_(text), delimiter_(delimiter) {}

  // The first stop at or after `pos`, or the text's size when there is none.
  size_t next(size_t pos) {
    const size_t n = text_.size();
    if (pos >= n) return n;
    const size_t base = pos & ~size_t{63};
    if (base != base_) load(base);
    uint64_t bits = mask_ & (~uint64_t{0} << (pos - base));
    while (bits == 0) {
      if (base_ + 64 >= n) return n;
      load(base_ + 64);
      bits = mask_;
    }
    return base_ + static_cast<size_t>(std::countr_zero(bits));
  }

 private:
  void load(size_t base) {
    base_ = base;
    const size_t left = text_.size() - base;
    if (left >= 64) {
      mask_ = blockMask(text_.data() + base);
      return;
    }
    // The last, short block: padded with bytes that are no stop (the delimiter is never NUL).
    std::array<char, 64> tail{};
    std::memcpy(tail.data(), text_.data() + base, left);
    mask_ = blockMask(tail.data());
  }

  uint64_t blockMask(const char* p) const {
#if defined(__SSE2__)
    const __m128i delimiter = _mm_set1_epi8(delimiter_), cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(bytes, delimiter),
                                        _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
      mask |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(hits))) << (16 * k);
    }
    return mask;
#else
    uint64_t mask = 0;
    for (int k = 0; k < 64; ++k)
      if (p[k] == delimiter_ || p[k] == '\r' || p[k] == '\n') mask |= uint64_t{1} << k;
    return mask;
#endif
  }

  std::string_view text_;
  char delimiter_;
  size_t base_ = ~size_t{0};
  uint64_t mask_ = 0;
};

// Runs the grammar over `text`, calling sink.field(text, empty, col, lastOfRow) for every field (the
// dropped blank last row excepted) and stopping when it answers false. With Build false the field text
// is not assembled (only whether it is empty is known), so nothing is allocated. A field's text is a
// view of `text` unless it had doubled quotes or text after its closing quote; then it is put together
// in a scratch buffer that is reused.
template <bool Build, class Sink>
void scanDelimited(std::string_view text, char delimiter, Sink& sink) {
  if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
  const size_t n = text.size();
  if (n == 0) return;
  FieldStops stops(text, delimiter);
  std::string scratch;
  size_t pos = 0;
  int64_t col = 0;
  for (;;) {
    std::string_view field;
    bool empty;
    if (pos < n && text[pos] == '"') {
      // Quoted: up to the next lone quote, then whatever follows up to the next stop.
      size_t p = pos + 1, segment = p;
      bool escaped = false;
      size_t closeAt = n;
      for (;;) {
        const void* found = std::memchr(text.data() + p, '"', n - p);
        if (!found) {
          p = n;
          break;
        }
        const size_t q = static_cast<size_t>(static_cast<const char*>(found) - text.data());
        if (q + 1 < n && text[q + 1] == '"') {
          if constexpr (Build) scratch.append(text.data() + segment, q + 1 - segment);
          escaped = true;
          p = segment = q + 2;
          continue;
        }
        closeAt = q;
        p = q + 1;
        break;
      }
      const size_t stop = stops.next(p);
      const bool trailing = stop > p;
      if (!escaped && !trailing) {
        field = text.substr(pos + 1, closeAt - pos - 1);
        empty = field.empty();
      } else {
        if constexpr (Build) {
          scratch.append(text.data() + segment, closeAt - segment);
          scratch.append(text.data() + p, stop - p);
          field = scratch;
        }
        empty = false;  // a doubled quote or trailing text always leaves something
      }
      pos = stop;
    } else {
      const size_t stop = stops.next(pos);
      field = text.substr(pos, stop - pos);
      empty = field.empty();
      pos = stop;
    }
    if (pos < n && text[pos] == delimiter) {
      ++pos;
      if (!sink.field(field, empty, col, false)) return;
      if constexpr (Build) scratch.clear();
      ++col;
      continue;
    }
    if (pos < n) pos += (text[pos] == '\r' && pos + 1 < n && text[pos + 1] == '\n') ? 2 : 1;
    const bool lastRow = pos >= n;
    if (!(lastRow && col == 0 && empty)) {
      if (!sink.field(field, empty, col, true)) return;
    }
    if constexpr (Build) scratch.clear();
    col = 0;
    if (lastRow) return;
  }
}

constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// A printable ASCII character other than a space: nothing a trim would remove.
bool isAsciiGraphic(char c) { return c > ' ' && c < '\x7F'; }

// A field typed as a user's entry (parseInputValue), with the two forms most fields take read directly:
// a word, which can only be a boolean or the text itself, and a plain decimal number short enough that
// its value is the exact quotient of two doubles (at most 15 significant digits), which is the
// correctly rounded value the general reader gives.
CellValue typedField(std::string_view f) {
  if (f.empty() || !isAsciiGraphic(f.back())) return parseInputValue(f);
  const char first = f.front();
  if (isAsciiLetter(first)) {
    if (f.size() == 4 || f.size() == 5) return parseInputValue(f);  // "true", "false"
    return std::string(f);
  }
  if (first != '-' && (first < '0' || first > '9')) return parseInputValue(f);
  size_t i = first == '-' ? 1 : 0;
  uint64_t mantissa = 0;
  int significant = 0, fraction = 0, digits = 0;
  bool point = false;
  for (; i < f.size(); ++i) {
    const char c = f[i];
    if (c == '.' && !point && digits > 0) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return parseInputValue(f);
    ++digits;
    if (point) ++fraction;
    if (mantissa != 0 || c != '0') ++significant;
    mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
    if (significant > 15) return parseInputValue(f);
  }
  // "-", "1." and "-.5" are not plain numbers.
  if (digits == 0 || (point && fraction == 0) || fraction > 22) return parseInputValue(f);
  double value = static_cast<double>(mantissa);
  if (fraction > 0) value /= kExactPowersOfTen[fraction];
  return first == '-' ? -value : value;
}

struct CountSink {
  DelimitedFieldCount count;
  int64_t rowWidth = 0;
  bool field(std::string_view, bool, int64_t col, bool lastOfRow) {
    if (++count.fields > count.limit) {
      count.overBudget = true;
      return false;
    }
    rowWidth = col + 1;
    if (lastOfRow) {
      ++count.rows;
      if (rowWidth > count.cols) count.cols = rowWidth;
    }
    return true;
  }
};

bool isDateStyled(const Cell& cell, const std::vector<CellStyle>* styles, std::string_view& code) {
  if (!styles) return false;
  const auto index = cell.styleIndex();
  if (!index || *index >= static_cast<int32_t>(styles->size())) return false;
  const auto& format = (*styles)[static_cast<size_t>(*index)].numberFormat;
  if (!format || !isDateFormat(*format)) return false;
  code = *format;
  return true;
}

// Appends a cell's field text; answers nothing else.
void appendFieldText(std::string& out, const Cell* cell, const std::vector<CellStyle>* styles) {
  if (!cell) return;
  const CellValue& value = cell->shownValue();
  if (const double* n = value.ifNumber()) {
    std::string_view code;
    if (isDateStyled(*cell, styles, code)) {
      out += formatValue(value, code);
    } else {
      js::appendNumber(out, *n);
    }
  } else if (const bool* b = value.ifBool()) {
    out += *b ? "TRUE" : "FALSE";
  } else if (const std::string* s = value.ifText()) {
    out += *s;
  }
}

void appendQuotedIfNeeded(std::string& out, size_t fieldStart) {
  const std::string_view field(out.data() + fieldStart, out.size() - fieldStart);
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) return;
  std::string quoted;
  quoted.reserve(field.size() + 2);
  quoted += '"';
  for (char c : field) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  out.resize(fieldStart);
  out += quoted;
}

}  // namespace

DelimitedFieldCount countDelimitedFields(std::string_view text, char delimiter, double limit) {
  CountSink sink;
  sink.count.limit = limit;
  scanDelimited<false>(text, delimiter ? delimiter : ',', sink);
  return sink.count;
}

std::vector<std::vector<std::string>> splitDelimitedRows(std::string_view text, char delimiter,
                                                         double limit) {
  struct Sink {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    double produced = 0, limit;
    bool field(std::string_view f, bool, int64_t, bool lastOfRow) {
      if (++produced > limit) throw ImportCellBudgetError(limit, ImportStage::kMaterialize);
      row.emplace_back(f);
      if (lastOfRow) rows.push_back(std::move(row)), row.clear();
      return true;
    }
  } sink{{}, {}, 0, limit};
  scanDelimited<true>(text, delimiter ? delimiter : ',', sink);
  return std::move(sink.rows);
}

ParsedCells parseCSVCells(std::string_view text, char delimiter, double limit) {
  if (!delimiter) delimiter = ',';
  const DelimitedFieldCount count = countDelimitedFields(text, delimiter, limit);
  if (count.overBudget) throw ImportCellBudgetError(limit, ImportStage::kPreflight);
  struct Sink {
    ParsedCells out;
    uint32_t row = 0;
    bool field(std::string_view f, bool empty, int64_t col, bool lastOfRow) {
      if (!empty)
        out.cells.appendUnindexed(packKey(row, static_cast<uint32_t>(col)), Cell(typedField(f)));
      if (lastOfRow) ++row;
      return true;
    }
  } sink;
  sink.out.cells.reserve(static_cast<size_t>(count.fields));
  scanDelimited<true>(text, delimiter, sink);
  sink.out.cells.indexAppended();
  sink.out.rows = count.rows;
  sink.out.cols = count.cols;
  return std::move(sink.out);
}

DelimitedTable parseDelimitedTable(std::string_view text, char delimiter, double limit, DatasetRows storage) {
  if (!delimiter) delimiter = ',';
  const DelimitedFieldCount count = countDelimitedFields(text, delimiter, limit);
  if (count.overBudget) throw ImportCellBudgetError(limit, ImportStage::kPreflight);
  struct Sink {
    DelimitedTable out;
    size_t width = 0;  // the room a new row takes
    bool field(std::string_view f, bool empty, int64_t col, bool) {
      if (col == 0) out.rows.addRow(0, width);
      if (!empty) {
        // The row's size is its fields up to this one; the empty ones between are empty values.
        const size_t r = out.rows.size() - 1, c = static_cast<size_t>(col);
        out.rows.resizeRow(r, c + 1);
        out.rows[r][c] = typedField(f);
        out.extentRows = static_cast<int64_t>(out.rows.size());
        out.extentCols = std::max(out.extentCols, static_cast<int64_t>(c) + 1);
      }
      return true;
    }
  } sink;
  sink.out.rows = std::move(storage);
  sink.out.rows.clear();
  // Most files are rectangular: every row then takes the widest row's room once, which is also the room
  // a reader padding the rows to the extent needs. A ragged file whose padded size would pass the budget
  // grows each row as it comes instead (in place, as the row being read ends the pool).
  if (!gridExceedsBudget(static_cast<double>(count.rows), static_cast<double>(count.cols), limit))
    sink.width = static_cast<size_t>(count.cols);
  sink.out.rows.reserve(static_cast<size_t>(count.rows));
  scanDelimited<true>(text, delimiter, sink);
  sink.out.rows.truncate(static_cast<size_t>(sink.out.extentRows));
  return std::move(sink.out);
}

char chooseDelimiter(std::string_view name, std::string_view text, DelimitedSource source) {
  if (source == DelimitedSource::kUrl) name = name.substr(0, name.find_first_of("?#"));
  const size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    std::string_view ext = name.substr(dot + 1);
    if (ext.size() == 3 && (ext[0] | 0x20) == 't' && (ext[1] | 0x20) == 's' && (ext[2] | 0x20) == 'v')
      return '\t';
  }
  std::string_view line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.find(',') != std::string_view::npos) return ',';
  for (char candidate : {'\t', ';', '|'})
    if (line.find(candidate) != std::string_view::npos) return candidate;
  return ',';
}

std::string csvFieldText(const Cell* cell, const std::vector<CellStyle>* styles) {
  std::string out;
  appendFieldText(out, cell, styles);
  return out;
}

bool writeCSV(const OrderedCellMap<Cell>& cells, int32_t lastRow, int32_t lastCol,
              const std::vector<CellStyle>* styles, const std::function<bool(std::string_view)>& write) {
  const auto inside = [&](PackedKey key) {
    return static_cast<int64_t>(keyRow(key)) <= lastRow && static_cast<int64_t>(keyCol(key)) <= lastCol;
  };
  // The cells are walked in row-major order rather than looked up position by position: in the map's own
  // order when that already is row-major (a sheet read from a file), else from a sorted list of them.
  bool rowMajor = true;
  PackedKey previous = 0;
  bool any = false;
  for (const auto& e : cells) {
    if (!inside(e.key)) continue;
    if (any && e.key <= previous) {
      rowMajor = false;
      break;
    }
    previous = e.key;
    any = true;
  }
  std::vector<std::pair<PackedKey, const Cell*>> sorted;
  if (!rowMajor) {
    sorted.reserve(cells.size());
    for (const auto& e : cells)
      if (inside(e.key)) sorted.emplace_back(e.key, &e.value);
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  auto mapAt = cells.begin();
  size_t sortedAt = 0;
  // The next cell in row-major order, or null past the last.
  const auto next = [&]() -> std::pair<PackedKey, const Cell*> {
    if (!rowMajor)
      return sortedAt < sorted.size() ? sorted[sortedAt++] : std::pair<PackedKey, const Cell*>{0, nullptr};
    while (mapAt != cells.end() && !inside(mapAt->key)) ++mapAt;
    if (mapAt == cells.end()) return {0, nullptr};
    const auto& e = *mapAt++;
    return {e.key, &e.value};
  };

  std::string buffer;
  buffer.reserve(kWriteChunk + 1024);
  std::pair<PackedKey, const Cell*> pending = next();
  for (int32_t r = 0; r <= lastRow; ++r) {
    if (r > 0) buffer += '\n';
    for (int32_t c = 0; c <= lastCol; ++c) {
      if (c > 0) buffer += ',';
      if (!pending.second || pending.first != packKey(static_cast<uint32_t>(r), static_cast<uint32_t>(c)))
        continue;
      const size_t start = buffer.size();
      appendFieldText(buffer, pending.second, styles);
      appendQuotedIfNeeded(buffer, start);
      pending = next();
    }
    if (buffer.size() >= kWriteChunk) {
      if (!write(buffer)) return false;
      buffer.clear();
    }
  }
  return buffer.empty() || write(buffer);
}

std::string cellsToCSV(const OrderedCellMap<Cell>& cells, int32_t lastRow, int32_t lastCol,
                       const std::vector<CellStyle>* styles) {
  std::string out;
  writeCSV(cells, lastRow, lastCol, styles, [&out](std::string_view piece) {
    out += piece;
    return true;
  });
  return out;
}

}  // namespace vg
