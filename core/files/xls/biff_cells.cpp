/*
 * Reads the records of one BIFF worksheet and hands its cells, sizes, merges and frozen panes to a
 * sink. Most records are passed on as they come. A formula cell is held back instead, because its
 * shared or array formula and its text result stand in the records after it, and it is sent when a
 * record of another kind arrives. Column widths wait until the end, when the sheet's standard
 * width is known. Positions and counts that do not fit the format are reported as corruption,
 * while a formula that cannot be decoded costs only its text and leaves a note.
 */
#include "core/files/xls/biff_cells.h"

#include <optional>
#include <unordered_map>

#include "core/files/xls/biff_strings.h"
#include "core/model/addressing.h"

namespace vg::biff {
namespace {

// Both limits are indexes counted from 0, so the sheet has 65,536 rows and 256 columns.
constexpr int32_t kLastRow = 65'535;
constexpr int32_t kLastColumn = 255;
// Embedded sub-streams (charts) inside a sheet may nest this deep.
constexpr int kMaxNestedStreams = 8;
constexpr uint16_t kFrozen = 0x0008;
constexpr uint32_t kCustomHeight = 0x40;
constexpr uint16_t kUserWidth = 0x02;
// First byte of a five-byte formula that holds only the position of the cell where the real
// formula is kept.
constexpr uint8_t kSharedToken = 0x01;

// The column takes the low 8 bits and the row the bits above, which is unique for columns up to
// 255. Row 2, column 3 gives 2 * 256 + 3 = 515.
uint32_t cellKey(int32_t row, int32_t col) {
  return (static_cast<uint32_t>(row) << 8) | static_cast<uint32_t>(col);
}

std::string cellName(int32_t row, int32_t col) { return columnToLetters(col) + std::to_string(row + 1); }

class WorksheetReader {
 public:
  WorksheetReader(ForeignWorkbookSink& sink, const std::vector<std::string>& strings, std::size_t styleCount,
                  const FormulaContext& context, ReadBudget& budget)
      : sink_(sink), strings_(strings), styleCount_(styleCount), context_(context), budget_(budget) {}

  // Expects the sheet's own BOF to have been read already: one seen here counts as an embedded
  // stream, whose records are skipped up to its matching EOF. An EOF at depth 0 ends the sheet.
  void read(RecordStream& stream) {
    Record r;
    int nested = 0;
    while (stream.next(r)) {
      if (r.type == kBof) {
        finishFormula();
        if (++nested > kMaxNestedStreams) corrupt(r.type, "sub-streams nested too deeply");
        continue;
      }
      if (r.type == kEof) {
        if (nested == 0) break;
        --nested;
        continue;
      }
      if (nested > 0) continue;
      // Only these three kinds can still add to a waiting formula. Anything else means that it is
      // complete, and sending it first keeps the cells in file order.
      if (pending_ && r.type != kShrFmla && r.type != kArray && r.type != kString) finishFormula();
      record(r);
    }
    // The loop can end with a formula still waiting, which would otherwise be lost.
    finishFormula();
    finishColumns();
  }

 private:
  struct Column {
    uint16_t first, last, width;
    bool userSet;
  };
  // Owned copies, because later cells decode the same tokens again after other records have been
  // read.
  struct Shared {
    std::string tokens, extra;
  };
  // Both ends are inclusive and count from 0.
  struct ArrayRange {
    int32_t firstRow, lastRow, firstCol, lastCol;
  };
  // A formula cell waits for the records after it: its shared or array formula, its text result.
  struct Pending {
    // Already holds the position, the style and the result stored in the file, so the cell can be
    // sent even if its formula is never found.
    ForeignCell cell;
    std::string formula;
    std::string text;
    bool waitsForText = false;
    std::optional<uint32_t> anchor;  // a shared or array formula's first cell, not yet known
  };

