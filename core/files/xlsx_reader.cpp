/*
 * Turns a zip-packaged workbook into calls on a ForeignWorkbookSink. readXlsx finds the workbook
 * part through the package relationships, then reads the sheet list, the shared strings and the
 * styles before the worksheets, because cells refer to strings and styles by index. Each XML part
 * is streamed in pieces into an XmlHandler subclass that keeps its place in flags and pointers
 * between start, text and end. The worksheet handler reports to the sink as it parses, while the
 * other handlers collect into vectors that readXlsx passes on or looks up. Zip and XML errors
 * raised on the way leave as ForeignFileError through rethrowPackageFailure.
 */
#include "core/files/xlsx_reader.h"

#include <charconv>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/files/import_budget.h"
#include "core/files/style_mapping.h"
#include "core/files/xml_stream.h"
#include "core/files/xml_writer.h"
#include "core/files/zip_archive.h"
#include "core/formula/shift.h"

namespace vg {
namespace {

// Relationship types are compared by these endings only, because the URI in front of them differs
// between the transitional and strict forms of the format.
constexpr std::string_view kOfficeDocumentType = "/officeDocument";
constexpr std::string_view kWorksheetType = "/worksheet";
constexpr std::string_view kSharedStringsType = "/sharedStrings";
constexpr std::string_view kStylesType = "/styles";
constexpr std::string_view kVbaType = "/vbaProject";

// Being noreturn, it lets callers go on using a value right after the check that rejected the bad
// one. The message reads like "The workbook is damaged (workbook: too many sheets)."
[[noreturn]] void corrupt(std::string_view part, std::string_view why) {
  throw ForeignFileError("The workbook is damaged (" + std::string(part) + ": " + std::string(why) + ").");
}

// `absent` is the answer for a missing or empty attribute: `<b/>` passes true and so means bold,
// while date1904 passes false. Any text other than "0" and "false" counts as true.
bool flagValue(std::string_view v, bool absent) {
  if (v.empty()) return absent;
  return v != "0" && v != "false";
}

// std::from_chars accepts neither leading blanks nor a plus sign, so both are removed first.
std::optional<double> parseNumber(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n'))
    text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text has to be consumed, so "12abc" gives nothing, and so does "1e999", which is out
  // of range for a double.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

// Stricter than parseNumber: blanks or a plus sign make it fail, as does a value that overflows
// long long.
std::optional<long long> parseInteger(std::string_view text) {
  long long v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

// "A1:C3" or "B2".
bool parseRange(std::string_view text, ForeignRange& range) {
  // Without a colon, substr(0, npos) is the whole text, so a single address goes through the same
  // call.
  const size_t colon = text.find(':');
  if (!parseCellAddress(text.substr(0, colon), range.firstRow, range.firstCol)) return false;
  if (colon == std::string_view::npos) {
    range.lastRow = range.firstRow;
    range.lastCol = range.firstCol;
    return true;
  }
  if (!parseCellAddress(text.substr(colon + 1), range.lastRow, range.lastCol)) return false;
  // Corners given in reverse are put in order: "C3:A1" becomes rows 0 to 2 and columns 0 to 2.
  // Code using the range relies on first <= last.
  if (range.lastRow < range.firstRow) std::swap(range.lastRow, range.firstRow);
  if (range.lastCol < range.firstCol) std::swap(range.lastCol, range.firstCol);
  return true;
}

// A part name from a relationship target, relative to the folder of `source` ("" for the package).
std::string resolveTarget(std::string_view source, std::string_view target) {
  std::string t(target);
  for (char& c : t) {
    if (c == '\\') c = '/';
  }
  std::vector<std::string> parts;
  // Appends the segments of a path to `parts`, dropping empty ones and "." and letting ".." remove
  // the one before. With source "xl/workbook.xml", the target "worksheets/sheet1.xml" gives
  // "xl/worksheets/sheet1.xml" and "../a.xml" gives "a.xml".
  auto push = [&](std::string_view path) {
    size_t start = 0;
    while (start <= path.size()) {
      size_t slash = path.find('/', start);
      if (slash == std::string_view::npos) slash = path.size();
      const std::string_view seg = path.substr(start, slash - start);
      if (seg == "..") {
        if (!parts.empty()) parts.pop_back();  // never above the package root
      } else if (!seg.empty() && seg != ".") {
        parts.emplace_back(seg);
      }
      start = slash + 1;
    }
  };
  // A target with a leading slash counts from the package root, so the folder of the source is
  // left out.
  if (t.empty() || t.front() != '/') {
    const size_t slash = source.rfind('/');
    if (slash != std::string_view::npos) push(source.substr(0, slash));
  }
  push(t);
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += '/';
    out += p;
  }
  return out;
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels", and the empty name that stands for the
// package gives "_rels/.rels".
std::string relsPartOf(std::string_view part) {
  const size_t slash = part.rfind('/');
  if (slash == std::string_view::npos) return "_rels/" + std::string(part) + ".rels";
  return std::string(part.substr(0, slash)) + "/_rels/" + std::string(part.substr(slash + 1)) + ".rels";
}

// The part is parsed while it is unpacked, so it is not held in memory as a whole. Text can reach
// a handler in several pieces, which is why the text() methods append rather than assign.
void streamPart(ZipReader& zip, const std::string& part, XmlHandler& handler) {
  XmlStream stream(handler, part);
  zip.read(part, [&](std::string_view piece) { stream.feed(piece); });
  stream.finish();
}

// ---- relationships ----
struct Relationship {
  std::string id, type, target;
};
class RelsHandler : public XmlHandler {
 public:
  std::vector<Relationship> rels;
  void start(std::string_view name, const XmlAttributes& a) override {
    // External targets name something outside the package and could not be looked up as a part.
    if (name != "Relationship" || a.get("TargetMode") == "External") return;
    rels.push_back({std::string(a.get("Id")), std::string(a.get("Type")), std::string(a.get("Target"))});
  }
  void end(std::string_view) override {}
};

// A part without a relationships part gives an empty list. Targets come back already resolved, so
// callers can hand them straight to the zip reader.
std::vector<Relationship> readRels(ZipReader& zip, const std::string& source) {
  const std::string part = relsPartOf(source);
  RelsHandler handler;
  if (zip.has(part)) streamPart(zip, part, handler);
  for (auto& r : handler.rels) r.target = resolveTarget(source, r.target);
  // A member of a local object is not moved implicitly on return; without std::move the vector
  // would be copied.
  return std::move(handler.rels);
}

// Returns the first match or nullptr. The pointer refers into `rels`, so the vector must outlive
// it and stay unchanged.
const Relationship* relOfType(const std::vector<Relationship>& rels, std::string_view suffix) {
  for (const auto& r : rels) {
    if (r.type.ends_with(suffix)) return &r;
  }
  return nullptr;
}

// ---- workbook ----
struct SheetEntry {
  std::string name, rid;
};
class WorkbookHandler : public XmlHandler {
 public:
  // Kept in document order, which is the order in which readXlsx reports the sheets.
  std::vector<SheetEntry> sheets;
  bool date1904 = false;
  void start(std::string_view name, const XmlAttributes& a) override {
    if (name == "sheet") {
      if (sheets.size() >= kMaxForeignSheets) corrupt("workbook", "too many sheets");
      const char* rid = a.find("id");
      sheets.push_back({std::string(a.get("name")), rid ? rid : ""});
    } else if (name == "workbookPr") {
      date1904 = flagValue(a.get("date1904"), false);
    }
  }
  void end(std::string_view) override {}
};

// ---- shared strings ----
class SharedStringsHandler : public XmlHandler {
 public:
  // `out` is held by reference and filled while parsing, so it must outlive the handler.
  SharedStringsHandler(std::vector<std::string>& out, std::string part) : out_(out), part_(std::move(part)) {}
  void start(std::string_view name, const XmlAttributes&) override {
    if (name == "si") {
      current_.clear();
      inItem_ = true;
    } else if (name == "t") {
      inText_ = true;
    } else if (name == "rPh") {
      ++phonetic_;
    }
  }
  void end(std::string_view name) override {
    if (name == "si") {
      // Each item adds one entry, even when it is empty, because cells refer to strings by
      // position. Escapes are decoded only once the item is complete, since one may be split
      // between two pieces of text.
      out_.push_back(decodeXmlHexEscapes(current_));
      inItem_ = false;
    } else if (name == "t") {
      inText_ = false;
    } else if (name == "rPh") {
      --phonetic_;
    }
  }
  void text(std::string_view piece) override {
    // Rich text runs are joined; phonetic guides are not part of the text.
    if (inItem_ && inText_ && phonetic_ == 0) {
      // Checked before appending, so the buffer cannot grow past the limit however many runs an
      // item has.
      if (current_.size() + piece.size() > kMaxCellTextChars) corrupt(part_, "text too long");
      current_.append(piece);
    }
  }

 private:
  std::vector<std::string>& out_;
  std::string part_;
  std::string current_;
  bool inItem_ = false, inText_ = false;
  int phonetic_ = 0;
};

// ---- styles ----
struct XfRecord {
  // An id that is missing or not an integer stays 0, which styles() treats as nothing to apply.
  long long fontId = 0, fillId = 0, borderId = 0, numFmtId = 0;
  std::optional<RawAlignment> alignment;
};

// Collects the style tables section by section and joins them in styles() after parsing, when the
// fonts, fills, borders and formats that an xf refers to are all known.
class StylesHandler : public XmlHandler {
 public:
  std::vector<RawFont> fonts;
  std::vector<RawFill> fills;
  std::vector<RawBorder> borders;
  std::map<long long, std::string> numFmts;
  std::vector<XfRecord> xfs;

  void start(std::string_view name, const XmlAttributes& a) override {
    if (isSection(name)) {
      // Only the outermost section counts. An extLst nested in cellXfs leaves section_ at
      // "cellXfs", and its end tag does not clear it. Knowing which section is open also keeps the
      // xf records of cellStyleXfs out of `xfs`.
      if (section_.empty()) section_ = std::string(name);
      return;
    }
    if (section_.empty()) return;
    if (section_ == "numFmts" && name == "numFmt") {
      if (auto id = parseInteger(a.get("numFmtId"))) numFmts[*id] = std::string(a.get("formatCode"));
    } else if (section_ == "fonts") {
      fontChild(name, a);
    } else if (section_ == "fills") {
      if (name == "fill") {
        bound(fills.size());
        fills.emplace_back();
      } else if (!fills.empty() && name == "patternFill") {
        if (const char* p = a.find("patternType")) fills.back().patternType = p;
      } else if (!fills.empty() && name == "fgColor") {
        // Only a literal rgb value is taken. A fill whose colour is given in another way keeps
        // fgColor unset, and styles() then leaves the fill out.
        if (const char* rgb = a.find("rgb")) fills.back().fgColor = rgb;
      }
    } else if (section_ == "borders") {
      borderChild(name, a);
    } else if (section_ == "cellXfs") {
      if (name == "xf") {
        bound(xfs.size());
        XfRecord xf;
        xf.fontId = parseInteger(a.get("fontId")).value_or(0);
        xf.fillId = parseInteger(a.get("fillId")).value_or(0);
        xf.borderId = parseInteger(a.get("borderId")).value_or(0);
        xf.numFmtId = parseInteger(a.get("numFmtId")).value_or(0);
        // Every xf is stored, even one with nothing set, because the `s` attribute of a cell is an
        // index into this list.
        xfs.push_back(std::move(xf));
      } else if (name == "alignment" && !xfs.empty() && !xfs.back().alignment) {
        RawAlignment al;
        if (const char* h = a.find("horizontal")) al.horizontal = h;
        if (const char* v = a.find("vertical")) al.vertical = v;
        const std::string_view wrap = a.get("wrapText");
        al.wrapText = wrap == "1" || wrap == "true";
        xfs.back().alignment = std::move(al);
      }
    }
  }
  void end(std::string_view name) override {
    if (name == section_) section_.clear();
    if (name == "font") inFont_ = false;
    // Once a side is closed, a colour that follows must no longer be written to it.
    if (section_ == "borders" && isSide(name)) side_ = nullptr;
  }

  // Gives one style per xf in the same order, so its indexes match those the cells use.
  std::vector<ForeignStyle> styles() const {
    std::vector<ForeignStyle> out;
    out.reserve(xfs.size());
    for (const XfRecord& xf : xfs) {
      ForeignStyle style;
      RawStyle& raw = style.raw;
      // The test for > 0 comes first, so a negative id never reaches the cast to size_t. Id 0 and
      // ids past the end of the table leave the font unset; fills and borders follow the same
      // rule.
      if (xf.fontId > 0 && static_cast<size_t>(xf.fontId) < fonts.size() && fonts[xf.fontId].any()) {
        raw.font = fonts[xf.fontId];
      }
      if (xf.fillId > 0 && static_cast<size_t>(xf.fillId) < fills.size() && fills[xf.fillId].fgColor) {
        raw.fill = fills[xf.fillId];
      }
      if (xf.borderId > 0 && static_cast<size_t>(xf.borderId) < borders.size() &&
          borders[xf.borderId].any()) {
        raw.border = borders[xf.borderId];
      }
      // A format declared in the file wins over the standard one with the same id. An undeclared
      // id is kept as a number, and its code is filled in only when standardNumberFormatCode knows
      // it.
      if (xf.numFmtId > 0) {
        auto it = numFmts.find(xf.numFmtId);
        if (it != numFmts.end()) {
          // Some writers give even plain cells a format of their own that says "General".
          if (it->second != "General") {
            raw.numFmt = it->second;
            style.numberFormat = it->second;
          }
        } else {
          // Clamped to 1 << 30 before narrowing, as the id was parsed as a long long and might not
          // fit an int.
          raw.numFmtId = static_cast<int>(std::min<long long>(xf.numFmtId, 1 << 30));
          if (auto code = standardNumberFormatCode(static_cast<int>(*raw.numFmtId)))
            style.numberFormat = *code;
        }
      }
      raw.alignment = xf.alignment;
      out.push_back(std::move(style));
    }
    return out;
  }

 private:
  static bool isSection(std::string_view n) {
    return n == "numFmts" || n == "fonts" || n == "fills" || n == "borders" || n == "cellXfs" ||
           n == "cellStyleXfs" || n == "dxfs" || n == "cellStyles" || n == "colors" || n == "extLst" ||
           n == "tableStyles";
  }
  static bool isSide(std::string_view n) {
    return n == "top" || n == "right" || n == "bottom" || n == "left" || n == "start" || n == "end";
  }
  // Called with the current size just before a record is added, so a table holds at most
  // kMaxForeignStyles entries.
  static void bound(size_t n) {
    if (n >= kMaxForeignStyles) corrupt("xl/styles.xml", "too many style records");
  }
  void fontChild(std::string_view name, const XmlAttributes& a) {
    if (name == "font") {
      bound(fonts.size());
      fonts.emplace_back();
      inFont_ = true;
      fontColorSeen_ = false;
      return;
    }
    // Skips elements that are not inside a font, which would otherwise alter the last one read.
    if (!inFont_ || fonts.empty()) return;
    RawFont& f = fonts.back();
    if (name == "b") f.bold = flagValue(a.get("val"), true);
    if (name == "i") f.italic = flagValue(a.get("val"), true);
    if (name == "u") f.underline = true;
    if (name == "strike") f.strike = true;
    // The first size that parses is kept; a malformed one leaves the field open for a later
    // element.
    if (name == "sz" && !f.sz) f.sz = parseNumber(a.get("val"));
    if (name == "name" && !f.name) {
      if (const char* v = a.find("val")) f.name = v;
    }
    if (name == "color" && !fontColorSeen_) {
      // Set even when the colour has no rgb value, so only the first color element of a font is
      // ever considered.
      fontColorSeen_ = true;
      if (const char* rgb = a.find("rgb")) f.color = rgb;
    }
  }
  void borderChild(std::string_view name, const XmlAttributes& a) {
    if (name == "border") {
      bound(borders.size());
      borders.emplace_back();
      // side_ points into the borders vector, and emplace_back may have moved its elements, so the
      // old pointer must be dropped.
      side_ = nullptr;
      return;
    }
    if (borders.empty()) return;
    RawBorder& b = borders.back();
    if (isSide(name)) {
      side_ = nullptr;
      const char* style = a.find("style");
      // A side without a line stays unset, and as side_ is already null, a colour inside it is
      // ignored.
      if (!style || std::string_view(style) == "none") return;
      // "end" shares the slot of "right". The final branch takes both "left" and "start", which
      // are the only sides remaining there.
      std::optional<RawBorderSide>& slot = name == "top"                        ? b.top
                                           : name == "bottom"                   ? b.bottom
                                           : (name == "right" || name == "end") ? b.right
                                                                                : b.left;
      slot = RawBorderSide{style, std::nullopt};
      side_ = &*slot;
      sideColorSeen_ = false;
    } else if (name == "color" && side_ && !sideColorSeen_) {
      sideColorSeen_ = true;
      if (const char* rgb = a.find("rgb")) side_->color = rgb;
    }
  }

  std::string section_;
  bool inFont_ = false, fontColorSeen_ = false, sideColorSeen_ = false;
  // Refers to the open side within the last border, or is null when no side is open.
  RawBorderSide* side_ = nullptr;
};

// ---- worksheets ----
struct SharedFormula {
  // The group's formula as written for the cell at `row` and `col`, with its prefixes already
  // stripped. Other members of the group shift it by their distance from that cell.
  std::string text;
  int32_t row = 0, col = 0;
};

// Reads one worksheet. beginCell resets the state of a cell, text() gathers its value and formula,
// and endCell interprets them and sends the cell on. Shared formulas and array ranges outlive the
// cell because later cells depend on them, so each sheet needs its own handler.
class WorksheetHandler : public XmlHandler {
 public:
  // `partBytes`: the part's size as the package declares it.
  WorksheetHandler(ForeignWorkbookSink& sink, const std::vector<std::string>& strings, size_t styleCount,
                   std::string part, uint64_t partBytes)
      : sink_(sink), strings_(strings), styleCount_(styleCount), part_(std::move(part)), partBytes_(partBytes) {}

  void start(std::string_view name, const XmlAttributes& a) override {
    // Inside a cell only its own children matter; the return keeps them from being taken for
    // sheet-level elements.
    if (inCell_) {
      if (name == "v") {
        collect_ = &value_;
      } else if (name == "f") {
        collect_ = &formula_;
        hasFormula_ = true;
        formulaType_ = a.get("t");
        formulaRef_ = a.get("ref");
        formulaSi_ = a.get("si");
      } else if (name == "is") {
        inInline_ = true;
      } else if (name == "t" && inInline_ && phonetic_ == 0) {
        // value_ is not cleared here, so the runs of a rich inline string join into one text.
        collect_ = &value_;
      } else if (name == "rPh") {
        ++phonetic_;
      }
      return;
    }
    if (name == "c") {
      beginCell(a);
    } else if (name == "row") {
      beginRow(a);
    } else if (name == "dimension") {
      ForeignRange r;
      if (parseRange(a.get("ref"), r)) {
        sink_.declaredRange(r);
        // A cell kept takes at least `<c s="1"/>`: the part's size bounds how many a lying range may
        // make room for.
        const double area = (static_cast<double>(r.lastRow) - r.firstRow + 1) * (r.lastCol - r.firstCol + 1);
        // For example, a 2,000-byte part that claims A1:Z1000 announces 200 cells rather than
        // 26,000. The area is computed in double so that the product cannot overflow an int32_t.
        sink_.expectCells(std::min(area, static_cast<double>(partBytes_) / 10));
      }
    } else if (name == "pane") {
      const std::string_view state = a.get("state");
      // Only in the frozen states are the splits counts of rows and columns; an ordinary split
      // pane gives them as distances.
      if (state == "frozen" || state == "frozenSplit") {
        const double rows = parseNumber(a.get("ySplit")).value_or(0);
        const double cols = parseNumber(a.get("xSplit")).value_or(0);
        // The range test has to come before the casts to int32_t. A pane with both counts at zero
        // is not reported.
        if (rows >= 0 && cols >= 0 && rows <= kMaxForeignRows && cols <= kMaxForeignColumns &&
            (rows || cols)) {
          sink_.frozen(static_cast<int32_t>(rows), static_cast<int32_t>(cols));
        }
      }
    } else if (name == "col") {
      const auto first = parseInteger(a.get("min")), last = parseInteger(a.get("max"));
      const auto width = parseNumber(a.get("width"));
      const std::string_view custom = a.get("customWidth");
      // A missing customWidth is accepted; only an explicit "0" or "false" drops the width.
      if (!first || !last || !width || *first < 1 || *last < *first || custom == "0" || custom == "false")
        return;
      // The file counts columns from 1 and includes the last: min 2 and max 4 become columns 1 to
      // 3. The last column is clamped because a range may run past the supported width.
      sink_.columnWidth(static_cast<int32_t>(*first - 1),
                        static_cast<int32_t>(std::min<long long>(*last, kMaxForeignColumns) - 1), *width,
                        false);
    } else if (name == "mergeCell") {
      ForeignRange r;
      // Unlike the dimension, which is only a hint and is skipped when unreadable, a bad merge
      // range rejects the workbook.
      if (!parseRange(a.get("ref"), r)) corrupt(part_, "bad merge range");
      if (++merges_ > kMaxForeignMerges) corrupt(part_, "too many merged ranges");
      sink_.merge(r);
    }
  }

  void end(std::string_view name) override {
    if (inCell_) {
      if (name == "v" || name == "f" || name == "t") {
        collect_ = nullptr;
      } else if (name == "is") {
        inInline_ = false;
      } else if (name == "rPh") {
        --phonetic_;
      } else if (name == "c") {
        endCell();
      }
    }
  }

  void text(std::string_view piece) override {
    // Text outside the value and formula elements, such as line breaks between tags, arrives with
    // collect_ null and is dropped.
    if (collect_ && phonetic_ == 0) {
      if (collect_->size() + piece.size() > kMaxCellTextChars) corrupt(part_, "text too long");
      collect_->append(piece);
    }
  }

 private:
  void beginRow(const XmlAttributes& a) {
    if (const char* r = a.find("r")) {
      const auto n = parseInteger(r);
      if (!n || *n < 1 || *n > kMaxForeignRows) corrupt(part_, "bad row number");
      row_ = static_cast<int32_t>(*n - 1);
    } else {
      // A row without a number follows the previous one; row_ starts at -1, so the first such row
      // is 0.
      ++row_;
      if (row_ >= kMaxForeignRows) corrupt(part_, "too many rows");
    }
    // A cell without an address increments col_ first, so the first one in the row lands in column
    // 0.
    col_ = -1;
    const std::string_view custom = a.get("customHeight");
    if (const char* ht = a.find("ht"); ht && custom != "0" && custom != "false") {
      // A malformed or negative height is ignored, while a bad row number above is an error, since
      // it would misplace cells.
      if (auto h = parseNumber(ht); h && *h >= 0) sink_.rowHeight(row_, *h, false);
    }
  }

  void beginCell(const XmlAttributes& a) {
    inCell_ = true;
    value_.clear();
    formula_.clear();
    hasFormula_ = false;
    formulaType_.clear();
    formulaRef_.clear();
    formulaSi_.clear();
    phonetic_ = 0;
    // One pass over the attributes (the first of a name counts, as with find()).
    std::string_view r, s, t;
    // These flags tell a missing attribute from an empty one: without `r` the position is counted,
    // but r="" is rejected as a bad address.
    bool hasR = false, hasS = false, hasT = false;
    a.each([&](std::string_view n, std::string_view v) {
      if (n.size() != 1) return;
      if (n[0] == 'r' && !hasR) {
        r = v;
        hasR = true;
      } else if (n[0] == 's' && !hasS) {
        s = v;
        hasS = true;
      } else if (n[0] == 't' && !hasT) {
        t = v;
        hasT = true;
      }
    });
    if (hasR) {
      int32_t row = 0, col = 0;
      // The quoted address is cut to 20 characters to keep the message short whatever the file
      // contains.
      if (!parseCellAddress(r, row, col)) corrupt(part_, "bad cell address " + std::string(r.substr(0, 20)));
      // A cell names its own row; the row element's number is only the default.
      row_ = row;
      // Counting goes on from here, so a cell without an address after C5 becomes D5.
      col_ = col;
    } else {
      if (row_ < 0) row_ = 0;
      if (++col_ >= kMaxForeignColumns) corrupt(part_, "too many columns");
    }
    type_ = t;
    style_ = -1;
    if (hasS) {
      const auto index = parseInteger(s);
      if (!index || *index < 0) corrupt(part_, "bad style index");
      // An index past the style list gives no style.
      if (static_cast<size_t>(*index) < styleCount_) style_ = static_cast<int32_t>(*index);
    }
  }

  // The order matters: formulaText_ is cleared, takeFormula may fill it and record an array range,
  // and insideArray then relies on both. A cell with neither value nor formula is still sent, so
  // that its style is not lost.
  void endCell() {
    inCell_ = false;
    ForeignCell cell;
    cell.row = row_;
    cell.col = col_;
    cell.style = style_;
    formulaText_.clear();
    if (hasFormula_) takeFormula();
    if (insideArray()) {
      // The rest of an array formula's range fills from its first cell when it is calculated.
      cell.type = ForeignCellType::kStub;
      sink_.cell(cell);
      return;
    }
    cell.formula = formulaText_;
    if (type_ == "s") {
      const auto index = parseInteger(value_);
      if (!value_.empty()) {
        // An index past the string list is an error, in contrast to one past the style list,
        // because the text of the cell would be lost. An empty value leaves the cell without text.
        if (!index || *index < 0 || static_cast<size_t>(*index) >= strings_.size()) {
          corrupt(part_, "bad shared string index");
        }
        cell.type = ForeignCellType::kText;
        cell.text = strings_[static_cast<size_t>(*index)];
      }
    } else if (type_ == "str" || type_ == "inlineStr") {
      decoded_ = decodeXmlHexEscapes(value_);
      // Both kinds are set even when the text is empty, so an empty string stays distinct from a
      // cell without a value.
      cell.type = type_ == "str" ? ForeignCellType::kFormulaString : ForeignCellType::kText;
      cell.text = decoded_;
    } else if (type_ == "b") {
      if (!value_.empty()) {
        cell.type = ForeignCellType::kBoolean;
        cell.boolean = value_ != "0" && value_ != "false";
      }
    } else if (type_ == "e") {
      if (!value_.empty()) {
        cell.type = ForeignCellType::kError;
        cell.text = value_;
      }
    } else if (type_ == "d") {
      if (!value_.empty()) {
        cell.type = ForeignCellType::kDate;
        cell.text = value_;
      }
    } else if (!value_.empty()) {
      // Reached for cells without a type, for "n" and for types not handled above; all of them
      // must hold a number.
      const auto number = parseNumber(value_);
      if (!number) corrupt(part_, "malformed number");
      cell.type = ForeignCellType::kNumber;
      cell.number = *number;
    }
    sink_.cell(cell);
  }

  // Sets formulaText_ from the formula just read, or leaves it empty when there is none to keep,
  // in which case the cell is reported with its stored value only.
  void takeFormula() {
    const int32_t row = row_, col = col_;
    if (formulaType_ == "shared") {
      const std::string si(formulaSi_);
      if (!formula_.empty()) {
        // The cell that carries the text defines the group. Giving text again for the same index
        // replaces the group for the cells that follow.
        shared_[si] = {stripFormulaPrefixes(formula_), row, col};
        formulaText_ = shared_[si].text;
      } else if (auto it = shared_.find(si); it != shared_.end()) {
        ShiftScope scope;
        scope.everySheet = true;
        formulaText_ =
            shiftFormulaReferences(it->second.text, row - it->second.row, col - it->second.col, 0, 0, scope);
      }
      return;
    }
    if (formulaType_ == "dataTable") return;
    if (formulaType_ == "array" && !formula_.empty()) {
      ForeignRange r;
      // A range of a single cell is not recorded, as no other cell would have to be filled from
      // it. For "B2:B4", B2 keeps the formula and B3 and B4 become stubs.
      if (parseRange(formulaRef_, r) && (r.lastRow > r.firstRow || r.lastCol > r.firstCol)) {
        arrays_.push_back(r);
      }
    }
    if (!formula_.empty()) formulaText_ = stripFormulaPrefixes(formula_);
  }

  bool insideArray() {
    // A cell with a formula of its own keeps it, even inside the range of an array.
    if (arrays_.empty() || !formulaText_.empty()) return false;
    // Rows arrive in order, so ranges that ended above this row are done.
    std::erase_if(arrays_, [&](const ForeignRange& r) { return r.lastRow < row_; });
    for (const ForeignRange& r : arrays_) {
      if (row_ >= r.firstRow && row_ <= r.lastRow && col_ >= r.firstCol && col_ <= r.lastCol &&
          !(row_ == r.firstRow && col_ == r.firstCol)) {
        return true;
      }
    }
    return false;
  }

  ForeignWorkbookSink& sink_;
  const std::vector<std::string>& strings_;
  size_t styleCount_;
  std::string part_;
  uint64_t partBytes_;
  int32_t row_ = -1, col_ = -1;
  bool inCell_ = false, inInline_ = false, hasFormula_ = false;
  int phonetic_ = 0;
  std::string value_, formula_, formulaText_, decoded_;
  // Where text() appends at the moment: value_, formula_, or nowhere when null.
  std::string* collect_ = nullptr;
  std::string type_;
  std::string formulaType_, formulaRef_, formulaSi_;
  int32_t style_ = -1;
  size_t merges_ = 0;
  std::unordered_map<std::string, SharedFormula> shared_;
  std::vector<ForeignRange> arrays_;
};

}  // namespace

// Accepts upper or lower case and a `$` before either half, and gives zero-based numbers. `row`
// and `col` are written only on success.
bool parseCellAddress(std::string_view text, int32_t& row, int32_t& col) {
  size_t i = 0;
  int64_t c = 0;
  if (i < text.size() && text[i] == '$') ++i;
  const size_t letters = i;
  while (i < text.size() && ((text[i] >= 'A' && text[i] <= 'Z') || (text[i] >= 'a' && text[i] <= 'z'))) {
    if (i - letters >= 3) return false;
    // Base 26 with A as 1: "AB" is 1 * 26 + 2 = 28, so column 27. OR with 0x20 turns a capital
    // into its small letter.
    c = c * 26 + ((text[i] | 0x20) - 'a' + 1);
    ++i;
  }
  if (i == letters) return false;
  if (i < text.size() && text[i] == '$') ++i;
  const size_t digits = i;
  int64_t r = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    // At most eight digits are read, so the number stays far below overflow before it is compared
    // with the row limit.
    if (i - digits >= 8) return false;
    r = r * 10 + (text[i] - '0');
    ++i;
  }
  if (i == digits || i != text.size() || r < 1 || r > kMaxForeignRows || c > kMaxForeignColumns) return false;
  row = static_cast<int32_t>(r - 1);
  col = static_cast<int32_t>(c - 1);
  return true;
}

std::string stripFormulaPrefixes(std::string_view formula) {
  static constexpr std::string_view kPrefixes[] = {"_xlfn.", "_xlws.", "_xludf."};
  std::string out;
  out.reserve(formula.size());
  bool inString = false;
  for (size_t i = 0; i < formula.size();) {
    const char c = formula[i];
    // A doubled quote inside a string toggles twice, so the state is right again after it.
    if (c == '"') inString = !inString;
    if (!inString && c == '_') {
      bool cut = false;
      for (std::string_view p : kPrefixes) {
        if (formula.substr(i, p.size()).size() == p.size()) {
          bool same = true;
          for (size_t k = 0; k < p.size(); ++k) {
            // OR with 0x20 makes the comparison ignore case and leaves the dot unchanged.
            if ((formula[i + k] | 0x20) != (p[k] | 0x20)) same = false;
          }
          if (same) {
            i += p.size();
            cut = true;
            break;
          }
        }
      }
      // `i` already stands after the prefix, so a second one directly behind it is cut as well:
      // "_xlfn._xlws.SORT(A1)" becomes "SORT(A1)".
      if (cut) continue;
    }
    out += c;
    ++i;
  }
  return out;
}

ForeignFormat sniffForeignFormat(std::string_view bytes) {
  // The second signature is that of an archive without entries. A zip that does not look like ODS
  // is reported as XLSX without further proof; readXlsx still checks for the workbook part.
  if (bytes.starts_with("PK\x03\x04") || bytes.starts_with("PK\x05\x06")) {
    try {
      ZipReader zip(bytes);
      if (zip.has("mimetype") || zip.has("content.xml")) return ForeignFormat::kOds;
      return ForeignFormat::kXlsx;
    } catch (const ZipError&) {
      return ForeignFormat::kUnknown;
    }
  }
  if (bytes.starts_with(std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)))
    return ForeignFormat::kCompound;
  // Only the first 512 bytes are looked at, with a UTF-8 byte order mark and then any blanks
  // skipped.
  std::string_view head = bytes.substr(0, 512);
  if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
  while (!head.empty() &&
         (head.front() == ' ' || head.front() == '\n' || head.front() == '\r' || head.front() == '\t')) {
    head.remove_prefix(1);
  }
  if (head.starts_with("<?xml") || head.starts_with("<Workbook")) return ForeignFormat::kXml;
  return ForeignFormat::kUnknown;
}

void readXlsx(std::string_view bytes, ForeignWorkbookSink& sink) {
  // An encrypted workbook is a compound file holding the encrypted package.
  if (sniffForeignFormat(bytes) == ForeignFormat::kCompound) {
    // Compound files store entry names in UTF-16LE, so each ASCII letter is followed by a zero
    // byte. The search runs over the raw bytes without reading the directory.
    static const std::string kEncryptedName = [] {
      std::string s;
      for (char c : std::string_view("EncryptedPackage")) {
        s += c;
        s += '\0';
      }
      return s;
    }();
    if (bytes.find(kEncryptedName) != std::string_view::npos)
      throw ForeignFileError(std::string(kPasswordProtected));
    throw ForeignFileError(std::string(kNotASpreadsheet));
  }
  // Opened in a try block of its own, so that a file that is no zip is reported as not being a
  // spreadsheet, while later zip errors mean a damaged workbook. The optional lets the reader
  // outlive that block.
  std::optional<ZipReader> opened;
  try {
    opened.emplace(bytes);
  } catch (const ZipError&) {
    throw ForeignFileError(std::string(kNotASpreadsheet));
  }
  ZipReader& zip = *opened;
  try {
    const auto packageRels = readRels(zip, "");
    const Relationship* office = relOfType(packageRels, kOfficeDocumentType);
    // Without the relationship, the usual part name is tried. Shared strings, styles and the macro
    // project have similar fallbacks.
    const std::string workbookPart = office ? office->target : std::string("xl/workbook.xml");
    if (!zip.has(workbookPart)) throw ForeignFileError(std::string(kNotASpreadsheet));

    WorkbookHandler workbook;
    streamPart(zip, workbookPart, workbook);
    const auto rels = readRels(zip, workbookPart);
    sink.dateSystem(workbook.date1904);

    std::vector<std::string> strings;
    const Relationship* sst = relOfType(rels, kSharedStringsType);
    const std::string sstPart = sst ? sst->target : resolveTarget(workbookPart, "sharedStrings.xml");
    if (zip.has(sstPart)) {
      SharedStringsHandler handler(strings, sstPart);
      streamPart(zip, sstPart, handler);
    }

    // Stays 0 when no styles are read, and the worksheet handler then gives every cell style -1.
    size_t styleCount = 0;
    const Relationship* stylesRel = relOfType(rels, kStylesType);
    const std::string stylesPart = stylesRel ? stylesRel->target : resolveTarget(workbookPart, "styles.xml");
    if (zip.has(stylesPart)) {
      StylesHandler handler;
      XmlStream stream(handler, stylesPart);
      size_t chars = 0;
      bool overBudget = false;
      zip.read(stylesPart, [&](std::string_view piece) {
        chars += piece.size();
        // Past the limit the rest is still unpacked but no longer parsed, and the styles are
        // dropped as a whole. The workbook is then read without them instead of being rejected.
        if (chars > maxStylesXmlChars) overBudget = true;
        if (!overBudget) stream.feed(piece);
      });
      if (!overBudget) {
        stream.finish();
        auto styles = handler.styles();
        styleCount = styles.size();
        sink.styles(std::move(styles));
      }
    }

    for (const SheetEntry& entry : workbook.sheets) {
      std::string part;
      for (const auto& r : rels) {
        // There is no break, so the last relationship with a matching id wins.
        if (r.id == entry.rid) part = r.target;
      }
      sink.beginSheet(entry.name);
      // A chart sheet or a missing part gives an empty sheet of that name.
      if (!part.empty() && zip.has(part)) {
        WorksheetHandler handler(sink, strings, styleCount, part, zip.declaredSize(part));
        streamPart(zip, part, handler);
      }
      sink.endSheet();
    }

    if (const Relationship* vba = relOfType(rels, kVbaType); vba && zip.has(vba->target)) {
      sink.vbaProject(zip.readAll(vba->target, maxWorkbookBytes));
    } else if (zip.has("xl/vbaProject.bin")) {
      sink.vbaProject(zip.readAll("xl/vbaProject.bin", maxWorkbookBytes));
    }
  } catch (...) {
    rethrowPackageFailure();
  }
}

// Must be called while an exception is being handled, since a bare throw without one ends the
// program. What no handler matches, such as the ForeignFileError from corrupt(), passes through
// unchanged.
void rethrowPackageFailure() {
  try {
    throw;
  } catch (const ZipEncrypted&) {
    throw ForeignFileError(std::string(kPasswordProtected));
  } catch (const ZipTooLarge&) {
    throw ForeignFileError(std::string(kUnpackedTooLarge));
  } catch (const ZipError& e) {
    throw ForeignFileError("The workbook is damaged (" + std::string(e.what()) + ").");
  } catch (const XmlError& e) {
    throw ForeignFileError("The workbook is damaged (" + std::string(e.what()) + ").");
  }
}

}  // namespace vg
