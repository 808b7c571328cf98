/*
 * Turns sheets and styles into the bytes of an XLSX package and runs the export from save dialog
 * to written file. Each sheet is streamed to XML first; on the way it registers cell formats in
 * one style table and texts in one shared string table, and cells refer to both by index. Those
 * two tables are therefore serialized only after the last sheet. The export copies the workbook
 * once a path is chosen, builds and writes the file in offloaded work, then reports back through a
 * callback, guarded by a shared flag in case the exporter is gone by then.
 */
#include "core/files/xlsx_writer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <map>
#include <unordered_map>

#include "core/app/app_state.h"
#include "core/files/ods_writer.h"
#include "core/files/spreadsheetml_writer.h"
#include "core/files/style_mapping.h"
#include "core/files/workbook_import.h"
#include "core/files/xml_writer.h"
#include "core/files/zip_archive.h"
#include "core/store/workbook_store.h"
#include "core/support/js_number.h"
#include "core/support/method_registry.h"

namespace vg {
namespace {

constexpr std::string_view kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Stored widths and heights are divided by these two: a width of 70 is written as 10 characters, a
// height of 26.6 as 20 points.
constexpr double kPixelsPerCharacter = 7;
constexpr double kPixelsPerPoint = 1.33;

// Functions newer readers know under a prefix; the second group also sits in the worksheet namespace.
constexpr std::array<std::string_view, 48> kPrefixed{
    "CONCAT",         "TEXTJOIN",       "IFS",          "SWITCH",       "MAXIFS",     "MINIFS",
    "XLOOKUP",        "XMATCH",         "SEQUENCE",     "RANDARRAY",    "LET",        "LAMBDA",
    "IFNA",           "STDEV.S",        "STDEV.P",      "VAR.S",        "VAR.P",      "NORM.DIST",
    "NORM.INV",       "NORM.S.DIST",    "NORM.S.INV",   "T.DIST",       "T.INV",      "BINOM.DIST",
    "PERCENTILE.INC", "PERCENTILE.EXC", "QUARTILE.INC", "QUARTILE.EXC", "RANK.EQ",    "RANK.AVG",
    "MODE.SNGL",      "CEILING.MATH",   "FLOOR.MATH",   "DAYS",         "ISOWEEKNUM", "XOR",
    "TEXTBEFORE",     "TEXTAFTER",      "TEXTSPLIT",    "VSTACK",       "HSTACK",     "TAKE",
    "DROP",           "CHOOSECOLS",     "CHOOSEROWS",   "TOCOL",        "TOROW",      "EXPAND"};
// Looked up before the list above, because these names take the longer "_xlfn._xlws." prefix.
constexpr std::array<std::string_view, 4> kWorksheetPrefixed{"FILTER", "SORT", "SORTBY", "UNIQUE"};

// A text equal to one of these, in exactly this spelling, is written as an error value instead of
// a string.
constexpr std::array<std::string_view, 7> kErrorValues{"#NULL!", "#DIV/0!", "#VALUE!", "#REF!",
                                                       "#NAME?", "#NUM!",   "#N/A"};

// Letters form a base 26 without a zero digit, hence the minus one before both the remainder and
// the division. Column 27 starts as 28: 27 % 26 gives B, 27 / 26 leaves 1, which gives A, and the
// buffer read backwards yields "AB". The largest int32_t needs seven letters, so eight bytes are
// enough.
void appendColumnName(std::string& out, int32_t col) {
  char buf[8];
  int n = 0;
  for (int64_t c = static_cast<int64_t>(col) + 1; c > 0; c = (c - 1) / 26)
    buf[n++] = static_cast<char>('A' + (c - 1) % 26);
  while (n > 0) out += buf[--n];
}

// Takes zero-based positions, so row 2, column 1 becomes "B3". The row is widened before adding
// one so that the largest int32_t cannot overflow.
void appendAddress(std::string& out, int32_t row, int32_t col) {
  appendColumnName(out, col);
  out += std::to_string(static_cast<int64_t>(row) + 1);
}

// Distinct fonts, fills, borders, number formats and cell formats, each written once.
class StyleTable {
 public:
  // Seeds the defaults that index 0 refers to; the format expects the first two fills to be these
  // patterns. The seeds are not entered in the lookup maps, so interned entries start at 1 (fills
  // at 2), and 0 can stand for "not set" throughout the class.
  StyleTable() {
    fonts_.push_back("<font><sz val=\"11\"/><name val=\"Calibri\"/></font>");
    fills_.push_back("<fill><patternFill patternType=\"none\"/></fill>");
    fills_.push_back("<fill><patternFill patternType=\"gray125\"/></fill>");
    borders_.push_back("<border><left/><right/><top/><bottom/><diagonal/></border>");
    xfs_.push_back("<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>");
  }
  // The cell format index of a style; 0 for none.
  int xfOf(const std::optional<int32_t>& styleIndex, const std::vector<CellStyle>& styles) {
    // A missing or out-of-range style index falls back to the default format instead of failing
    // the export.
    if (!styleIndex || *styleIndex < 0 || static_cast<size_t>(*styleIndex) >= styles.size()) return 0;
    // The 0 is a placeholder, replaced at once when the index is new, so each style is converted
    // only on its first use. A valid style never yields 0, which is how the sheet writer knows to
    // keep a styled blank cell.
    auto [it, fresh] = byStyle_.try_emplace(*styleIndex, 0);
    if (fresh) it->second = add(cellStyleToXlsx(styles[static_cast<size_t>(*styleIndex)]));
    return it->second;
  }
  // The bounds check covers format 0 while no style has been added and the flags are still empty.
  bool isDate(int xf) const {
    return xf < static_cast<int>(dates_.size()) && dates_[static_cast<size_t>(xf)];
  }
  // Call it only once all sheets are written, since formats added later would be missing. The
  // order of the sections is fixed by the schema, and the number formats are left out when there
  // are none.
  std::string xml() const {
    std::string out(kXmlHead);
    out += "<styleSheet xmlns=\"" + std::string(kMainNs) + "\">";
    if (!numFmts_.empty()) {
      out += "<numFmts count=\"" + std::to_string(numFmts_.size()) + "\">";
      // Walks the separate list because the hash map has no stable order; this way the formats
      // appear in order of first use.
      for (const auto& [code, id] : numFmtOrder_) {
        XmlWriter(out).open("numFmt").attr("numFmtId", id).attr("formatCode", code).close("numFmt");
      }
      out += "</numFmts>";
    }
    list(out, "fonts", fonts_);
    list(out, "fills", fills_);
    list(out, "borders", borders_);
    out +=
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
        "borderId=\"0\"/></cellStyleXfs>";
    list(out, "cellXfs", xfs_);
    out += "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>";
    out += "</styleSheet>";
    return out;
  }

