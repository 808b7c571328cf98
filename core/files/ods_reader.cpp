#include "core/files/ods_reader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "core/files/foreign_values.h"
#include "core/files/utf8_xml_stream.h"
#include "core/files/xlsx_reader.h"
#include "core/files/xml_stream.h"
#include "core/files/zip_archive.h"
#include "core/formula/reference_syntax.h"
#include "core/support/js_number.h"

namespace vg {
namespace {

constexpr std::string_view kSpreadsheetMime = "application/vnd.oasis.opendocument.spreadsheet";
// Longest text of one cell, formula or style attribute the reader keeps.
constexpr size_t kMaxTextChars = 16u << 20;
// Parent chains of cell styles are followed this deep.
constexpr int kMaxStyleDepth = 64;
// Repeated spaces of one text:s element.
constexpr long long kMaxSpaceRun = 65'535;

[[noreturn]] void corrupt(std::string_view part, std::string_view why) {
  throw ForeignFileError("The workbook is damaged (" + std::string(part) + ": " + std::string(why) + ").");
}

long long attrInt(const XmlAttributes& a, std::string_view name, long long absent) {
  return integerText(a.get(name)).value_or(absent);
}

// ---- styles ----

// The cell properties one style sets; unset members come from its parent.
struct CellProps {
  std::optional<bool> bold, italic, underline, strike, wrap;
  std::optional<double> size;
  std::optional<std::string> font, color, background, horizontal, vertical, dataStyle;
  std::optional<std::string> border[4];  // top, right, bottom, left: "0.74pt solid #000000" or "none"