  void record(const Record& r) {
    switch (r.type) {
      case kDimensions:
        dimensions(r);
        break;
      case kRow:
        row(r);
        break;
      case kColInfo:
        colInfo(r);
        break;
      case kStandardWidth: {
        Cursor c(r);
        standardWidth_ = c.u16();
        break;
      }
      case kLabelSst: {
        Cursor c(r);
        ForeignCell cell = header(c);
        const uint32_t index = c.u32();
        // Checked before the lookup, as the index comes straight from the file.
        if (index >= strings_.size()) corrupt(r.type, "shared string index past the table");
        cell.type = ForeignCellType::kText;
        cell.text = strings_[index];
        sink_.cell(cell);
        break;
      }
      case kLabel:
      case kRString: {
        Cursor c(r);
        ForeignCell cell = header(c);
        text_.clear();
        c.unicodeString(text_);
        cell.type = ForeignCellType::kText;
        cell.text = text_;
        sink_.cell(cell);
        break;
      }
      case kNumber: {
        Cursor c(r);
        ForeignCell cell = header(c);
        cell.type = ForeignCellType::kNumber;
        cell.number = c.f64();
        sink_.cell(cell);
        break;
      }
      case kRk: {
        Cursor c(r);
        ForeignCell cell = header(c);
        cell.type = ForeignCellType::kNumber;
        cell.number = rkValue(c.u32());
        sink_.cell(cell);
        break;
      }
      case kMulRk:
        multiple(r, true);
        break;
      case kBoolErr: {
        Cursor c(r);
        ForeignCell cell = header(c);
        const uint8_t value = c.u8();
        // The second byte tells what the first one means: 1 followed by 0 is TRUE, while a nonzero
        // second byte makes the first an error code.
        if (c.u8()) {
          const std::string_view text = errorCodeText(value);
          if (text.empty()) corrupt(r.type, "unknown error code");
          cell.type = ForeignCellType::kError;
          cell.text = text;
        } else {
          cell.type = ForeignCellType::kBoolean;
          cell.boolean = value != 0;
        }
        sink_.cell(cell);
        break;
      }
      case kBlank: {
        Cursor c(r);
        // An empty cell is sent for the sake of its style.
        sink_.cell(header(c));
        break;
      }
      case kMulBlank:
        multiple(r, false);
        break;
      case kFormula:
        formula(r);
        break;
      case kShrFmla:
        sharedFormula(r);
        break;
      case kArray:
        arrayFormula(r);
        break;
      case kString:
        formulaText(r);
        break;
      case kMergedCells:
        merges(r);
        break;
      case kWindow2: {
        Cursor c(r);
        // Needed by the PANE record, which has to come later: a split that is not frozen is left
        // out.
        frozen_ = c.u16() & kFrozen;
        break;
      }
      case kPane: {
        Cursor c(r);
        // The record gives columns before rows, while the sink takes rows first.
        const uint16_t cols = c.u16(), rows = c.u16();
        if (frozen_ && (rows || cols) && cols <= kLastColumn + 1) sink_.frozen(rows, cols);
        break;
      }
      default:
        break;
    }
  }

  // Reads the row, column and style index that open a cell record and leaves the cursor on the
  // value after them. The row needs no check, since 16 bits cannot exceed the last row.
  ForeignCell header(Cursor& c) const {
    ForeignCell cell;
    cell.row = c.u16();
    cell.col = checkedColumn(c.u16(), c.type());
    cell.style = style(c.u16());
    return cell;
  }
  static int32_t checkedColumn(uint32_t col, uint16_t type) {
    if (col > kLastColumn) corrupt(type, "column past 255");
    return static_cast<int32_t>(col);
  }
  // An index past the style table gives -1, so the cell loses its style but keeps its value.
  int32_t style(uint16_t xf) const { return xf < styleCount_ ? xf : -1; }

  void dimensions(const Record& r) {
    Cursor c(r);
    const uint32_t firstRow = c.u32(), endRow = c.u32();
    const uint16_t firstCol = c.u16(), endCol = c.u16();
    // The ends are exclusive, so 65,536 and 256 are still valid. Rows 0 to 10 in the record mean
    // rows 0 to 9 for the sink, and an empty range is not announced.
    if (endRow > kLastRow + 1u || endCol > kLastColumn + 1u) corrupt(r.type, "range past the sheet");
    if (endRow > firstRow && endCol > firstCol) {
      sink_.declaredRange(
          {static_cast<int32_t>(firstRow), firstCol, static_cast<int32_t>(endRow - 1), endCol - 1});
    }
  }