 private:
  // The items are finished XML and go out unescaped.
  static void list(std::string& out, std::string_view name, const std::vector<std::string>& items) {
    out += "<" + std::string(name) + " count=\"" + std::to_string(items.size()) + "\">";
    for (const auto& item : items) out += item;
    out += "</" + std::string(name) + ">";
  }
  // The XML text is its own identity: equal text returns the position of the first copy.
  // try_emplace copies the key, so the string can still be moved into the list afterwards, and the
  // position is taken before the list grows, which makes it the new item's index.
  static int intern(std::vector<std::string>& items, std::unordered_map<std::string, int>& index,
                    std::string xml) {
    auto [it, fresh] = index.try_emplace(xml, static_cast<int>(items.size()));
    if (fresh) items.push_back(std::move(xml));
    return it->second;
  }
  // The format wants alpha first, so "FF" makes the given colour opaque. Without a colour the
  // reader picks its automatic one; only border sides get there, as fonts call this with a colour
  // present.
  static void color(XmlWriter& w, const std::optional<std::string>& rgb) {
    if (rgb) {
      w.open("color").attr("rgb", "FF" + *rgb).close("color");
    } else {
      w.open("color").attr("auto", 1).close("color");
    }
  }
  // Interns each part of the style first, then builds a cell format from the resulting indices. A
  // part the style lacks keeps index 0, the default.
  int add(const RawStyle& raw) {
    int font = 0, fill = 0, border = 0, numFmt = 0;
    if (raw.font) {
      std::string xml;
      XmlWriter w(xml);
      w.open("font");
      if (raw.font->bold) w.open("b").close("b");
      if (raw.font->italic) w.open("i").close("i");
      if (raw.font->strike) w.open("strike").close("strike");
      if (raw.font->underline) w.open("u").close("u");
      // Size and name are written even when the style lacks them, using the same values as the
      // default font, so a style that is merely bold still names a full font.
      w.open("sz").attr("val", raw.font->sz.value_or(11)).close("sz");
      if (raw.font->color) color(w, raw.font->color);
      w.open("name").attr("val", raw.font->name.value_or("Calibri")).close("name");
      w.close("font");
      font = intern(fonts_, fontIndex_, std::move(xml));
    }
    // A fill without a foreground colour is dropped; in a solid pattern the foreground is the
    // colour that shows.
    if (raw.fill && raw.fill->fgColor) {
      std::string xml;
      XmlWriter w(xml);
      w.open("fill").open("patternFill").attr("patternType", "solid");
      w.open("fgColor").attr("rgb", "FF" + *raw.fill->fgColor).close("fgColor");
      w.open("bgColor").attr("indexed", 64).close("bgColor");
      w.close("patternFill").close("fill");
      fill = intern(fills_, fillIndex_, std::move(xml));
    }
    if (raw.border) {
      std::string xml;
      XmlWriter w(xml);
      w.open("border");
      // An absent side still gets its empty element, so each border lists the same sides in the
      // same order.
      auto side = [&](std::string_view name, const std::optional<RawBorderSide>& s) {
        w.open(name);
        if (s) {
          w.attr("style", s->style);
          color(w, s->color);
        }
        w.close(name);
      };
      side("left", raw.border->left);
      side("right", raw.border->right);
      side("top", raw.border->top);
      side("bottom", raw.border->bottom);
      w.open("diagonal").close("diagonal");
      w.close("border");
      border = intern(borders_, borderIndex_, std::move(xml));
    }
    if (raw.numFmt) {
      // Ids below 164 are reserved for built-in formats, so the first distinct code gets 164, the
      // second 165. The size is read before the insertion, which keeps the ids consecutive.
      auto [it, fresh] = numFmts_.try_emplace(*raw.numFmt, 164 + static_cast<int>(numFmts_.size()));
      if (fresh) numFmtOrder_.emplace_back(it->first, it->second);
      numFmt = it->second;
    }
    std::string xml;
    XmlWriter w(xml);
    w.open("xf").attr("numFmtId", numFmt).attr("fontId", font).attr("fillId", fill).attr("borderId", border);
    w.attr("xfId", 0);
    // The apply flags tell readers to use the part from this format rather than from the base
    // style; index 0 needs none.
    if (numFmt) w.attr("applyNumberFormat", 1);
    if (font) w.attr("applyFont", 1);
    if (fill) w.attr("applyFill", 1);
    if (border) w.attr("applyBorder", 1);
    if (raw.alignment) {
      w.attr("applyAlignment", 1).open("alignment");
      if (raw.alignment->horizontal) w.attr("horizontal", *raw.alignment->horizontal);
      if (raw.alignment->vertical) w.attr("vertical", *raw.alignment->vertical);
      if (raw.alignment->wrapText) w.attr("wrapText", 1);
      w.close("alignment");
    }
    w.close("xf");
    const int xf = intern(xfs_, xfIndex_, std::move(xml));
    // Keeps the date flags parallel to the cell formats. When two styles share a format the flag
    // is simply set again to the same value, because equal XML means the same number format id and
    // so the same code.
    if (dates_.size() <= static_cast<size_t>(xf)) dates_.resize(static_cast<size_t>(xf) + 1, false);
    dates_[static_cast<size_t>(xf)] = raw.numFmt && isDateTimeFormat(*raw.numFmt);
    return xf;
  }