  void inherit(const CellProps& p) {
    auto take = [](auto& mine, const auto& theirs) {
      if (!mine && theirs) mine = theirs;
    };
    take(bold, p.bold);
    take(italic, p.italic);
    take(underline, p.underline);
    take(strike, p.strike);
    take(wrap, p.wrap);
    take(size, p.size);
    take(font, p.font);
    take(color, p.color);
    take(background, p.background);
    take(horizontal, p.horizontal);
    take(vertical, p.vertical);
    take(dataStyle, p.dataStyle);
    for (int i = 0; i < 4; ++i) take(border[i], p.border[i]);
  }
};

struct CellStyleDef {
  std::string parent;
  CellProps props;
};

struct RowStyleDef {
  std::optional<double> height;  // px
  bool optimal = false;
};

// One part of a data style, in order.
struct DataPart {
  std::string element;  // local name: number, text, year, month, ...
  std::map<std::string, std::string, std::less<>> attrs;
  std::string text;
};
struct DataStyleDef {
  std::string kind;  // number-style, percentage-style, ...
  std::vector<DataPart> parts;
  std::optional<std::string> color;
  std::vector<std::pair<std::string, std::string>> maps;  // condition, style applied
  bool elapsed = false;  // a time style whose hours go past 24
};

// A border's width in points named the way spreadsheet files name line weights.
std::optional<RawBorderSide> borderSide(std::string_view spec) {
  if (spec.empty() || spec == "none" || spec == "hidden") return std::nullopt;
  double width = 0.75;
  std::string line = "solid";
  std::optional<std::string> color;
  size_t i = 0;
  while (i < spec.size()) {
    while (i < spec.size() && spec[i] == ' ') ++i;
    size_t j = spec.find(' ', i);
    if (j == std::string_view::npos) j = spec.size();
    const std::string_view word = spec.substr(i, j - i);
    if (auto pt = pointsFromLength(word)) {
      width = *pt;
    } else if (auto c = hexColorText(word)) {
      color = *c;
    } else if (word == "none" || word == "hidden") {
      return std::nullopt;
    } else if (word == "thin") {
      width = 0.75;
    } else if (word == "medium") {
      width = 1.75;
    } else if (word == "thick") {
      width = 2.5;
    } else if (!word.empty()) {
      line = std::string(word);
    }
    i = j;
  }
  RawBorderSide side;
  if (line == "dashed" || line == "dash-dot" || line == "dash-dot-dot" || line == "long-dash") {
    side.style = "dashed";
  } else if (line == "dotted") {
    side.style = "dotted";
  } else if (line == "double") {
    side.style = "double";
  } else {
    side.style = width >= 2.25 ? "thick" : width >= 1.25 ? "medium" : "thin";
  }
  side.color = color;
  return side;
}

// Literal text inside a format code. `plain` characters show as themselves without an escape.
void appendLiteral(std::string& code, std::string_view text, std::string_view plain) {
  bool word = false;
  for (char c : text) word = word || std::isalnum(static_cast<unsigned char>(c));
  if (word && text.size() > 1) {
    code += '"';
    for (char c : text) {
      if (c != '"') code += c;
    }
    code += '"';
    return;
  }
  for (char c : text) {
    if (plain.find(c) != std::string_view::npos) {
      code += c;
    } else {
      code += '\\';
      code += c;
    }
  }
}

std::string_view partAttr(const DataPart& p, std::string_view name) {
  auto it = p.attrs.find(name);
  return it == p.attrs.end() ? std::string_view() : std::string_view(it->second);
}

long long partInt(const DataPart& p, std::string_view name, long long absent) {
  const std::string_view v = partAttr(p, name);
  long long out = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  if (v.empty() || ec != std::errc() || end != v.data() + v.size()) return absent;
  return std::clamp<long long>(out, 0, 30);
}

// "#,##0.00": the digits of a number element.
void appendNumberDigits(std::string& code, const DataPart& p) {
  const long long minInt = partInt(p, "min-integer-digits", 1);
  const bool grouping = partAttr(p, "grouping") == "true";
  std::string integer(static_cast<size_t>(minInt), '0');
  if (grouping) {
    while (integer.size() < 4) integer.insert(integer.begin(), '#');
    integer.insert(integer.end() - 3, ',');
  } else if (integer.empty()) {
    integer = "#";
  }
  code += integer;
  const long long decimals = partInt(p, "decimal-places", 0);
  const long long minDecimals = std::min(partInt(p, "min-decimal-places", decimals), decimals);
  if (decimals > 0) {
    code += '.';
    code.append(static_cast<size_t>(minDecimals), '0');
    code.append(static_cast<size_t>(decimals - minDecimals), '#');
  }
}

std::string sectionCode(const DataStyleDef& d) {
  std::string code;
  if (d.color) {
    static const std::map<std::string, std::string, std::less<>> kNamed{
        {"FF0000", "[Red]"}, {"0000FF", "[Blue]"},  {"00FF00", "[Green]"},   {"000000", "[Black]"},
        {"FFFFFF", "[White]"}, {"FFFF00", "[Yellow]"}, {"FF00FF", "[Magenta]"}, {"00FFFF", "[Cyan]"}};
    if (auto it = kNamed.find(*d.color); it != kNamed.end()) code += it->second;
  }
  // Separators of dates and times, and the percent sign of percentages, need no escape.
  const std::string_view plain = d.kind == "percentage-style"                       ? std::string_view(" %")
                                 : d.kind == "date-style" || d.kind == "time-style" ? std::string_view(" -/:,()")
                                                                                    : std::string_view(" ");
  const bool elapsed = d.elapsed;
  for (const DataPart& p : d.parts) {
    const bool isLong = partAttr(p, "style") == "long";
    const std::string& e = p.element;
    if (e == "number") {
      appendNumberDigits(code, p);
    } else if (e == "scientific-number") {
      appendNumberDigits(code, p);
      code += "E+";
      code.append(static_cast<size_t>(std::max<long long>(partInt(p, "min-exponent-digits", 2), 1)), '0');
    } else if (e == "fraction") {
      if (partAttr(p, "min-integer-digits").size()) code += "# ";
      const long long num = std::max<long long>(partInt(p, "min-numerator-digits", 1), 1);
      code.append(static_cast<size_t>(num), '?');
      code += '/';
      if (const std::string_view den = partAttr(p, "denominator-value"); !den.empty()) {
        code += den;
      } else {
        code.append(static_cast<size_t>(std::max<long long>(partInt(p, "min-denominator-digits", 1), 1)), '?');
      }
    } else if (e == "text") {
      appendLiteral(code, p.text, plain);
    } else if (e == "currency-symbol") {
      if (!p.text.empty()) {
        code += '"';
        for (char c : p.text) {
          if (c != '"') code += c;
        }
        code += '"';
      }
    } else if (e == "text-content") {
      code += '@';
    } else if (e == "boolean") {
      code += "\"TRUE\";\"TRUE\";\"FALSE\"";
    } else if (e == "year") {
      code += isLong ? "yyyy" : "yy";
    } else if (e == "month") {
      if (partAttr(p, "textual") == "true") {
        code += isLong ? "mmmm" : "mmm";
      } else {
        code += isLong ? "mm" : "m";
      }
    } else if (e == "day") {
      code += isLong ? "dd" : "d";
    } else if (e == "day-of-week") {
      code += isLong ? "dddd" : "ddd";
    } else if (e == "hours") {
      code += elapsed ? (isLong ? "[hh]" : "[h]") : (isLong ? "hh" : "h");
    } else if (e == "minutes") {
      code += isLong ? "mm" : "m";
    } else if (e == "seconds") {
      code += isLong ? "ss" : "s";
      if (const long long dp = partInt(p, "decimal-places", 0); dp > 0) {
        code += '.';
        code.append(static_cast<size_t>(dp), '0');
      }
    } else if (e == "am-pm") {
      code += "AM/PM";
    }
  }
  return code;
}

class StyleCollector : public XmlHandler {
 public:
  std::unordered_map<std::string, CellStyleDef> cells;
  std::unordered_map<std::string, double> columns;  // px
  std::unordered_map<std::string, RowStyleDef> rows;
  std::unordered_map<std::string, DataStyleDef> data;
  std::unordered_map<std::string, std::string> fonts;  // face name -> family

  explicit StyleCollector(std::string part) : part_(std::move(part)) {}

  // Content streams hand their style elements here until the body starts.
  bool active() const { return !done_; }
  void finish() { done_ = true; }

