#include "core/model/cell_style.h"

#include <utility>

namespace vg {
namespace {

template <class T>
void put(Json& out, const char* name, const std::optional<T>& v) {
  if (v) out[name] = *v;
}

void putBorder(Json& out, const char* name, const std::optional<BorderSpec>& b) {
  if (b) out[name] = borderToJson(*b);
}

void readBool(const Json& in, const char* name, std::optional<bool>& out) {
  auto it = in.find(name);
  if (it != in.end() && it->is_boolean()) out = it->get<bool>();
}

void readNumber(const Json& in, const char* name, std::optional<double>& out) {
  auto it = in.find(name);
  if (it != in.end() && it->is_number()) out = it->get<double>();
}

void readText(const Json& in, const char* name, std::optional<std::string>& out) {
  auto it = in.find(name);
  if (it != in.end() && it->is_string()) out = it->get<std::string>();
}

void readBorder(const Json& in, const char* name, std::optional<BorderSpec>& out) {
  auto it = in.find(name);
  if (it != in.end() && it->is_object()) out = borderFromJson(*it);
}

BorderSpec line(double width, const char* color) { return BorderSpec{width, std::string(color), "solid"}; }

CellStyle fillText(const char* fill, const char* text) {
  CellStyle s;
  s.bgColor = fill;
  s.textColor = text;
  return s;
}

CellStyle boxed(CellStyle s, const char* color) {
  s.borderTop = s.borderRight = s.borderBottom = s.borderLeft = line(1, color);
  return s;
}

std::vector<NamedCellStyle> makeBuiltIns() {
  std::vector<NamedCellStyle> list;
  auto add = [&](const char* name, CellStyle s) { list.push_back({name, std::move(s), true}); };
  auto heading = [](double size, const char* fill, const char* text) {
    CellStyle s;
    s.bold = true;
    s.fontSize = size;
    if (fill) s.bgColor = fill;
    if (text) s.textColor = text;
    return s;
  };
  auto accent = [](const char* fill) {
    CellStyle s = fillText(fill, "#FFFFFF");
    s.bold = true;
    return s;
  };
  auto fillOnly = [](const char* fill) {
    CellStyle s;
    s.bgColor = fill;
    return s;
  };
  auto format = [](const char* code) {
    CellStyle s;
    s.numberFormat = code;
    return s;
  };

  add("Normal", {});
  add("Heading 1", heading(16, "#4472C4", "#ffffff"));
  add("Heading 2", heading(14, "#5B9BD5", "#ffffff"));
  add("Heading 3", heading(12, "#9DC3E6", "#1F3864"));
  CellStyle h4 = heading(12, nullptr, nullptr);
  h4.italic = true;
  add("Heading 4", h4);
  add("Title", heading(20, nullptr, "#4472C4"));
  CellStyle total;
  total.bold = true;
  total.borderTop = line(1, "#4472C4");
  total.borderBottom = line(2, "#4472C4");
  add("Total", total);
  add("Good", fillText("#C6EFCE", "#006100"));
  add("Bad", fillText("#FFC7CE", "#9C0006"));
  add("Neutral", fillText("#FFEB9C", "#9C5700"));
  add("Input", boxed(fillText("#FFCC99", "#3F3F76"), "#7F7F7F"));
  CellStyle output = fillText("#F2F2F2", "#3F3F3F");
  output.bold = true;
  add("Output", boxed(output, "#3F3F3F"));
  CellStyle calc = fillText("#F2F2F2", "#FA7D00");
  calc.bold = true;
  calc.italic = true;
  add("Calculation", boxed(calc, "#7F7F7F"));
  add("Note", fillText("#FFFFCC", "#000000"));
  add("Accent 1", accent("#4472C4"));
  add("Accent 2", accent("#ED7D31"));
  add("Accent 3", accent("#A5A5A5"));
  add("Accent 4", accent("#FFC000"));
  add("Accent 5", accent("#5B9BD5"));
  add("Accent 6", accent("#70AD47"));
  add("20% - Accent 1", fillOnly("#D6E4F0"));
  add("20% - Accent 2", fillOnly("#FBE5D6"));
  add("20% - Accent 3", fillOnly("#EDEDED"));
  add("40% - Accent 1", fillOnly("#B4C9E7"));
  add("40% - Accent 2", fillOnly("#F8CBAD"));
  add("40% - Accent 3", fillOnly("#DBDBDB"));
  add("Comma", format("#,##0.00"));
  add("Currency", format("$#,##0.00"));
  add("Percent", format("0%"));
  return list;
}

}  // namespace

Json borderToJson(const BorderSpec& b) {
  Json out = Json::object();
  put(out, "width", b.width);
  put(out, "color", b.color);
  put(out, "style", b.style);
  return out;
}

Json styleToJson(const CellStyle& s) {
  Json out = Json::object();
  put(out, "bold", s.bold);
  put(out, "italic", s.italic);
  put(out, "underline", s.underline);
  put(out, "strikethrough", s.strikethrough);
  put(out, "fontFamily", s.fontFamily);
  put(out, "fontSize", s.fontSize);
  put(out, "textColor", s.textColor);
  put(out, "bgColor", s.bgColor);
  put(out, "align", s.align);
  put(out, "valign", s.valign);
  put(out, "wrap", s.wrap);
  put(out, "indent", s.indent);
  put(out, "textRotation", s.textRotation);
  put(out, "shrinkToFit", s.shrinkToFit);
  put(out, "numberFormat", s.numberFormat);
  putBorder(out, "borderTop", s.borderTop);
  putBorder(out, "borderRight", s.borderRight);
  putBorder(out, "borderBottom", s.borderBottom);
  putBorder(out, "borderLeft", s.borderLeft);
  return out;
}

BorderSpec borderFromJson(const Json& in) {
  BorderSpec b;
  if (!in.is_object()) return b;
  readNumber(in, "width", b.width);
  readText(in, "color", b.color);
  readText(in, "style", b.style);
  return b;
}

CellStyle styleFromJson(const Json& in) {
  CellStyle s;
  if (!in.is_object()) return s;
  readBool(in, "bold", s.bold);
  readBool(in, "italic", s.italic);
  readBool(in, "underline", s.underline);
  readBool(in, "strikethrough", s.strikethrough);
  readText(in, "fontFamily", s.fontFamily);
  readNumber(in, "fontSize", s.fontSize);
  readText(in, "textColor", s.textColor);
  readText(in, "bgColor", s.bgColor);
  readText(in, "align", s.align);
  readText(in, "valign", s.valign);
  readBool(in, "wrap", s.wrap);
  readNumber(in, "indent", s.indent);
  readNumber(in, "textRotation", s.textRotation);
  readBool(in, "shrinkToFit", s.shrinkToFit);
  readText(in, "numberFormat", s.numberFormat);
  readBorder(in, "borderTop", s.borderTop);
  readBorder(in, "borderRight", s.borderRight);
  readBorder(in, "borderBottom", s.borderBottom);
  readBorder(in, "borderLeft", s.borderLeft);
  return s;
}

std::string styleKey(const CellStyle& style) { return stringify(styleToJson(style)); }

const std::vector<NamedCellStyle>& builtInCellStyles() {
  static const std::vector<NamedCellStyle> list = makeBuiltIns();
  return list;
}

}  // namespace vg