  std::vector<std::string> fonts_, fills_, borders_, xfs_;
  std::unordered_map<std::string, int> fontIndex_, fillIndex_, borderIndex_, xfIndex_;
  std::unordered_map<std::string, int> numFmts_;
  std::vector<std::pair<std::string, int>> numFmtOrder_;
  // Workbook style index to cell format index; several styles may map to one format.
  std::unordered_map<int32_t, int> byStyle_;
  std::vector<bool> dates_;
};

// Collects the texts of all sheets, each distinct one stored once, and numbers them in order of
// first use. Cells hold the number, so the order must not change after a number is handed out.
class SharedStrings {
 public:
  int indexOf(const std::string& text) {
    ++uses_;
    auto [it, fresh] = index_.try_emplace(text, static_cast<int>(order_.size()));
    // Points at the map's own key, which stays in place when the map rehashes. A copied object
    // would still point into the original's map, so pass this class by reference.
    if (fresh) order_.push_back(&it->first);
    return it->second;
  }
  // The count is the number of cells that refer to the table, the unique count the number of
  // entries: "a", "b", "a" gives 3 and 2. The space attribute keeps leading and trailing blanks
  // from being dropped.
  std::string xml() const {
    std::string out(kXmlHead);
    out += "<sst xmlns=\"" + std::string(kMainNs) + "\" count=\"" + std::to_string(uses_) +
           "\" uniqueCount=\"" + std::to_string(order_.size()) + "\">";
    for (const std::string* s : order_) {
      out += "<si><t xml:space=\"preserve\">";
      appendXmlEscaped(out, *s, false);
      out += "</t></si>";
    }
    out += "</sst>";
    return out;
  }