  void start(std::string_view name, const XmlAttributes& a) override {
    if (done_) return;
    if (name == "font-face") {
      std::string family(a.get("font-family"));
      if (family.size() >= 2 && (family.front() == '\'' || family.front() == '"')) family = family.substr(1, family.size() - 2);
      fonts[std::string(a.get("name"))] = family.empty() ? std::string(a.get("name")) : family;
    } else if (name == "style" && depthInStyle_ == 0) {
      family_ = std::string(a.get("family"));
      current_ = std::string(a.get("name"));
      depthInStyle_ = 1;
      if (family_ == "table-cell") {
        CellStyleDef& def = cells[current_];
        def = CellStyleDef{};
        def.parent = std::string(a.get("parent-style-name"));
        if (const char* ds = a.find("data-style-name")) def.props.dataStyle = ds;
      }
      count();
      return;
    } else if (isDataStyle(name) && !inData_) {
      inData_ = true;
      current_ = std::string(a.get("name"));
      DataStyleDef& d = data[current_];
      d = DataStyleDef{};
      d.kind = std::string(name);
      d.elapsed = a.get("truncate-on-overflow") == "false";
      count();
      return;
    }
    if (depthInStyle_ > 0) {
      ++depthInStyle_;
      styleProperties(name, a);
    } else if (inData_) {
      ++dataDepth_;
      DataStyleDef& d = data[current_];
      if (name == "map") {
        if (d.maps.size() < 3) d.maps.emplace_back(a.get("condition"), a.get("apply-style-name"));
      } else if (name == "text-properties") {
        if (auto c = hexColorText(a.get("color"))) d.color = *c;
      } else if (dataDepth_ == 1 && d.parts.size() < 64) {
        DataPart part;
        part.element = std::string(name);
        for (std::string_view key : {"decimal-places", "min-decimal-places", "min-integer-digits", "grouping",
                                     "min-exponent-digits", "min-numerator-digits", "min-denominator-digits",
                                     "denominator-value", "style", "textual"}) {
          if (const char* v = a.find(key)) part.attrs.emplace(std::string(key), v);
        }
        d.parts.push_back(std::move(part));
        collecting_ = name == "text" || name == "currency-symbol";
      }
    }
  }
  void end(std::string_view name) override {
    if (done_) return;
    if (depthInStyle_ > 0) {
      --depthInStyle_;
    } else if (inData_) {
      if (dataDepth_ == 0) {
        inData_ = false;
      } else {
        --dataDepth_;
        collecting_ = false;
      }
    }
    (void)name;
  }
  void text(std::string_view piece) override {
    if (done_ || !inData_ || !collecting_) return;
    DataStyleDef& d = data[current_];
    if (!d.parts.empty() && d.parts.back().text.size() + piece.size() <= 1024) d.parts.back().text.append(piece);
  }

 private:
  static bool isDataStyle(std::string_view name) {
    return name == "number-style" || name == "percentage-style" || name == "currency-style" ||
           name == "date-style" || name == "time-style" || name == "boolean-style" || name == "text-style";
  }
  void count() {
    if (++styles_ > kMaxForeignStyles) corrupt(part_, "too many styles");
  }
  void styleProperties(std::string_view name, const XmlAttributes& a) {
    if (family_ == "table-column" && name == "table-column-properties") {
      if (auto px = pixelsFromLength(a.get("column-width"))) columns[current_] = *px;
      return;
    }
    if (family_ == "table-row" && name == "table-row-properties") {
      RowStyleDef& r = rows[current_];
      if (auto px = pixelsFromLength(a.get("row-height"))) r.height = *px;
      r.optimal = a.get("use-optimal-row-height") == "true";
      return;
    }
    if (family_ != "table-cell") return;
    CellProps& p = cells[current_].props;
    if (name == "text-properties") {
      if (const char* w = a.find("font-weight")) {
        const std::string_view v(w);
        p.bold = v == "bold" || (!v.empty() && std::isdigit(static_cast<unsigned char>(v.front())) && std::atoi(w) >= 600);
      }
      if (const char* st = a.find("font-style")) p.italic = std::string_view(st) == "italic" || std::string_view(st) == "oblique";
      if (const char* u = a.find("text-underline-style")) p.underline = std::string_view(u) != "none";
      if (const char* s = a.find("text-line-through-style")) p.strike = std::string_view(s) != "none";
      if (auto pt = pointsFromLength(a.get("font-size"))) p.size = js::mathRound(*pt * 100) / 100;
      if (const char* f = a.find("font-name")) {
        auto it = fonts.find(f);
        p.font = it != fonts.end() ? it->second : std::string(f);
      } else if (const char* fam = a.find("font-family")) {
        std::string family(fam);
        if (family.size() >= 2 && (family.front() == '\'' || family.front() == '"')) family = family.substr(1, family.size() - 2);
        p.font = family;
      }
      if (const char* c = a.find("color")) p.color = hexColorText(c).value_or("");
    } else if (name == "table-cell-properties") {
      if (const char* bg = a.find("background-color")) p.background = hexColorText(bg).value_or("");
      if (const char* all = a.find("border")) {
        for (auto& side : p.border) side = all;
      }
      static constexpr std::string_view kSides[4] = {"border-top", "border-right", "border-bottom", "border-left"};
      for (int i = 0; i < 4; ++i) {
        if (const char* v = a.find(kSides[i])) p.border[i] = v;
      }
      if (const char* wrap = a.find("wrap-option")) p.wrap = std::string_view(wrap) == "wrap";
      if (const char* va = a.find("vertical-align")) {
        const std::string_view v(va);
        p.vertical = v == "top" ? "top" : v == "middle" ? "center" : v == "bottom" ? "bottom" : "";
      }
    } else if (name == "paragraph-properties") {
      if (const char* ta = a.find("text-align")) {
        const std::string_view v(ta);
        p.horizontal = v == "start" || v == "left" ? "left"
                       : v == "center"             ? "center"
                       : v == "end" || v == "right" ? "right"
                       : v == "justify"            ? "justify"
                                                   : "";
      }
    }
  }