  void row(const Record& r) {
    Cursor c(r);
    const uint16_t rw = c.u16();
    c.skip(4);
    // The low 15 bits are the height in twentieths of a point, so 300 is 15 pt.
    const uint16_t height = c.u16() & 0x7FFF;
    c.skip(4);
    const uint32_t flags = c.u32();
    // Rows that follow their contents' height have no height of their own.
    if (flags & kCustomHeight) sink_.rowHeight(rw, height / 20.0, false);
  }

  void colInfo(const Record& r) {
    Cursor c(r);
    const uint16_t first = c.u16();
    // Writers end the last range one past the sheet's last column.
    const uint16_t last = std::min<uint16_t>(c.u16(), kLastColumn);
    const uint16_t width = c.u16();
    c.u16();
    const uint16_t flags = c.u16();
    // Also drops a range that starts past the last column, since its end has just been cut to 255.
    if (first > last) return;
    // A width that is already known wins over this one, whereas a STANDARDWIDTH record read later
    // replaces it.
    if (last == kLastColumn) standardWidth_ = standardWidth_.value_or(width);
    if (columns_.size() < kLastColumn + 1u)
      columns_.push_back({first, last, width, (flags & kUserWidth) != 0});
  }

  // Widths the user gave, and widths that differ from the sheet's standard one (the STANDARDWIDTH
  // record, else the entry that runs to the sheet's last column, as writers give the rest of the
  // columns), are sizes of their own.
  void finishColumns() {
    // Widths are in 1/256 of a character. With a standard of 2048, a range at 2560 is sent as 10
    // characters, and one at 2048 only if the user set it. When no standard is known, every stored
    // range is sent.
    for (const Column& c : columns_) {
      if (c.userSet || !standardWidth_ || c.width != *standardWidth_) {
        sink_.columnWidth(c.first, c.last, c.width / 256.0, false);
      }
    }
  }

  // A run of cells in one row: MULRK (an XF and an RK number each) or MULBLANK (an XF each).
  void multiple(const Record& r, bool numbers) {
    Cursor c(r);
    const int32_t row = c.u16();
    const uint16_t first = c.u16();
    const std::size_t width = numbers ? 6 : 2;
    // The number of cells follows from the length: what is left holds the cells and then two bytes
    // for the last column. Three RK cells leave 3 * 6 + 2 = 20 bytes.
    if (c.left() < 2 || (c.left() - 2) % width != 0) corrupt(r.type, "bad length");
    const std::size_t count = (c.left() - 2) / width;
    if (first + count - 1 > static_cast<std::size_t>(kLastColumn)) corrupt(r.type, "column past 255");
    for (std::size_t i = 0; i < count; ++i) {
      ForeignCell cell;
      cell.row = row;
      cell.col = static_cast<int32_t>(first + i);
      cell.style = style(c.u16());
      if (numbers) {
        cell.type = ForeignCellType::kNumber;
        cell.number = rkValue(c.u32());
      }
      sink_.cell(cell);
    }
  }