 private:
  std::unordered_map<std::string, int> index_;
  std::vector<const std::string*> order_;
  size_t uses_ = 0;
};

// Builds one worksheet part in three passes: collect the cells and spill ranges, find the extent,
// then write the rows. It adds to the style and string tables as it goes, so the indices it writes
// are valid only with those same two objects.
std::string sheetXml(const Sheet& sheet, const std::vector<CellStyle>& styles, StyleTable& table,
                     SharedStrings& strings) {
  // Rows in order, cells in column order within them.
  std::vector<std::pair<PackedKey, const Cell*>> cells;
  cells.reserve(sheet.cells.size());
  // Each spilling formula's range: its own cell to the farthest cell its result fills.
  std::unordered_map<PackedKey, std::pair<int32_t, int32_t>> spills;
  for (const auto& e : sheet.cells) {
    cells.emplace_back(e.key, &e.value);
    // The range starts as the formula's own cell and grows with each cell that names it as origin.
    // With a formula in B2 filling B3 and B4, the far corner ends at row 3, column 1, written
    // later as "B2:B4".
    if (auto from = e.value.spilledFrom()) {
      auto& far =
          spills.try_emplace(*from, std::pair<int32_t, int32_t>{keyRow(*from), keyCol(*from)}).first->second;
      far.first = std::max<int32_t>(far.first, static_cast<int32_t>(keyRow(e.key)));
      far.second = std::max<int32_t>(far.second, static_cast<int32_t>(keyCol(e.key)));
    }
  }
  // The writing loop opens a row element whenever the row changes, so this order must put the row
  // before the column; otherwise a row would be written more than once.
  std::sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  // A sheet without cells keeps both at 0 and gets the dimension A1:A1.
  int32_t lastRow = 0, lastCol = 0;
  for (const auto& [key, cell] : cells) {
    lastRow = std::max<int32_t>(lastRow, static_cast<int32_t>(keyRow(key)));
    lastCol = std::max<int32_t>(lastCol, static_cast<int32_t>(keyCol(key)));
  }

  std::string out(kXmlHead);
  out.reserve(cells.size() * 40 + 1024);
  out += "<worksheet xmlns=\"" + std::string(kMainNs) + "\" xmlns:r=\"" + std::string(kRelNs) + "\">";
  out += "<dimension ref=\"A1:";
  appendAddress(out, lastRow, lastCol);
  out += "\"/>";
  // An empty column list is not valid in the format, so the element is left out entirely. Columns
  // are stored from 0 and written from 1, each as a range of one.
  if (!sheet.columns.empty()) {
    out += "<cols>";
    for (const auto& [col, info] : sheet.columns) {
      XmlWriter(out)
          .open("col")
          .attr("min", col + 1)
          .attr("max", col + 1)
          .attr("width", info.width / kPixelsPerCharacter)
          .attr("customWidth", 1)
          .close("col");
    }
    out += "</cols>";
  }
  out += "<sheetData>";
  // Moves forward through the stored row heights in step with the cell rows, which relies on both
  // being in ascending order.
  auto rowInfo = sheet.rows.begin();
  int32_t openRow = -1;
  // Writes only the start tag, with the height if the row has one; the caller must close it before
  // another row opens.
  auto openRowElement = [&](int32_t row) {
    out += "<row r=\"";
    out += std::to_string(static_cast<int64_t>(row) + 1);
    out += '"';
    if (auto it = sheet.rows.find(row); it != sheet.rows.end()) {
      out += " ht=\"";
      js::appendNumber(out, it->second.height / kPixelsPerPoint);
      out += "\" customHeight=\"1\"";
    }
    out += '>';
    openRow = row;
  };
  // Rows that have only a height.
  auto heightsBefore = [&](int32_t row) {
    // With cells in rows 0 and 5 and heights on rows 2 and 5, the call for row 5 writes row 2 as
    // an empty element and then steps past entry 5, whose height goes on the row element the
    // caller opens next. The previous row must already be closed, as rows cannot nest.
    for (; rowInfo != sheet.rows.end() && rowInfo->first < row; ++rowInfo) {
      if (rowInfo->first == openRow) continue;
      openRowElement(rowInfo->first);
      out += "</row>";
    }
    if (rowInfo != sheet.rows.end() && rowInfo->first == row) ++rowInfo;
  };
  for (const auto& [key, cell] : cells) {
    const auto row = static_cast<int32_t>(keyRow(key));
    const auto col = static_cast<int32_t>(keyCol(key));
    const int xf = table.xfOf(cell->styleIndex(), styles);
    const CellValue& shown = cell->shownValue();
    const bool formula = cell->hasFormula();
    // A cell filled by another cell's formula; it carries its value but no formula of its own.
    const bool spilled = cell->spilledFrom().has_value() && !formula;
    // Skipping happens before a row is opened, so a row holding only such cells produces no
    // element here; if it has a height, it is still written as a height-only row.
    if (shown.isEmpty() && !formula && xf == 0 && !spilled) continue;
    if (row != openRow) {
      if (openRow >= 0) out += "</row>";
      heightsBefore(row);
      openRowElement(row);
    }
    out += "<c r=\"";
    appendAddress(out, row, col);
    out += '"';
    if (xf) {
      out += " s=\"";
      out += std::to_string(xf);
      out += '"';
    }
    std::string_view type;
    std::string value;
    if (const double* n = shown.ifNumber()) {
      double v = *n;
      // Under a date format 45000 is already a day serial and stays, while 1700000000000 exceeds
      // the limit and is converted. The absolute value lets timestamps far before the epoch be
      // converted too.
      if (xf && table.isDate(xf) && std::abs(v) > kLargestDaySerial) v = serialFromTimestamp(v);
      // Infinity and NaN have no number form in the file, so the value stays empty and the cell is
      // written without one.
      if (std::isfinite(v)) js::appendNumber(value, v);
    } else if (const bool* b = shown.ifBool()) {
      type = "b";
      value = *b ? "1" : "0";
    } else if (const std::string* t = shown.ifText(); t && !t->empty()) {
      // Tested before the formula case, so an error gets the same type whether it is a formula's
      // result or plain cell text.
      if (std::find(kErrorValues.begin(), kErrorValues.end(), *t) != kErrorValues.end()) {
        type = "e";
        value = *t;
      } else if (formula) {
        // A formula's text result is stored in the cell itself, so it is escaped here; the value
        // is later written as it stands.
        type = "str";
        appendXmlEscaped(value, *t, false);
      } else {
        type = "s";
        // The value is the text's position in the shared table, not the text.
        value = std::to_string(strings.indexOf(*t));
      }
    }
    if (!type.empty()) {
      out += " t=\"";
      out += type;
      out += '"';
    }
    out += '>';
    if (formula) {
      out += "<f";
      // Only a formula with cells spilled from it is in the map; others are written as ordinary
      // formulas.
      if (auto it = spills.find(key); it != spills.end()) {
        out += " t=\"array\" ref=\"";
        appendAddress(out, row, col);
        out += ':';
        appendAddress(out, it->second.first, it->second.second);
        out += '"';
      }
      out += '>';
      appendXmlEscaped(out, addFormulaPrefixes(*cell->formula()), false);
      out += "</f>";
    }
    // Blank cells, empty texts and non-finite numbers arrive here with no value and get no value
    // element.
    if (!value.empty()) {
      out += "<v>";
      out += value;
      out += "</v>";
    }
    out += "</c>";
  }
  if (openRow >= 0) out += "</row>";
  // Writes the remaining rows that have a height below the last written cell, or all of them when
  // no cell was written.
  heightsBefore(INT32_MAX);
  out += "</sheetData>";
  // Merges must follow the sheet data in the schema's order, and an empty list is left out.
  if (sheet.mergedCells && !sheet.mergedCells->empty()) {
    out += "<mergeCells count=\"" + std::to_string(sheet.mergedCells->size()) + "\">";
    for (const MergedRange& m : *sheet.mergedCells) {
      out += "<mergeCell ref=\"";
      appendAddress(out, m.startRow, m.startCol);
      out += ':';
      appendAddress(out, m.endRow, m.endCol);
      out += "\"/>";
    }
    out += "</mergeCells>";
  }
  out += "</worksheet>";
  return out;
}

// Only a known extension is replaced, compared without regard to case: "Sales.CSV" becomes
// "Sales.xlsx", while "plan.v2" becomes "plan.v2.xlsx", because "v2" is part of the name.
std::string proposedName(std::string_view fileName) {
  static constexpr std::string_view kKnown[] = {"vgw", "xlsx", "xlsm", "xls", "ods",
                                                "xml", "csv",  "tsv",  "txt"};
  const size_t dot = fileName.rfind('.');
  if (dot != std::string_view::npos) {
    std::string ext(fileName.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (std::find(std::begin(kKnown), std::end(kKnown), ext) != std::end(kKnown))
      fileName = fileName.substr(0, dot);
  }
  return std::string(fileName) + ".xlsx";
}

// The dot keeps names such as "STDEV.S" in one piece. The cast is needed because isalnum is
// undefined for negative char values.
bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_'; }

}  // namespace

std::string xlsxFileNameFor(std::string_view fileName) { return proposedName(fileName); }

// Copies the formula while picking out whole names outside string literals, and puts a prefix
// before those that are listed functions. IFS(A1>1,"IFS(") becomes _xlfn.IFS(A1>1,"IFS("), with
// the quoted part untouched.
std::string addFormulaPrefixes(std::string_view formula) {
  std::string out;
  out.reserve(formula.size() + 8);
  bool inString = false;
  for (size_t i = 0; i < formula.size();) {
    const char c = formula[i];
    // A doubled quote inside a literal toggles twice and so leaves the state as it was.
    if (c == '"') {
      inString = !inString;
      out += c;
      ++i;
      continue;
    }
    // A letter right after a name character does not start a name. This also keeps a prefix from
    // being added twice: in "_xlfn.IFS(" each letter follows a name character and is copied as it
    // is.
    if (inString || !std::isalpha(static_cast<unsigned char>(c)) || (i > 0 && isNameChar(formula[i - 1]))) {
      out += c;
      ++i;
      continue;
    }
    size_t end = i;
    while (end < formula.size() && isNameChar(formula[end])) ++end;
    std::string name(formula.substr(i, end - i));
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char ch) { return std::toupper(ch); });
    // Without the parenthesis directly after it, the name is not a call and stays bare. The
    // upper-case copy serves only the lookup; the formula keeps its own spelling, so "ifs("
    // becomes "_xlfn.ifs(".
    if (end < formula.size() && formula[end] == '(') {
      if (std::find(kWorksheetPrefixed.begin(), kWorksheetPrefixed.end(), upper) !=
          kWorksheetPrefixed.end()) {
        out += "_xlfn._xlws.";
      } else if (std::find(kPrefixed.begin(), kPrefixed.end(), upper) != kPrefixed.end()) {
        out += "_xlfn.";
      }
    }
    out += name;
    i = end;
  }
  return out;
}