  std::string part_;
  bool done_ = false;
  int depthInStyle_ = 0;
  std::string family_, current_;
  bool inData_ = false, collecting_ = false;
  int dataDepth_ = 0;
  size_t styles_ = 0;
};

// The cell styles of both parts as the foreign surface's records, by name.
class StyleTable {
 public:
  explicit StyleTable(const StyleCollector& s) : s_(s) {}

  std::vector<ForeignStyle> build() {
    std::vector<ForeignStyle> out;
    out.reserve(s_.cells.size());
    for (const auto& [name, def] : s_.cells) {
      (void)def;
      index_[name] = static_cast<int32_t>(out.size());
      out.push_back(resolve(name));
    }
    return out;
  }
  int32_t indexOf(std::string_view name) const {
    if (name.empty()) return -1;
    auto it = index_.find(std::string(name));
    return it == index_.end() ? -1 : it->second;
  }

  std::string dataCode(const std::string& name) const {
    auto it = s_.data.find(name);
    if (it == s_.data.end()) return {};
    const DataStyleDef& d = it->second;
    // A lone number without decimal places is the general format.
    if (d.kind == "number-style" && d.parts.size() == 1 && d.parts[0].element == "number" &&
        partAttr(d.parts[0], "decimal-places").empty() && d.maps.empty())
      return {};
    std::string code;
    for (const auto& [condition, applied] : d.maps) {
      auto m = s_.data.find(applied);
      if (m == s_.data.end()) continue;
      if (!code.empty()) code += ';';
      code += sectionCode(m->second);
    }
    if (!code.empty()) code += ';';
    code += sectionCode(d);
    return code;
  }

 private:
  ForeignStyle resolve(const std::string& name) const {
    // The style's own properties first, then each parent's for what is still unset.
    CellProps props;
    std::set<std::string> seen;
    std::string at = name;
    for (int depth = 0; depth < kMaxStyleDepth && !at.empty() && seen.insert(at).second; ++depth) {
      auto it = s_.cells.find(at);
      if (it == s_.cells.end()) break;
      props.inherit(it->second.props);
      at = it->second.parent;
    }
    ForeignStyle f;
    f.exact = false;
    RawStyle& raw = f.raw;
    RawFont font;
    font.bold = props.bold.value_or(false);
    font.italic = props.italic.value_or(false);
    font.underline = props.underline.value_or(false);
    font.strike = props.strike.value_or(false);
    font.sz = props.size;
    if (props.font && !props.font->empty()) font.name = props.font;
    if (props.color && !props.color->empty()) font.color = props.color;
    if (font.any()) raw.font = font;
    if (props.background && !props.background->empty()) raw.fill = RawFill{"solid", props.background};
    RawBorder border;
    std::optional<RawBorderSide>* sides[4] = {&border.top, &border.right, &border.bottom, &border.left};
    for (int i = 0; i < 4; ++i) {
      if (props.border[i]) *sides[i] = borderSide(*props.border[i]);
    }
    if (border.any()) raw.border = border;
    RawAlignment align;
    if (props.horizontal && !props.horizontal->empty()) align.horizontal = props.horizontal;
    if (props.vertical && !props.vertical->empty()) align.vertical = props.vertical;
    align.wrapText = props.wrap.value_or(false);
    if (align.horizontal || align.vertical || align.wrapText) raw.alignment = align;
    if (props.dataStyle) {
      std::string code = dataCode(*props.dataStyle);
      if (!code.empty()) raw.numFmt = std::move(code);
    }
    return f;
  }

  const StyleCollector& s_;
  std::unordered_map<std::string, int32_t> index_;
};

// ---- settings ----

struct Split {
  int hMode = 0, vMode = 0;
  long long hPos = 0, vPos = 0;
};

class SettingsHandler : public XmlHandler {
 public:
  std::unordered_map<std::string, Split> splits;
  void start(std::string_view name, const XmlAttributes& a) override {
    ++depth_;
    if (name == "config-item-map-named" && a.get("name") == "Tables") {
      tablesDepth_ = depth_;
    } else if (tablesDepth_ && name == "config-item-map-entry" && depth_ == tablesDepth_ + 1) {
      sheet_ = std::string(a.get("name"));
      fresh_ = !splits.count(sheet_);
      if (splits.size() >= kMaxForeignSheets) fresh_ = false;
      if (fresh_) splits[sheet_];
    } else if (tablesDepth_ && fresh_ && name == "config-item" && depth_ == tablesDepth_ + 2) {
      item_ = std::string(a.get("name"));
      value_.clear();
    }
  }
  void end(std::string_view name) override {
    if (name == "config-item" && !item_.empty()) {
      Split& s = splits[sheet_];
      const long long v = std::atoll(value_.c_str());
      if (item_ == "HorizontalSplitMode") s.hMode = static_cast<int>(v);
      if (item_ == "VerticalSplitMode") s.vMode = static_cast<int>(v);
      if (item_ == "HorizontalSplitPosition") s.hPos = v;
      if (item_ == "VerticalSplitPosition") s.vPos = v;
      item_.clear();
    }
    if (depth_ == tablesDepth_ && name == "config-item-map-named") tablesDepth_ = 0;
    --depth_;
  }
  void text(std::string_view piece) override {
    if (!item_.empty() && value_.size() < 32) value_.append(piece.substr(0, 32));
  }

