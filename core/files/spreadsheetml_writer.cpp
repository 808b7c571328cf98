/*
 * Builds the document in memory as one string. Sheets are written into a body first, and each
 * written cell with a style asks Styles for an ID, which writes that style on the first request.
 * Since the Styles element stands before the sheets, head, collected styles and body are joined at
 * the end. Within a sheet, cells, merges and row heights become one ordered run of rows, and an
 * index is written where the run has a gap.
 */
#include "core/files/spreadsheetml_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <unordered_map>

#include "core/files/foreign_values.h"
#include "core/files/sheet_export.h"
#include "core/files/style_mapping.h"
#include "core/files/workbook_import.h"
#include "core/formula/reference_syntax.h"
#include "core/model/number_format.h"
#include "core/support/js_number.h"

namespace vg {
namespace {

// Must stay the factor used on import. With 4/3 here, 1000 px would go out as 750 pt and come back
// at 1.33 as 997.5.
constexpr double kPixelsPerPoint = 1.33;
constexpr std::array<std::string_view, 7> kErrorValues{"#NULL!", "#DIV/0!", "#VALUE!", "#REF!",
                                                       "#NAME?", "#NUM!",   "#N/A"};

void attr(std::string& out, std::string_view name, std::string_view value) { appendXmlAttribute(out, name, value); }

void attr(std::string& out, std::string_view name, double value) {
  std::string text;
  js::appendNumber(text, value);
  attr(out, name, text);
}

// Pixels in points, to the hundredth (a re-import at 1.33 px per point gives the same pixels).
std::string points(double px) {
  std::string out;
  js::appendNumber(out, js::mathRound(px / kPixelsPerPoint * 100) / 100);
  return out;
}

// The Style elements of the styles in use, "s" and the style's index as their IDs.
class Styles {
 public:
  explicit Styles(const std::vector<CellStyle>& styles) : styles_(styles) {}

  // The ID of a style index; empty for none.
  std::string id(const std::optional<int32_t>& index) {
    if (!index || *index < 0 || static_cast<size_t>(*index) >= styles_.size()) return {};
    // The entry is made empty and filled only when it is new, so a style is written once however
    // many cells share it. The number in the ID is the index in the workbook's list, so IDs may
    // skip numbers.
    auto [it, fresh] = ids_.try_emplace(*index);
    if (fresh) {
      it->second = "s" + std::to_string(*index);
      add(it->second, styles_[static_cast<size_t>(*index)]);
    }
    return it->second;
  }
  bool isDate(const std::optional<int32_t>& index) const {
    return index && *index >= 0 && static_cast<size_t>(*index) < styles_.size() &&
           styles_[static_cast<size_t>(*index)].numberFormat &&
           isDateTimeFormat(*styles_[static_cast<size_t>(*index)].numberFormat);
  }
  // Complete only after the last sheet is written, as id() appends to it.
  const std::string& xml() const { return xml_; }

 private:
  // An empty result means the word has no counterpart here, and the caller leaves the attribute
  // out.
  static std::string_view capital(std::string_view word) {
    if (word == "left") return "Left";
    if (word == "right") return "Right";
    if (word == "center") return "Center";
    if (word == "top") return "Top";
    if (word == "bottom") return "Bottom";
    return {};
  }
  void add(const std::string& id, const CellStyle& style) {
    const RawStyle raw = cellStyleToXlsx(style);
    std::string& x = xml_;
    x += "<Style";
    attr(x, "ss:ID", id);
    x += '>';
    if (raw.alignment) {
      x += "<Alignment";
      if (raw.alignment->horizontal && !capital(*raw.alignment->horizontal).empty())
        attr(x, "ss:Horizontal", capital(*raw.alignment->horizontal));
      if (raw.alignment->vertical && !capital(*raw.alignment->vertical).empty())
        attr(x, "ss:Vertical", capital(*raw.alignment->vertical));
      if (raw.alignment->wrapText) attr(x, "ss:WrapText", "1");
      x += "/>";
    }
    if (raw.border) {
      x += "<Borders>";
      const std::pair<std::string_view, const std::optional<RawBorderSide>*> sides[] = {
          {"Top", &raw.border->top}, {"Right", &raw.border->right}, {"Bottom", &raw.border->bottom}, {"Left", &raw.border->left}};
      for (const auto& [position, side] : sides) {
        if (!*side) continue;
        const std::string& s = (*side)->style;
        x += "<Border";
        attr(x, "ss:Position", position);
        // Dashed and dotted keep their pattern and other styles become a plain line. Thick gets
        // weight 3, which comes back as width 2; the rest get weight 1, which comes back as width
        // 1.
        attr(x, "ss:LineStyle", s == "dashed" ? "Dash" : s == "dotted" ? "Dot" : "Continuous");
        attr(x, "ss:Weight", s == "thick" ? "3" : "1");
        attr(x, "ss:Color", "#" + (*side)->color.value_or("000000"));
        x += "/>";
      }
      x += "</Borders>";
    }
    if (raw.font) {
      const RawFont& f = *raw.font;
      x += "<Font";
      if (f.name) attr(x, "ss:FontName", *f.name);
      if (f.sz) attr(x, "ss:Size", *f.sz);
      if (f.color) attr(x, "ss:Color", "#" + *f.color);
      if (f.bold) attr(x, "ss:Bold", "1");
      if (f.italic) attr(x, "ss:Italic", "1");
      if (f.underline) attr(x, "ss:Underline", "Single");
      if (f.strike) attr(x, "ss:StrikeThrough", "1");
      x += "/>";
    }
    if (raw.fill && raw.fill->fgColor) {
      x += "<Interior";
      attr(x, "ss:Color", "#" + *raw.fill->fgColor);
      attr(x, "ss:Pattern", "Solid");
      x += "/>";
    }
    if (raw.numFmt) {
      x += "<NumberFormat";
      attr(x, "ss:Format", *raw.numFmt);
      x += "/>";
    }
    x += "</Style>";
  }