// Assembles the package: the content types, the workbook and its relationships grow together, one
// entry per sheet, and must agree on part names and ids.
std::string writeXlsx(const std::vector<Sheet>& sheets, const std::vector<CellStyle>& styles) {
  if (sheets.empty()) throw std::runtime_error("The workbook has no sheets.");
  ZipWriter zip;
  StyleTable table;
  SharedStrings strings;
  std::string contentTypes(kXmlHead);
  contentTypes +=
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
      "<Override PartName=\"/xl/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
      "<Override PartName=\"/xl/sharedStrings.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>";
  std::string workbook(kXmlHead);
  workbook +=
      "<workbook xmlns=\"" + std::string(kMainNs) + "\" xmlns:r=\"" + std::string(kRelNs) + "\"><sheets>";
  std::string rels(kXmlHead);
  rels += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (size_t i = 0; i < sheets.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    // Fills the shared style and string tables, so this loop has to finish before either is
    // serialized below.
    zip.add("xl/worksheets/sheet" + n + ".xml", sheetXml(sheets[i], styles, table, strings));
    contentTypes +=
        "<Override PartName=\"/xl/worksheets/sheet" + n +
        ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    XmlWriter(workbook)
        .open("sheet")
        .attr("name", sheets[i].name)
        .attr("sheetId", n)
        .attr("r:id", "rId" + n)
        .close("sheet");
    rels += "<Relationship Id=\"rId" + n +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
            "Target=\"worksheets/sheet" +
            n + ".xml\"/>";
  }
  // The sheets use rId1 up to their count, so these two ids follow on: with three sheets, styles
  // get rId4 and shared strings rId5.
  const std::string next = std::to_string(sheets.size() + 1), after = std::to_string(sheets.size() + 2);
  rels += "<Relationship Id=\"rId" + next +
          "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
          "Target=\"styles.xml\"/>";
  rels += "<Relationship Id=\"rId" + after +
          "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
          "Target=\"sharedStrings.xml\"/></Relationships>";
  // Readers recalculate every formula on load rather than trusting the written results.
  workbook += "</sheets><calcPr calcId=\"191029\" fullCalcOnLoad=\"1\"/></workbook>";
  contentTypes += "</Types>";
  zip.add("[Content_Types].xml", std::move(contentTypes));
  zip.add("_rels/.rels",
          std::string(kXmlHead) +
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" "
              "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
              "Target=\"xl/workbook.xml\"/></Relationships>");
  zip.add("xl/workbook.xml", std::move(workbook));
  zip.add("xl/_rels/workbook.xml.rels", std::move(rels));
  zip.add("xl/styles.xml", table.xml());
  zip.add("xl/sharedStrings.xml", strings.xml());
  return zip.finish();
}