 private:
  int depth_ = 0, tablesDepth_ = 0;
  bool fresh_ = false;
  std::string sheet_, item_, value_;
};

// ---- content ----

struct PendingCell {
  int32_t col = 0, count = 1;
  int32_t style = -1;
  ForeignCellType type = ForeignCellType::kStub;
  double number = 0;
  bool boolean = false;
  std::string text, formula;
  bool formulaFailed = false;
  int32_t spanRows = 1, spanCols = 1, matrixRows = 0, matrixCols = 0;
  bool hasValue() const { return type != ForeignCellType::kStub || !formula.empty(); }
};

struct Run {
  int32_t first, last;
  int32_t style;
};

struct StyledRect {
  ForeignRange range;
  int32_t style;
};

class ContentHandler : public XmlHandler {
 public:
  ContentHandler(ForeignWorkbookSink& sink, StyleCollector& styles, const SettingsHandler& settings)
      : sink_(sink), collector_(styles), settings_(settings), table_(styles) {}

  void start(std::string_view name, const XmlAttributes& a) override {
    if (!bodyStarted_) {
      if (name == "body") {
        bodyStarted_ = true;
        collector_.finish();
        auto all = table_.build();
        styleCount_ = all.size();
        sink_.styles(std::move(all));
      } else {
        collector_.start(name, a);
      }
      return;
    }
    if (name == "table") {
      if (++tableDepth_ == 1) beginTable(a);
      return;
    }
    if (tableDepth_ != 1) return;
    if (cellDepth_ > 0) {
      cellChild(name, a, true);
      return;
    }
    if (name == "table-column") {
      column(a);
    } else if (name == "table-row") {
      beginRow(a);
    } else if ((name == "table-cell" || name == "covered-table-cell") && inRow_) {
      beginCell(a);
    }
  }

  void end(std::string_view name) override {
    if (!bodyStarted_) {
      collector_.end(name);
      return;
    }
    if (name == "table") {
      if (tableDepth_-- == 1) endTable();
      return;
    }
    if (tableDepth_ != 1) return;
    if (cellDepth_ > 0) {
      if ((name == "table-cell" || name == "covered-table-cell") && cellDepth_ == 1) {
        endCell();
      } else {
        cellChild(name, XmlAttributes(kNoAttributes), false);
      }
      return;
    }
    if (name == "table-row" && inRow_) endRow();
  }

  void text(std::string_view piece) override {
    if (!bodyStarted_) {
      collector_.text(piece);
      return;
    }
    if (cellDepth_ == 0 || paragraphDepth_ == 0 || annotation_ > 0 || cell_.type != ForeignCellType::kText ||
        stringValueGiven_ || skipCell_)
      return;
    // Spaces are kept as written: office programs write a cell's spaces into its paragraphs as they are.
    appendText(piece.data(), piece.size());
  }

  // The stream reading the content and its size, so that a table can tell how many cells to expect.
  void measureWith(const Utf8XmlStream& stream, uint64_t contentBytes) {
    stream_ = &stream;
    contentBytes_ = contentBytes;
  }

 private:
  inline static const char* kNoAttributes[1] = {nullptr};

  void appendText(const char* s, size_t n) {
    if (cell_.text.size() + n > kMaxTextChars) corrupt("content.xml", "text too long");
    cell_.text.append(s, n);
  }

  void beginTable(const XmlAttributes& a) {
    sheetName_ = std::string(a.get("name"));
    sink_.beginSheet(sheetName_);
    tableStart_ = stream_ ? stream_->position() : 0;
    emitted_ = 0;
    estimated_ = false;
    row_ = 0;
    col_ = 0;
    colDefaults_.clear();
    pendingWidths_.clear();
    pendingHeights_.clear();
    pendingStubs_.clear();
    matrices_.clear();
    maxRow_ = maxCol_ = -1;
  }