  void formula(const Record& r) {
    finishFormula();
    Cursor c(r);
    Pending p;
    p.cell = header(c);
    const std::string_view value = c.bytes(8);
    const auto byte = [&](std::size_t i) { return static_cast<uint8_t>(value[i]); };
    // The stored result is a number unless its top two bytes are both FF, a pattern that as a
    // double is not a number. Then the first byte gives the kind and the third the boolean or
    // error value.
    if (byte(6) == 0xFF && byte(7) == 0xFF) {
      switch (byte(0)) {
        case 0:
          p.waitsForText = true;
          p.cell.type = ForeignCellType::kFormulaString;
          break;
        case 1:
          p.cell.type = ForeignCellType::kBoolean;
          p.cell.boolean = byte(2) != 0;
          break;
        case 2:
          p.cell.type = ForeignCellType::kError;
          p.cell.text = errorCodeText(byte(2));
          // An unknown code does not stop the read here, unlike in BOOLERR.
          if (p.cell.text.empty()) p.cell.text = "#N/A";
          break;
        default:
          p.cell.type = ForeignCellType::kFormulaString;
          break;  // an empty text
      }
    } else {
      // The first cursor is already past the result, so a second one skips the 6 bytes of row,
      // column and style and reads the same 8 bytes as a double.
      Cursor number(r);
      number.skip(6);
      p.cell.type = ForeignCellType::kNumber;
      p.cell.number = number.f64();
    }
    c.u16();  // flags
    c.u32();
    const std::size_t length = c.u16();
    const std::string_view tokens = c.bytes(length);
    const std::string_view extra = c.bytes(c.left());
    // Bytes 01 02 00 03 00 point at row 2, column 3, low byte first. If nothing is known for that
    // cell yet, the anchor stays set and the next record is expected to bring the formula.
    if (tokens.size() == 5 && static_cast<uint8_t>(tokens[0]) == kSharedToken) {
      const uint32_t anchor =
          cellKey(static_cast<uint8_t>(tokens[1]) | (static_cast<uint8_t>(tokens[2]) << 8),
                  static_cast<uint8_t>(tokens[3]) | (static_cast<uint8_t>(tokens[4]) << 8));
      if (!fromShared(p, anchor)) p.anchor = anchor;
    } else {
      decode(p, tokens, extra);
    }
    pending_ = std::move(p);
  }

  // A cell of a shared formula or of an array formula already read.
  bool fromShared(Pending& p, uint32_t anchor) {
    if (auto it = shared_.find(anchor); it != shared_.end()) {
      decode(p, it->second.tokens, it->second.extra);
      return true;
    }
    // The cells of an array formula point at its first cell.
    if (auto it = arrays_.find(anchor); it != arrays_.end()) {
      const ArrayRange& a = it->second;
      if (p.cell.row >= a.firstRow && p.cell.row <= a.lastRow && p.cell.col >= a.firstCol &&
          p.cell.col <= a.lastCol) {
        // The cell only shows part of the array's result, so its stored value is dropped and a
        // text record after it is ignored.
        p.cell.type = ForeignCellType::kStub;
        p.waitsForText = false;
        return true;
      }
    }
    return false;
  }

  // Relative references are worked out from the cell's own position, so shared tokens give a
  // different text for each cell. On failure the formula is emptied and the stored result stays.
  // The budget adds up the decoded text, as a short record can serve thousands of cells.
  void decode(Pending& p, std::string_view tokens, std::string_view extra) {
    try {
      p.formula = decodeFormula(tokens, extra, p.cell.row, p.cell.col, context_);
      // A shared formula is written once and decoded for every cell it covers.
      budget_.formulaChars += p.formula.size();
      if (budget_.formulaChars > kMaxFormulaChars) corrupt(kShrFmla, "formulas too large");
    } catch (const FormulaDecodeError& e) {
      p.formula.clear();
      sink_.note("formula in " + cellName(p.cell.row, p.cell.col) + " left out (" + e.what() + ")");
    }
  }

  void sharedFormula(const Record& r) {
    Cursor c(r);
    const uint16_t firstRow = c.u16(), lastRow = c.u16();
    const uint8_t firstCol = c.u8(), lastCol = c.u8();
    (void)lastRow;
    (void)lastCol;
    c.skip(2);
    const std::size_t length = c.u16();
    Shared s{std::string(c.bytes(length)), std::string(c.bytes(c.left()))};
    // Stored under the anchor that the waiting cell named, so that later cells naming the same
    // anchor find it. Without such a cell, the first cell of the range is the key.
    const uint32_t key = pending_ && pending_->anchor ? *pending_->anchor : cellKey(firstRow, firstCol);
    shared_[key] = std::move(s);
    if (pending_ && pending_->anchor && *pending_->anchor == key) {
      pending_->anchor.reset();
      decode(*pending_, shared_[key].tokens, shared_[key].extra);
    }
  }