WorkbookExport::WorkbookExport(AppState& app, WorkbookStore& store, FileService& files,
                               DialogService& dialogs, Scheduler& scheduler, Log log)
    : app_(app),
      store_(store),
      files_(files),
      dialogs_(dialogs),
      scheduler_(scheduler),
      log_(std::move(log)) {}

// Pending callbacks hold their own reference to the flag, so they can still read it after this
// object is gone and return without touching its members.
WorkbookExport::~WorkbookExport() { *alive_ = false; }

// The callback gets a path and no error on success, neither when the dialog is dismissed, and only
// an error on failure. It is not called if this object is destroyed first.
void WorkbookExport::exportWorkbookFile(const std::string& fileName,
                                        std::function<void(std::optional<std::string>, std::string)> done) {
  auto alive = alive_;
  const std::vector<FileFilter> filters{{"Spreadsheet", {"xlsx", "ods", "xml"}}};
  dialogs_.showSave(filters, xlsxFileNameFor(fileName),
                    [this, alive, done = std::move(done)](std::optional<std::string> path) {
                      if (!*alive) return;
                      if (!path) {
                        done(std::nullopt, {});
                        return;
                      }
                      // The workbook as it is now; written off the core thread.
                      auto sheets = std::make_shared<std::vector<Sheet>>(store_.state().sheets);
                      // Copied after the dialog closes, so edits made while it was open are
                      // included. The shared pointers let the work callback be copied without
                      // copying the workbook again.
                      auto styles = std::make_shared<std::vector<CellStyle>>(store_.state().styles);
                      // The work uses this pointer instead of the exporter, which may be destroyed
                      // meanwhile; the file service itself must outlive the work.
                      FileService* files = &files_;
                      scheduler_.offload(
                          [files, sheets, styles, path = *path]() -> std::string {
                            // Exceptions become text here, so the completion callback sees one
                            // kind of result: an empty string for success, otherwise the message.
                            try {
                              std::string lower = path;
                              std::transform(lower.begin(), lower.end(), lower.begin(),
                                             [](unsigned char c) { return std::tolower(c); });
                              // The extension of the chosen path decides the format, regardless of
                              // case; a path ending in neither .ods nor .xml is written as XLSX
                              // under the name given.
                              if (lower.ends_with(".ods")) return files->writeBytes(path, writeOds(*sheets, *styles));
                              if (lower.ends_with(".xml"))
                                return files->writeBytes(path, writeSpreadsheetMl(*sheets, *styles));
                              return files->writeBytes(path, writeXlsx(*sheets, *styles));
                            } catch (const std::exception& e) {
                              return e.what();
                            }
                          },
                          [this, alive, path = *path, done](std::string error) {
                            // Must come before the log and dialogs, which belong to this object.
                            if (!*alive) return;
                            if (!error.empty()) {
                              log_("exportXlsx error: " + error);
                              dialogs_.showMessage("Export failed", error, "warning", [] {});
                              done(std::nullopt, std::move(error));
                              return;
                            }
                            done(path, {});
                          });
                    });
}

// The handler captures this object directly, so it must outlive calls made through the registry.
void WorkbookExport::installMethods(MethodRegistry& registry) {
  registry.addAsync("exportXLSX", [this](const Json&, MethodReply reply) {
    exportWorkbookFile(app_.fileName(), [reply](std::optional<std::string> path, std::string error) {
      if (path) {
        reply(MethodResult::success(Json{{"ok", true}}));
      } else if (error.empty()) {
        // Cancelling and failing both count as completed calls with ok set to false; an empty
        // error text is what tells a dismissed dialog from a failure.
        reply(MethodResult::success(Json{{"ok", false}, {"error", "Export cancelled"}}));
      } else {
        reply(MethodResult::success(Json{{"ok", false}, {"error", error}}));
      }
    });
  });
}

}  // namespace vg