  // A reference, so the list passed in must outlive this object.
  const std::vector<CellStyle>& styles_;
  std::unordered_map<int32_t, std::string> ids_;
  std::string xml_;
};

void writeSheet(const Sheet& sheet, Styles& styles, std::string& out) {
  // One cursor walks these cells forward in step with the rows below, so they must come in row
  // order.
  const SheetCells cells = sheetCells(sheet);
  // Merges by their first cell; the cells they cover have no place in the format.
  std::unordered_map<PackedKey, const MergedRange*> masters;
  std::vector<const MergedRange*> merges;
  if (sheet.mergedCells) {
    for (const MergedRange& m : *sheet.mergedCells) {
      // emplace keeps the first merge when two start at the same cell. The pointers stay valid
      // because the sheet does not change here.
      masters.emplace(packKey(m.startRow, m.startCol), &m);
      merges.push_back(&m);
    }
  }
  auto covered = [&](int32_t row, int32_t col) {
    for (const MergedRange* m : merges) {
      if (row >= m->startRow && row <= m->endRow && col >= m->startCol && col <= m->endCol &&
          !(row == m->startRow && col == m->startCol))
        return true;
    }
    return false;
  };

  out += "<Worksheet";
  attr(out, "ss:Name", sheet.name);
  out += "><Table>";
  for (const auto& [col, info] : sheet.columns) {
    out += "<Column";
    attr(out, "ss:Index", static_cast<double>(col + 1));
    attr(out, "ss:Width", points(info.width));
    out += "/>";
  }
  // Rows in order: those with cells or a merge's first cell, and those with only a height.
  std::vector<int32_t> rows;
  for (const ExportCell& e : cells.cells) {
    if (rows.empty() || rows.back() != e.row) rows.push_back(e.row);
  }
  // A merge can start in a row without cells and a height can stand alone, so rows come from three
  // sources. Sorting first lets unique drop the repeats, which need not be neighbours before.
  for (const MergedRange* m : merges) rows.push_back(m->startRow);
  for (const auto& [row, info] : sheet.rows) rows.push_back(row);
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());