  void arrayFormula(const Record& r) {
    Cursor c(r);
    ArrayRange a;
    a.firstRow = c.u16();
    a.lastRow = c.u16();
    a.firstCol = c.u8();
    a.lastCol = c.u8();
    if (a.lastRow < a.firstRow || a.lastCol < a.firstCol) corrupt(r.type, "bad range");
    c.skip(6);
    const std::size_t length = c.u16();
    const std::string_view tokens = c.bytes(length);
    const std::string_view extra = c.bytes(c.left());
    // Remembered so that the later cells of the range become stubs. The formula itself goes only
    // to the first cell, and only while that cell is still waiting.
    arrays_[cellKey(a.firstRow, a.firstCol)] = a;
    if (pending_ && pending_->cell.row == a.firstRow && pending_->cell.col == a.firstCol) {
      // Clearing the anchor keeps finishFormula from reporting the formula as missing.
      pending_->anchor.reset();
      decode(*pending_, tokens, extra);
    }
  }

  void formulaText(const Record& r) {
    // A text that no formula waits for is ignored, and so is a second one for the same formula.
    if (!pending_ || !pending_->waitsForText) return;
    Cursor c(r);
    pending_->text.clear();
    c.unicodeString(pending_->text);
    pending_->waitsForText = false;
  }

  // Sends the waiting cell, if there is one. An anchor that is still set means that its formula
  // never came: the cell then goes out with its stored result, no formula and a note.
  void finishFormula() {
    if (!pending_) return;
    Pending& p = *pending_;
    if (p.anchor) {
      sink_.note("formula in " + cellName(p.cell.row, p.cell.col) +
                 " left out (its shared formula is missing)");
    }
    if (p.cell.type == ForeignCellType::kFormulaString) p.cell.text = p.text;
    p.cell.formula = p.formula;
    sink_.cell(p.cell);
    // Comes last, because p refers to the object that this destroys.
    pending_.reset();
  }

  void merges(const Record& r) {
    Cursor c(r);
    const std::size_t count = c.u16();
    // Each range takes 8 bytes, so a count of 3 needs 24. Checking first refuses a false count
    // before any range is sent.
    if (count * 8 > c.left()) corrupt(r.type, "more ranges than the record holds");
    for (std::size_t i = 0; i < count; ++i) {
      ForeignRange m;
      m.firstRow = c.u16();
      m.lastRow = c.u16();
      m.firstCol = c.u16();
      m.lastCol = c.u16();
      if (m.firstCol > kLastColumn || m.lastCol > kLastColumn) corrupt(r.type, "column past 255");
      // Corners given in reverse are put in order, so the sink gets first and last the right way
      // round.
      if (m.lastRow < m.firstRow) std::swap(m.firstRow, m.lastRow);
      if (m.lastCol < m.firstCol) std::swap(m.firstCol, m.lastCol);
      // Counts across all merge records of the sheet, so splitting the ranges over many records
      // does not get past the limit.
      if (++mergeCount_ > kMaxForeignMerges) corrupt(r.type, "too many merged ranges");
      sink_.merge(m);
    }
  }

  // The sink, strings, context and budget are held by reference and must outlive the reader.
  ForeignWorkbookSink& sink_;
  const std::vector<std::string>& strings_;
  std::size_t styleCount_;
  const FormulaContext& context_;
  ReadBudget& budget_;
  std::string text_;
  std::optional<Pending> pending_;
  std::unordered_map<uint32_t, Shared> shared_;
  std::unordered_map<uint32_t, ArrayRange> arrays_;
  bool frozen_ = false;
  std::vector<Column> columns_;
  std::optional<uint16_t> standardWidth_;
  std::size_t mergeCount_ = 0;
};

}  // namespace

// Each call makes a new reader, so shared formulas, column widths and the merge count do not carry
// over to the next sheet. The budget belongs to the caller, and formula text keeps adding to it
// over as many sheets as share it.
void readWorksheet(RecordStream& stream, ForeignWorkbookSink& sink, const std::vector<std::string>& strings,
                   std::size_t styleCount, const FormulaContext& context, ReadBudget& budget) {
  WorksheetReader(sink, strings, styleCount, context, budget).read(stream);
}

}  // namespace vg::biff