  void endTable() {
    // Repeated sizes and styled empty repeats count only inside the cells that hold values.
    if (maxRow_ >= 0) {
      for (const auto& w : pendingWidths_) {
        if (w.first.first <= maxCol_) sink_.columnWidth(w.first.first, std::min(w.first.second, maxCol_), w.second, true);
      }
      for (const auto& h : pendingHeights_) {
        for (int32_t r = h.first.first; r <= std::min(h.first.second, maxRow_); ++r) sink_.rowHeight(r, h.second, true);
      }
      for (const StyledRect& s : pendingStubs_) {
        const int32_t lastRow = std::min(s.range.lastRow, maxRow_), lastCol = std::min(s.range.lastCol, maxCol_);
        for (int32_t r = s.range.firstRow; r <= lastRow; ++r) {
          for (int32_t c = s.range.firstCol; c <= lastCol; ++c) {
            ForeignCell cell;
            cell.row = r;
            cell.col = c;
            cell.style = s.style;
            sink_.cell(cell);
          }
        }
      }
    }
    if (auto it = settings_.splits.find(sheetName_); it != settings_.splits.end()) {
      const Split& s = it->second;
      const long long rows = s.vMode == 2 ? std::clamp<long long>(s.vPos, 0, kMaxForeignRows - 1) : 0;
      const long long cols = s.hMode == 2 ? std::clamp<long long>(s.hPos, 0, kMaxForeignColumns - 1) : 0;
      if (rows || cols) sink_.frozen(static_cast<int32_t>(rows), static_cast<int32_t>(cols));
    }
    sink_.endSheet();
  }

  void column(const XmlAttributes& a) {
    if (col_ >= kMaxForeignColumns) return;
    const int32_t n = static_cast<int32_t>(
        std::clamp<long long>(attrInt(a, "number-columns-repeated", 1), 1, kMaxForeignColumns - col_));
    const int32_t first = col_, last = col_ + n - 1;
    if (auto it = collector_.columns.find(std::string(a.get("style-name"))); it != collector_.columns.end()) {
      const double px = js::mathRound(it->second);
      if (n == 1) {
        sink_.columnWidth(first, last, px, true);
      } else {
        pendingWidths_.push_back({{first, last}, px});
      }
    }
    const int32_t style = table_.indexOf(a.get("default-cell-style-name"));
    if (style >= 0) colDefaults_.push_back({first, last, style});
    col_ = last + 1;
  }

  int32_t columnDefault(int32_t col) const {
    auto it = std::upper_bound(colDefaults_.begin(), colDefaults_.end(), col,
                               [](int32_t c, const Run& r) { return c < r.first; });
    if (it == colDefaults_.begin()) return -1;
    --it;
    return col <= it->last ? it->style : -1;
  }

  void beginRow(const XmlAttributes& a) {
    inRow_ = true;
    rowCount_ = 0;
    if (row_ >= kMaxForeignRows) return;
    rowCount_ = static_cast<int32_t>(
        std::clamp<long long>(attrInt(a, "number-rows-repeated", 1), 1, kMaxForeignRows - row_));
    rowStyle_ = table_.indexOf(a.get("default-cell-style-name"));
    if (auto it = collector_.rows.find(std::string(a.get("style-name")));
        it != collector_.rows.end() && it->second.height && !it->second.optimal) {
      const double px = js::mathRound(*it->second.height);
      if (rowCount_ == 1) {
        sink_.rowHeight(row_, px, true);
      } else {
        pendingHeights_.push_back({{row_, row_ + rowCount_ - 1}, px});
      }
    }
    col_ = 0;
    cells_.clear();
    // Matrices wholly above this row are done.
    std::erase_if(matrices_, [&](const ForeignRange& m) { return m.lastRow < row_; });
  }

  void beginCell(const XmlAttributes& a) {
    cellDepth_ = 1;
    paragraphDepth_ = 0;
    paragraphs_ = 0;
    annotation_ = 0;
    stringValueGiven_ = false;
    cell_ = PendingCell{};
    if (rowCount_ == 0 || col_ >= kMaxForeignColumns) {
      skipCell_ = true;
      return;
    }
    skipCell_ = false;
    cell_.col = col_;
    // One pass over the attributes (the first of a name counts, as with find()).
    std::string_view repeated, style, rowsSpanned, colsSpanned, matrixRows, matrixCols, type, value, dateValue,
        timeValue, booleanValue, stringValue, formula;
    bool hasStringValue = false, hasFormula = false;
    a.each([&](std::string_view n, std::string_view v) {
      auto take = [&](std::string_view& slot) {
        if (slot.empty()) slot = v;
      };
      if (n == "value-type") take(type);
      else if (n == "value") take(value);
      else if (n == "style-name") take(style);
      else if (n == "number-columns-repeated") take(repeated);
      else if (n == "formula") {
        if (!hasFormula) formula = v;
        hasFormula = true;
      } else if (n == "date-value") take(dateValue);
      else if (n == "time-value") take(timeValue);
      else if (n == "boolean-value") take(booleanValue);
      else if (n == "string-value") {
        if (!hasStringValue) stringValue = v;
        hasStringValue = true;
      } else if (n == "number-rows-spanned") take(rowsSpanned);
      else if (n == "number-columns-spanned") take(colsSpanned);
      else if (n == "number-matrix-rows-spanned") take(matrixRows);
      else if (n == "number-matrix-columns-spanned") take(matrixCols);
    });
    // Most cells say none of these counts.
    auto count = [](std::string_view v, long long absent, long long limit) {
      const long long n = v.empty() ? absent : integerText(v).value_or(absent);
      return static_cast<int32_t>(std::clamp<long long>(n, absent > 0 ? 1 : 0, limit));
    };
    cell_.count = count(repeated, 1, kMaxForeignColumns - col_);
    cell_.style = table_.indexOf(style);
    cell_.spanRows = count(rowsSpanned, 1, kMaxForeignRows);
    cell_.spanCols = count(colsSpanned, 1, kMaxForeignColumns);
    cell_.matrixRows = count(matrixRows, 0, kMaxForeignRows);
    cell_.matrixCols = count(matrixCols, 0, kMaxForeignColumns);
    if (type == "float" || type == "percentage" || type == "currency") {
      const auto v = decimalText(value);
      if (!v) corrupt("content.xml", "bad number in " + sheetName_);
      cell_.type = ForeignCellType::kNumber;
      cell_.number = *v;
    } else if (type == "date") {
      if (auto serial = serialFromIsoDateTime(dateValue)) {
        cell_.type = ForeignCellType::kNumber;
        cell_.number = *serial;
      } else {
        cell_.type = ForeignCellType::kText;
        cell_.text = std::string(dateValue.substr(0, 64));
        stringValueGiven_ = true;
      }
    } else if (type == "time") {
      const auto days = daysFromDuration(timeValue);
      if (!days) corrupt("content.xml", "bad time in " + sheetName_);
      cell_.type = ForeignCellType::kNumber;
      cell_.number = *days;
    } else if (type == "boolean") {
      cell_.type = ForeignCellType::kBoolean;
      cell_.boolean = booleanValue == "true" || booleanValue == "1";
    } else if (type == "string") {
      cell_.type = ForeignCellType::kText;
      if (hasStringValue) {
        if (stringValue.size() > kMaxTextChars) corrupt("content.xml", "text too long");
        cell_.text = std::string(stringValue);
        stringValueGiven_ = true;
      }
    }
    if (hasFormula) {
      const std::string_view text = formula;
      if (text.size() > kMaxTextChars) corrupt("content.xml", "formula too long");
      if (auto converted = openFormulaToA1(text)) {
        cell_.formula = std::move(*converted);
      } else {
        cell_.formulaFailed = true;
        sink_.note("the formula " + std::string(text.substr(0, 200)) + " of " + sheetName_ + " could not be read; its value is kept");
      }
    }
  }

