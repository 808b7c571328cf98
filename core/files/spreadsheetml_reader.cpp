/*
 * Reads a workbook held in a single XML document and reports it to a sink as a stream of events.
 * The handler follows the parser's start, text and end calls, keeping flags for the element it is
 * in and a running row and column, because positions may be left out of the file. Styles are
 * collected first and handed over when the first worksheet opens, so that cells can name them by
 * index. Each cell is sent when it closes, while the heights of spanned rows and the frozen panes
 * wait for the end of the sheet. Damage is raised as ForeignFileError.
 */
#include "core/files/spreadsheetml_reader.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "core/files/foreign_values.h"
#include "core/files/style_mapping.h"
#include "core/files/xlsx_reader.h"
#include "core/files/xml_stream.h"
#include "core/formula/reference_syntax.h"
#include "core/support/js_number.h"

namespace vg {
namespace {

constexpr std::string_view kPart = "workbook";
// Longest text of one cell or formula the reader keeps.
constexpr size_t kMaxTextChars = 16u << 20;
// Parent chains of styles are followed this deep.
constexpr int kMaxStyleDepth = 64;
// Applied to column widths only; row heights go to the sink as the file gives them.
constexpr double kPixelsPerPoint = 1.33;

[[noreturn]] void corrupt(std::string_view why) {
  throw ForeignFileError("The workbook is damaged (" + std::string(kPart) + ": " + std::string(why) + ").");
}

std::string lower(std::string_view v) {
  std::string out(v);
  // The cast matters because tolower is undefined for negative char values, which bytes past ASCII
  // can be.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The named formats of the format, as codes.
std::optional<std::string> namedFormat(std::string_view name) {
  // In codes with three sections the order is positive, negative, zero, so "Yes/No" shows No for 0
  // and Yes for other numbers.
  static const std::map<std::string_view, std::string_view> kNamed{
      {"General", ""},
      {"General Number", ""},
      {"General Date", "m/d/yy h:mm"},
      {"Long Date", "dddd, mmmm d, yyyy"},
      {"Medium Date", "d-mmm-yy"},
      {"Short Date", "mm/dd/yy"},
      {"Long Time", "h:mm:ss AM/PM"},
      {"Medium Time", "h:mm AM/PM"},
      {"Short Time", "h:mm"},
      {"Currency", "\"$\"#,##0.00"},
      {"Euro Currency", "\"\xE2\x82\xAC\"#,##0.00"},
      {"Fixed", "0.00"},
      {"Standard", "#,##0.00"},
      {"Percent", "0.00%"},
      {"Scientific", "0.00E+00"},
      {"Yes/No", "\"Yes\";\"Yes\";\"No\""},
      {"True/False", "\"TRUE\";\"TRUE\";\"FALSE\""},
      {"On/Off", "\"On\";\"On\";\"Off\""},
  };
  if (auto it = kNamed.find(name); it != kNamed.end()) {
    // The general formats carry no code, which callers see as nullopt. A name missing from the
    // table is taken to be a format code and returned unchanged.
    if (it->second.empty()) return std::nullopt;
    return std::string(it->second);
  }
  if (name.empty()) return std::nullopt;
  return std::string(name);
}

std::optional<RawBorderSide> borderSide(std::string_view line, long long weight, std::optional<std::string> rgb) {
  if (line.empty() || line == "None") return std::nullopt;
  RawBorderSide side;
  if (line == "Dash" || line == "DashDot" || line == "DashDotDot" || line == "SlantDashDot") {
    side.style = "dashed";
  } else if (line == "Dot") {
    side.style = "dotted";
  } else if (line == "Double") {
    side.style = "double";
  } else {
    // Weight counts only for lines without a style of their own above: 3 and up is thick, 2
    // medium, 0 hair, and anything else thin.
    side.style = weight >= 3 ? "thick" : weight == 2 ? "medium" : weight == 0 ? "hair" : "thin";
  }
  side.color = std::move(rgb);
  return side;
}

struct StyleDef {
  std::string parent;
  RawStyle raw;
  std::optional<std::string> numFmt;  // set (even to none) by a NumberFormat element
  // Tells a style that asks for the general format from one that says nothing. Both have an empty
  // numFmt, but only the second takes its parent's.
  bool hasNumFmt = false;
};

// Fills the parts a style leaves unset from its parent's.
void inherit(StyleDef& child, const StyleDef& parent) {
  RawStyle& c = child.raw;
  const RawStyle& p = parent.raw;
  // Parts are inherited whole. A child whose font sets only bold does not pick up the parent's
  // font size.
  if (!c.font) c.font = p.font;
  if (!c.fill) c.fill = p.fill;
  if (!c.border) c.border = p.border;
  if (!c.alignment) c.alignment = p.alignment;
  if (!child.hasNumFmt && parent.hasNumFmt) {
    child.hasNumFmt = true;
    child.numFmt = parent.numFmt;
  }
}

// Holds the state of one pass over one document. The flags mirror the open elements, and `row_`
// and `col_` hold the last position used, so that an element without an index can follow it.
class WorkbookHandler : public XmlHandler {
 public:
  WorkbookHandler(ForeignWorkbookSink& sink, const XmlStream*& stream) : sink_(sink), stream_(stream) {}

  void start(std::string_view name, const XmlAttributes& a) override {
    // Only the root meets depth 0, and it must have both the right name and the right namespace
    // before anything reaches the sink.
    if (depth_++ == 0) {
      if (name != "Workbook" || stream_->rootNamespace() != kSpreadsheetMlNamespace)
        throw ForeignFileError(std::string(kNotASpreadsheet));
      sink_.dateSystem(false);
      return;
    }
    // Counts the elements open inside a comment. Without it, a Data element in there would be
    // taken for the cell's own value.
    if (inComment_ > 0) {
      ++inComment_;
      return;
    }
    if (name == "Style" && !inSheet_) {
      if (styles_.size() >= kMaxForeignStyles) corrupt("too many styles");
      currentStyle_ = std::string(a.get("ID"));
      StyleDef& def = styles_[currentStyle_];
      // A repeated ID starts afresh, so the last definition wins. It then stands twice in
      // `order_`, which publishStyles allows for.
      def = StyleDef{};
      def.parent = std::string(a.get("Parent"));
      order_.push_back(currentStyle_);
    } else if (!currentStyle_.empty()) {
      styleChild(name, a);
    } else if (name == "Worksheet") {
      beginSheet(a);
    } else if (!inSheet_) {
      return;
    } else if (name == "Column" && inTable_) {
      column(a);
    } else if (name == "Row" && inTable_) {
      beginRow(a);
    } else if (name == "Cell" && inRow_) {
      beginCell(a);
    } else if (name == "Comment") {
      inComment_ = 1;
    } else if (name == "Data" && inCell_) {
      inData_ = true;
      dataType_ = std::string(a.get("Type"));
    } else if (name == "Table") {
      inTable_ = true;
      row_ = -1;
    } else if (name == "WorksheetOptions") {
      inOptions_ = true;
    } else if (inOptions_) {
      option_ = std::string(name);
      optionText_.clear();
      // The element's presence alone switches freezing on; its text is not looked at.
      if (name == "FreezePanes") freeze_ = true;
    }
  }

  void end(std::string_view name) override {
    --depth_;
    // Mirrors the count in `start`: the Comment's own end tag brings it back to 0.
    if (inComment_ > 0) {
      --inComment_;
      return;
    }
    if (name == "Style" && !currentStyle_.empty()) {
      currentStyle_.clear();
    } else if (!currentStyle_.empty()) {
      // Ends of a style's child elements must not touch the sheet state below.
      return;
    } else if (name == "Worksheet" && inSheet_) {
      endSheet();
    } else if (name == "Cell" && inCell_) {
      endCell();
    } else if (name == "Row" && inRow_) {
      inRow_ = false;
      row_ = rowLast_;  // a row that spans others is followed by the row after them
    } else if (name == "Data") {
      inData_ = false;
    } else if (name == "Table") {
      inTable_ = false;
    } else if (name == "WorksheetOptions") {
      inOptions_ = false;
    } else if (inOptions_ && name == option_) {
      // Runs for every option, but just the two split positions are kept; text that is no integer
      // is passed over.
      if (auto v = integerText(optionText_)) {
        if (option_ == "SplitHorizontal") splitRows_ = *v;
        if (option_ == "SplitVertical") splitCols_ = *v;
      }
      option_.clear();
    }
  }

  void text(std::string_view piece) override {
    if (inComment_ > 0) return;
    if (inData_ && inCell_) {
      // Text may arrive in several pieces, so the limit is tested against the sum before each
      // append.
      if (text_.size() + piece.size() > kMaxTextChars) corrupt("text too long");
      text_.append(piece);
    } else if (inOptions_ && !option_.empty() && optionText_.size() < 32) {
      optionText_.append(piece.substr(0, 32));
    }
  }

 private:
  void styleChild(std::string_view name, const XmlAttributes& a) {
    StyleDef& def = styles_[currentStyle_];
    RawStyle& raw = def.raw;
    if (name == "Font") {
      RawFont f;
      f.bold = a.get("Bold") == "1";
      f.italic = a.get("Italic") == "1";
      f.strike = a.get("StrikeThrough") == "1";
      const std::string_view u = a.get("Underline");
      f.underline = !u.empty() && u != "None";
      if (auto size = decimalText(a.get("Size")); size && *size > 0) f.sz = *size;
      if (const char* n = a.find("FontName")) f.name = std::string(n);
      f.color = hexColorText(a.get("Color"));
      raw.font = f;
    } else if (name == "Interior") {
      const std::string_view pattern = a.get("Pattern");
      // A fill needs a readable color. Any pattern but None, even a missing one, becomes solid.
      if (auto c = hexColorText(a.get("Color")); c && pattern != "None") raw.fill = RawFill{"solid", c};
    } else if (name == "Alignment") {
      RawAlignment al;
      if (const char* h = a.find("Horizontal")) {
        std::string v = lower(h);
        if (v == "centeracrossselection") v = "center";
        al.horizontal = v;
      }
      if (const char* v = a.find("Vertical")) al.vertical = lower(v);
      al.wrapText = a.get("WrapText") == "1";
      raw.alignment = al;
    } else if (name == "Border") {
      if (!raw.border) raw.border.emplace();
      // Each Border element describes one side. A missing or unreadable weight counts as 1, thin,
      // and a line of None leaves the side unset.
      auto side = borderSide(a.get("LineStyle"), integerText(a.get("Weight")).value_or(1), hexColorText(a.get("Color")));
      const std::string_view position = a.get("Position");
      if (position == "Top") raw.border->top = side;
      if (position == "Right") raw.border->right = side;
      if (position == "Bottom") raw.border->bottom = side;
      if (position == "Left") raw.border->left = side;
    } else if (name == "NumberFormat") {
      // Set even when the format turns out to be general, so that the parent's format is not
      // inherited over it.
      def.hasNumFmt = true;
      def.numFmt = namedFormat(a.get("Format"));
    }
  }

  // Every style with its parents' parts, in the order the file lists them.
  void publishStyles() {
    stylesPublished_ = true;
    std::vector<ForeignStyle> out;
    out.reserve(order_.size());
    for (const std::string& id : order_) {
      // A repeated ID is published once, at its first place in the file, with its last definition.
      if (index_.count(id)) continue;
      StyleDef resolved = styles_[id];
      // Ends the walk on circular parents: for A -> B -> A the second A is already in the set.
      std::set<std::string> seen{id};
      std::string parent = resolved.parent;
      for (int depth = 0; depth < kMaxStyleDepth && !parent.empty() && seen.insert(parent).second; ++depth) {
        auto it = styles_.find(parent);
        if (it == styles_.end()) break;
        // Goes from the nearest parent outward. As only unset parts are filled, the nearest style
        // that sets a part wins.
        inherit(resolved, it->second);
        parent = it->second.parent;
      }
      ForeignStyle f;
      f.exact = false;
      f.raw = resolved.raw;
      // Dropped only after inheriting. A border with no sides has to hold off the parent's border
      // first.
      if (f.raw.border && !f.raw.border->any()) f.raw.border.reset();
      if (f.raw.font && !f.raw.font->any()) f.raw.font.reset();
      if (resolved.numFmt) f.raw.numFmt = resolved.numFmt;
      // The position in the list sent to the sink is the number that cells will use for this
      // style.
      index_[id] = static_cast<int32_t>(out.size());
      out.push_back(std::move(f));
    }
    sink_.styles(std::move(out));
  }

  int32_t styleOf(std::string_view id) const {
    if (id.empty()) return -1;
    auto it = index_.find(std::string(id));
    // An unknown ID is treated like a missing one: -1, no style.
    return it == index_.end() ? -1 : it->second;
  }

  void beginSheet(const XmlAttributes& a) {
    // Must come before any row or cell is read, since styleOf finds nothing until the indexes
    // exist.
    if (!stylesPublished_) publishStyles();
    inSheet_ = true;
    sheetName_ = std::string(a.get("Name"));
    sink_.beginSheet(sheetName_);
    col_ = -1;
    row_ = -1;
    maxRow_ = maxCol_ = -1;
    pendingHeights_.clear();
    matrices_.clear();
    freeze_ = false;
    splitRows_ = splitCols_ = 0;
    columnStyles_.clear();
  }

  void endSheet() {
    inSheet_ = false;
    for (const auto& [rows, pt] : pendingHeights_) {
      // Cut at the last row that holds a value. A height spanning 1000 rows over a sheet that ends
      // at row 10 gives ten calls at most, not a thousand.
      for (int32_t r = rows.first; r <= std::min(rows.second, maxRow_); ++r) sink_.rowHeight(r, pt, false);
    }
    if (freeze_) {
      // The clamp leaves at least one row and one column outside the frozen part.
      const auto rows = static_cast<int32_t>(std::clamp<long long>(splitRows_, 0, kMaxForeignRows - 1));
      const auto cols = static_cast<int32_t>(std::clamp<long long>(splitCols_, 0, kMaxForeignColumns - 1));
      if (rows || cols) sink_.frozen(rows, cols);
    }
    sink_.endSheet();
  }

  // An Index attribute: 1-based, never backwards, never past `limit`. -1 when absent.
  int32_t indexAttr(const XmlAttributes& a, int32_t after, int32_t limit, std::string_view what) {
    const char* v = a.find("Index");
    // Without an index the element comes right after the previous one: after column 4, column 5.
    if (!v) return after + 1;
    const auto n = integerText(v);
    if (!n || *n < 1 || *n > limit) corrupt("bad " + std::string(what) + " index in " + sheetName_);
    const auto index = static_cast<int32_t>(*n - 1);
    // An index may skip ahead but not return. With `after` at 4, Index 6 gives 5, while Index 5
    // gives 4 and is refused, so no position is read twice.
    if (index <= after) corrupt(std::string(what) + " index goes backwards in " + sheetName_);
    return index;
  }

  int32_t span(const XmlAttributes& a, int32_t at, int32_t limit) {
    const long long n = integerText(a.get("Span")).value_or(0);
    // Span counts the further columns or rows: 2 at column 3 reaches column 5. It is cut at the
    // limit, and a missing or unreadable one is 0.
    return static_cast<int32_t>(std::clamp<long long>(n, 0, limit - 1 - at));
  }

  void column(const XmlAttributes& a) {
    const int32_t first = indexAttr(a, col_, kMaxForeignColumns, "column");
    const int32_t last = first + span(a, first, kMaxForeignColumns);
    // Points become whole pixels: 48 x 1.33 = 63.84, sent as 64.
    if (auto width = decimalText(a.get("Width")); width && *width > 0)
      sink_.columnWidth(first, last, js::mathRound(*width * kPixelsPerPoint), true);
    if (const int32_t style = styleOf(a.get("StyleID")); style >= 0) columnStyles_.push_back({first, last, style});
    // The next column without an index follows the whole span, not its first column.
    col_ = last;
  }

  void beginRow(const XmlAttributes& a) {
    inRow_ = true;
    row_ = indexAttr(a, row_, kMaxForeignRows, "row");
    const int32_t last = row_ + span(a, row_, kMaxForeignRows);
    rowStyle_ = styleOf(a.get("StyleID"));
    // An automatic height is not a size of its own.
    if (auto height = decimalText(a.get("Height")); height && *height > 0 && a.get("AutoFitHeight") == "0") {
      if (last == row_) {
        sink_.rowHeight(row_, *height, false);
      } else {
        // A span may run far past the data, so its height waits for endSheet, which knows the last
        // row with a value.
        pendingHeights_.push_back({{row_, last}, *height});
      }
    }
    rowLast_ = last;
    col_ = -1;
    // Rows only go forward, so array ranges that ended above can no longer match and would just
    // lengthen the search for each cell.
    std::erase_if(matrices_, [&](const ForeignRange& m) { return m.lastRow < row_; });
  }

  void beginCell(const XmlAttributes& a) {
    inCell_ = true;
    text_.clear();
    dataType_.clear();
    formula_.clear();
    col_ = indexAttr(a, col_, kMaxForeignColumns, "cell");
    cellStyle_ = styleOf(a.get("StyleID"));
    const long long across = std::clamp<long long>(integerText(a.get("MergeAcross")).value_or(0), 0, kMaxForeignColumns - 1 - col_);
    const long long down = std::clamp<long long>(integerText(a.get("MergeDown")).value_or(0), 0, kMaxForeignRows - 1 - row_);
    if (across > 0 || down > 0) {
      // Not reset between sheets, so the limit holds for the workbook as a whole.
      if (++merges_ > kMaxForeignMerges) corrupt("too many merged ranges");
      // The corners are inclusive: MergeAcross 2 at column 1 covers columns 1 to 3.
      sink_.merge({row_, col_, static_cast<int32_t>(row_ + down), static_cast<int32_t>(col_ + across)});
    }
    mergeAcross_ = static_cast<int32_t>(across);
    if (const char* f = a.find("Formula")) {
      const std::string_view text(f);
      if (text.size() > kMaxTextChars) corrupt("formula too long");
      // LibreOffice writes OpenFormula here; the format itself has R1C1.
      auto converted = text.starts_with("of:") ? openFormulaToA1(text) : r1c1ToA1(text, row_, col_);
      if (converted) {
        formula_ = std::move(*converted);
      } else {
        // An unreadable formula does not stop the import. `formula_` stays empty and the cell goes
        // out with its stored value; the note quotes the first 200 characters at most.
        sink_.note("the formula " + std::string(text.substr(0, 200)) + " of " + sheetName_ +
                   " could not be read; its value is kept");
      }
      if (const char* range = a.find("ArrayRange"); range && !formula_.empty()) arrayRange(range);
    }
  }

  // "RC:R[1]C[2]" relative to the cell: the cells the array formula fills.
  void arrayRange(std::string_view text) {
    // In cell B2, RC:R[1]C[2] becomes B2:D3. If the range cannot be read, the formula is kept and
    // no range is recorded.
    auto a1 = r1c1ToA1(text, row_, col_);
    if (!a1) return;
    int32_t r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    const size_t colon = a1->find(':');
    std::string first = a1->substr(0, colon), second = colon == std::string::npos ? first : a1->substr(colon + 1);
    std::erase(first, '$');
    std::erase(second, '$');
    if (!parseCellAddress(first, r1, c1) || !parseCellAddress(second, r2, c2)) return;
    matrices_.push_back({std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2)});
  }

  // The top-left cell is left out because it holds the formula itself.
  bool insideMatrix(int32_t row, int32_t col) const {
    for (const ForeignRange& m : matrices_) {
      if (row >= m.firstRow && row <= m.lastRow && col >= m.firstCol && col <= m.lastCol &&
          !(row == m.firstRow && col == m.firstCol))
        return true;
    }
    return false;
  }

  int32_t columnStyle(int32_t col) const {
    for (const auto& [first, last, style] : columnStyles_) {
      // Where column ranges overlap, the first one listed applies.
      if (col >= first && col <= last) return style;
    }
    return -1;
  }

  void endCell() {
    inCell_ = false;
    ForeignCell c;
    c.row = row_;
    c.col = col_;
    // The cell's own style comes before the row's. The column's is considered further down, and
    // only for cells with a value.
    c.style = cellStyle_ >= 0 ? cellStyle_ : rowStyle_;
    bool value = !dataType_.empty() || !formula_.empty();
    // The array formula fills this cell, so its stored copy is not sent as a value; the cell can
    // still go out for its style.
    if (value && !matrices_.empty() && insideMatrix(row_, col_)) value = false;
    if (value) {
      c.formula = formula_;
      if (dataType_ == "Number") {
        const auto n = decimalText(text_);
        // A number that cannot be read means a damaged file, whereas a bad date below is kept as
        // text.
        if (!n) corrupt("bad number in " + sheetName_);
        c.type = ForeignCellType::kNumber;
        c.number = *n;
      } else if (dataType_ == "Boolean") {
        c.type = ForeignCellType::kBoolean;
        c.boolean = text_ == "1" || lower(text_) == "true";
      } else if (dataType_ == "DateTime") {
        if (auto serial = serialFromIsoDateTime(text_)) {
          c.type = ForeignCellType::kNumber;
          c.number = *serial;
        } else {
          c.type = ForeignCellType::kText;
          c.text = text_;
        }
      } else if (dataType_ == "Error") {
        c.type = ForeignCellType::kError;
        c.text = text_;
      } else if (!dataType_.empty()) {
        c.type = ForeignCellType::kText;
        c.text = text_;
      }
      if (c.style < 0) c.style = columnStyle(col_);
      // Only cells with values move the last row, so styled blanks do not extend the spanned
      // heights.
      maxRow_ = std::max(maxRow_, row_);
      maxCol_ = std::max(maxCol_, col_);
    }
    // An empty cell is sent only when it or its row has a style.
    if (value || c.style >= 0) sink_.cell(c);
    // Steps over the columns merged into this cell, so that the next one without an index lands
    // after them.
    col_ += mergeAcross_;
  }

  ForeignWorkbookSink& sink_;
  // A reference to the caller's pointer, which is filled only after this handler is built. It must
  // be set before parsing starts, as the root check reads it.
  const XmlStream*& stream_;
  int depth_ = 0;
  std::unordered_map<std::string, StyleDef> styles_;
  // File order of the IDs, which the unordered map does not keep.
  std::vector<std::string> order_;
  std::unordered_map<std::string, int32_t> index_;
  std::string currentStyle_;
  bool stylesPublished_ = false;
  bool inSheet_ = false, inTable_ = false, inRow_ = false, inCell_ = false, inData_ = false, inOptions_ = false;
  int inComment_ = 0;
  std::string sheetName_, dataType_, text_, formula_, option_, optionText_;
  int32_t row_ = -1, col_ = -1, rowLast_ = -1, rowStyle_ = -1, cellStyle_ = -1, mergeAcross_ = 0;
  int32_t maxRow_ = -1, maxCol_ = -1;
  size_t merges_ = 0;
  std::vector<std::pair<std::pair<int32_t, int32_t>, double>> pendingHeights_;
  std::vector<ForeignRange> matrices_;
  std::vector<std::tuple<int32_t, int32_t, int32_t>> columnStyles_;
  bool freeze_ = false;
  long long splitRows_ = 0, splitCols_ = 0;
};

// Stops at the root element.
struct RootFound {};
class RootHandler : public XmlHandler {
 public:
  void start(std::string_view name, const XmlAttributes&) override {
    // Stored before the throw, which leaves the parser at once; the name is all that the caller
    // needs from the handler.
    root = std::string(name);
    throw RootFound{};
  }
  void end(std::string_view) override {}
  std::string root;
};

}  // namespace

bool isSpreadsheetMl(std::string_view bytes) {
  RootHandler handler;
  XmlStream stream(handler, std::string(kPart));
  try {
    // The root comes early; a document that hides it past this is no workbook of this kind.
    stream.feed(bytes.substr(0, 1u << 20), bytes.size() <= (1u << 20));
  } catch (const RootFound&) {
    // RootFound is no std::exception, so it needs this handler of its own. The namespace is read
    // from the stream, which still exists after the throw.
    return handler.root == "Workbook" && stream.rootNamespace() == kSpreadsheetMlNamespace;
  } catch (const std::exception&) {
    // Input that is not well-formed XML is simply not this format; nothing is thrown to the
    // caller.
    return false;
  }
  return false;
}

void readSpreadsheetMl(std::string_view bytes, ForeignWorkbookSink& sink) {
  // The parser needs the handler and the handler needs the parser. The handler is built first with
  // a null pointer, which is set below before any input is fed.
  const XmlStream* stream = nullptr;
  WorkbookHandler handler(sink, stream);
  XmlStream parser(handler, std::string(kPart));
  stream = &parser;
  try {
    parser.feed(bytes, true);
  } catch (const XmlError& e) {
    // Turns parser errors into the type that `corrupt` throws, so callers can handle both in the
    // same way.
    throw ForeignFileError("The workbook is damaged (" + std::string(e.what()) + ").");
  }
}

}  // namespace vg