  size_t next = 0;
  // Starting at -1 makes row 0 the expected first row. After row 1, row 4 is written with ss:Index
  // 5.
  int32_t previousRow = -1;
  for (int32_t row : rows) {
    out += "<Row";
    // Rows and cells name their index only after a gap.
    if (row != previousRow + 1) attr(out, "ss:Index", static_cast<double>(row + 1));
    previousRow = row;
    if (auto it = sheet.rows.find(row); it != sheet.rows.end()) {
      // Without this the reader takes the height as automatic and drops it.
      attr(out, "ss:AutoFitHeight", "0");
      attr(out, "ss:Height", points(it->second.height));
    }
    out += '>';
    // The row's cells, and merges starting in it that have no cell.
    std::vector<std::pair<int32_t, const Cell*>> line;
    while (next < cells.cells.size() && cells.cells[next].row < row) ++next;
    for (size_t i = next; i < cells.cells.size() && cells.cells[i].row == row; ++i)
      line.emplace_back(cells.cells[i].col, cells.cells[i].cell);
    // A merge needs a Cell element to carry its attributes, so one is added with a null cell. The
    // check also sees entries added here, so two merges with the same start give one element.
    for (const MergedRange* m : merges) {
      if (m->startRow == row && std::none_of(line.begin(), line.end(), [&](const auto& c) { return c.first == m->startCol; }))
        line.emplace_back(m->startCol, nullptr);
    }
    // The added entries stand at the end, and the gap test below needs rising columns.
    std::sort(line.begin(), line.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // The column a reader expects next. A merge of C1:D1 moves it to 4, so a cell in E1 needs no
    // index. A covered cell is skipped without moving it: below a merge of A1:B2, C2 still finds 0
    // and is written with ss:Index 3.
    int32_t nextCol = 0;
    for (const auto& [col, cell] : line) {
      if (!merges.empty() && covered(row, col)) continue;
      out += "<Cell";
      if (col != nextCol) attr(out, "ss:Index", static_cast<double>(col + 1));
      nextCol = col + 1;
      const std::optional<int32_t> styleIndex = cell ? cell->styleIndex() : std::nullopt;
      if (const std::string id = styles.id(styleIndex); !id.empty()) attr(out, "ss:StyleID", id);
      if (auto it = masters.find(packKey(row, col)); it != masters.end()) {
        if (it->second->endCol > col) {
          attr(out, "ss:MergeAcross", static_cast<double>(it->second->endCol - col));
          nextCol = it->second->endCol + 1;
        }
        if (it->second->endRow > row) attr(out, "ss:MergeDown", static_cast<double>(it->second->endRow - row));
      }
      if (!cell) {
        out += "/>";
        continue;
      }
      if (cell->hasFormula()) {
        // Relative references become offsets, so the conversion needs the cell's own position. The
        // stored formula has no equals sign.
        attr(out, "ss:Formula", "=" + a1ToR1c1(*cell->formula(), row, col));
        if (auto it = cells.spills.find(packKey(row, col)); it != cells.spills.end()) {
          // From the formula's cell to the farthest cell its result fills, counted from the formula.
          std::string range = "RC:R";
          // A result filling A10:B11 gives RC:R[1]C[1]; one filling a single row of two columns
          // gives RC:RC[1], since an offset of zero is left out.
          if (it->second.lastRow > row) range += "[" + std::to_string(it->second.lastRow - row) + "]";
          range += "C";
          if (it->second.lastCol > col) range += "[" + std::to_string(it->second.lastCol - col) + "]";
          attr(out, "ss:ArrayRange", range);
        }
      }
      const CellValue& shown = cell->shownValue();
      // A type left empty means no Data element: a blank, an empty text or a number that is not
      // finite. The Cell is still written for its style, formula or merge.
      std::string type, data;
      if (const double* n = shown.ifNumber()) {
        // Whether a number is a date rests on its format alone. A date whose serial is below 0
        // goes out as a plain number.
        const bool date = styles.isDate(styleIndex);
        const double v = exportedNumber(*n, date);
        if (!std::isfinite(v)) {
          type.clear();
        } else if (date && v >= 0) {
          type = "DateTime";
          data = isoDateTimeFromSerial(v);
          // A whole day has ten characters: 2024-06-14 becomes 2024-06-14T00:00:00.000. A text
          // that already has a fraction keeps it.
          if (data.size() == 10) data += "T00:00:00";
          data += data.find('.') == std::string::npos ? ".000" : "";
        } else {
          type = "Number";
          js::appendNumber(data, v);
        }
      } else if (const bool* b = shown.ifBool()) {
        type = "Boolean";
        data = *b ? "1" : "0";
      } else if (const std::string* t = shown.ifText(); t && !t->empty()) {
        // The same characters in a cell without a formula stay a String.
        type = cell->hasFormula() && std::find(kErrorValues.begin(), kErrorValues.end(), *t) != kErrorValues.end()
                   ? "Error"
                   : "String";
        data = *t;
      }
      if (type.empty()) {
        out += "/>";
        continue;
      }
      out += "><Data";
      attr(out, "ss:Type", type);
      out += '>';
      appendXmlText(out, data);
      out += "</Data></Cell>";
    }
    out += "</Row>";
  }
  out += "</Table></Worksheet>";
}

}  // namespace

std::string writeSpreadsheetMl(const std::vector<Sheet>& sheets, const std::vector<CellStyle>& styles) {
  if (sheets.empty()) throw std::runtime_error("The workbook has no sheets.");
  Styles table(styles);
  std::string body;
  size_t cells = 0;
  for (const Sheet& sheet : sheets) cells += sheet.cells.size();
  body.reserve(cells * 56 + 4096);
  for (const Sheet& sheet : sheets) writeSheet(sheet, table, body);
  std::string out;
  out.reserve(body.size() + table.xml().size() + 1024);
  // The ID Default cannot clash with the collected ones, which start with s.
  out +=
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
      "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
      "xmlns:x=\"urn:schemas-microsoft-com:office:excel\" xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\" "
      "xmlns:html=\"http://www.w3.org/TR/REC-html40\"><Styles><Style ss:ID=\"Default\" ss:Name=\"Normal\"/>";
  out += table.xml();
  out += "</Styles>";
  out += body;
  out += "</Workbook>";
  return out;
}

}  // namespace vg