  void cellChild(std::string_view name, const XmlAttributes& a, bool starting) {
    if (name == "table-cell" || name == "covered-table-cell") {
      cellDepth_ += starting ? 1 : -1;
      return;
    }
    if (skipCell_) return;
    // A paragraph is what nearly every cell holds.
    const bool paragraph = name == "p" || name == "h";
    // Comments and shapes anchored to the cell carry paragraphs of their own, not the cell's text.
    if (!paragraph && (name == "annotation" || name == "frame" || name == "custom-shape" || name == "rect" ||
                       name == "ellipse" || name == "line" || name == "g" || name == "control" ||
                       name == "connector" || name == "polygon" || name == "path")) {
      annotation_ += starting ? 1 : -1;
      return;
    }
    if (annotation_ > 0) return;
    if (paragraph) {
      if (starting) {
        if (paragraphDepth_++ == 0 && !stringValueGiven_ && cell_.type == ForeignCellType::kText) {
          if (paragraphs_++ > 0) appendText("\n", 1);
        }
      } else {
        --paragraphDepth_;
      }
      return;
    }
    if (!starting || paragraphDepth_ == 0 || stringValueGiven_ || cell_.type != ForeignCellType::kText) return;
    if (name == "s") {
      const long long n = std::clamp<long long>(attrInt(a, "c", 1), 1, kMaxSpaceRun);
      for (long long i = 0; i < n; ++i) appendText(" ", 1);
    } else if (name == "tab") {
      appendText("\t", 1);
    } else if (name == "line-break") {
      appendText("\n", 1);
    }
  }

  void endCell() {
    cellDepth_ = 0;
    if (skipCell_) return;
    col_ += cell_.count;
    // The cells a matrix formula fills, other than its own, come in empty so its result spills there.
    if (!cell_.formula.empty() && (cell_.matrixRows > 1 || cell_.matrixCols > 1)) {
      matrices_.push_back({row_, cell_.col, std::min<int32_t>(row_ + std::max(cell_.matrixRows, 1) - 1, kMaxForeignRows - 1),
                           std::min<int32_t>(cell_.col + std::max(cell_.matrixCols, 1) - 1, kMaxForeignColumns - 1)});
    }
    if (cell_.spanRows > 1 || cell_.spanCols > 1) {
      if (++merges_ > kMaxForeignMerges) corrupt("content.xml", "too many merged ranges");
      sink_.merge({row_, cell_.col, std::min<int32_t>(row_ + cell_.spanRows - 1, kMaxForeignRows - 1),
                   std::min<int32_t>(cell_.col + cell_.spanCols - 1, kMaxForeignColumns - 1)});
    }
    if (!cell_.hasValue() && cell_.style < 0 && rowStyle_ < 0) return;
    cells_.push_back(std::move(cell_));
  }

  bool insideMatrix(int32_t row, int32_t col) const {
    for (const ForeignRange& m : matrices_) {
      if (row >= m.firstRow && row <= m.lastRow && col >= m.firstCol && col <= m.lastCol &&
          !(row == m.firstRow && col == m.firstCol))
        return true;
    }
    return false;
  }

  void emit(const PendingCell& p, int32_t row, int32_t col, bool withValue, int32_t style) {
    ForeignCell c;
    c.row = row;
    c.col = col;
    c.style = style;
    if (withValue) {
      c.type = p.type;
      c.number = p.number;
      c.boolean = p.boolean;
      c.text = p.text;
      c.formula = p.formula;
      maxRow_ = std::max(maxRow_, row);
      maxCol_ = std::max(maxCol_, col);
    }
    ++emitted_;
    sink_.cell(c);
  }

  // A table declares no size: once it has given enough cells, the rest of the content at the same
  // density tells about how many more to expect, so that room is made once rather than by doubling.
  void estimateRest() {
    constexpr double kCellsBeforeEstimate = 1 << 16;
    if (estimated_ || !stream_ || emitted_ < kCellsBeforeEstimate) return;
    estimated_ = true;
    const uint64_t at = stream_->position();
    if (at <= tableStart_ || contentBytes_ <= at) return;
    sink_.expectCells(emitted_ / static_cast<double>(at - tableStart_) * static_cast<double>(contentBytes_ - at));
  }

  void endRow() {
    inRow_ = false;
    if (rowCount_ == 0) return;
    const int32_t firstRow = row_, lastRow = row_ + rowCount_ - 1;
    for (const PendingCell& p : cells_) {
      const int32_t lastCol = p.col + p.count - 1;
      const int32_t own = p.style >= 0 ? p.style : rowStyle_;
      if (p.hasValue()) {
        // Every copy counts against the budget before any is made.
        if (rowCount_ > 1 || p.count > 1) sink_.declaredRange({firstRow, p.col, lastRow, lastCol});
        for (int32_t r = firstRow; r <= lastRow; ++r) {
          for (int32_t c = p.col; c <= lastCol; ++c) {
            const int32_t style = own >= 0 ? own : columnDefault(c);
            const bool value = matrices_.empty() || !insideMatrix(r, c);
            if (!value && style < 0) continue;
            emit(p, r, c, value, style);
          }
        }
      } else if (own >= 0) {
        if (rowCount_ == 1 && p.count == 1) {
          emit(p, firstRow, p.col, false, own);
        } else {
          pendingStubs_.push_back({{firstRow, p.col, lastRow, lastCol}, own});
        }
      }
    }
    row_ = lastRow + 1;
    estimateRest();
  }

  ForeignWorkbookSink& sink_;
  StyleCollector& collector_;
  const SettingsHandler& settings_;
  StyleTable table_;
  bool bodyStarted_ = false;
  size_t styleCount_ = 0;
  int tableDepth_ = 0;
  std::string sheetName_;
  int32_t row_ = 0, col_ = 0, rowCount_ = 0, rowStyle_ = -1;
  bool inRow_ = false;
  std::vector<Run> colDefaults_;
  std::vector<std::pair<std::pair<int32_t, int32_t>, double>> pendingWidths_, pendingHeights_;
  std::vector<StyledRect> pendingStubs_;
  std::vector<ForeignRange> matrices_;
  std::vector<PendingCell> cells_;
  PendingCell cell_;
  int cellDepth_ = 0, paragraphDepth_ = 0, paragraphs_ = 0, annotation_ = 0;
  bool stringValueGiven_ = false, skipCell_ = false;
  int32_t maxRow_ = -1, maxCol_ = -1;
  size_t merges_ = 0;
  const Utf8XmlStream* stream_ = nullptr;
  uint64_t contentBytes_ = 0, tableStart_ = 0;
  double emitted_ = 0;
  bool estimated_ = false;
};

void streamPart(ZipReader& zip, const std::string& part, XmlHandler& handler) {
  XmlStream stream(handler, part);
  zip.read(part, [&](std::string_view piece) { stream.feed(piece); });
  stream.finish();
}

}  // namespace

void readOds(std::string_view bytes, ForeignWorkbookSink& sink) {
  std::optional<ZipReader> opened;
  try {
    opened.emplace(bytes);
  } catch (const ZipError&) {
    throw ForeignFileError(std::string(kNotASpreadsheet));
  }
  ZipReader& zip = *opened;
  try {
    std::string mime = zip.has("mimetype") ? zip.readAll("mimetype", 256) : std::string();
    while (!mime.empty() && std::isspace(static_cast<unsigned char>(mime.back()))) mime.pop_back();
    if (mime != kSpreadsheetMime) throw ForeignFileError(std::string(kNotASpreadsheet));
    if (zip.has("META-INF/manifest.xml")) {
      const std::string manifest = zip.readAll("META-INF/manifest.xml", 16u << 20);
      if (manifest.find("encryption-data") != std::string::npos)
        throw ForeignFileError(std::string(kPasswordProtected));
    }
    if (!zip.has("content.xml")) corrupt("content.xml", "missing");
    sink.dateSystem(false);

    SettingsHandler settings;
    if (zip.has("settings.xml")) streamPart(zip, "settings.xml", settings);

    StyleCollector styles("styles.xml");
    if (zip.has("styles.xml")) streamPart(zip, "styles.xml", styles);
    ContentHandler content(sink, styles, settings);
    Utf8XmlStream stream(content, "content.xml");
    content.measureWith(stream, zip.declaredSize("content.xml"));
    zip.read("content.xml", [&](std::string_view piece) { stream.feed(piece); });
    stream.finish();
  } catch (...) {
    rethrowPackageFailure();
  }
}

}  // namespace vg
