#include "core/charts/svg_writer.h"

#include <expat.h>
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "core/charts/chart_types.h"
#include "core/model/addressing.h"
#include "core/support/cell_column_index.h"

namespace vg {
namespace {

TEST(SvgWriter, DrawableColours) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {"#fff", true},          {"#FFFA", true},           {"#16a06d", true},          {"#16a06dcc", true},
      {"rgb(1, 2, 3)", true},  {"rgba(1,2,3,0.5)", true}, {"hsl(120deg 50% 40%)", true}, {"HSLA(1,2%,3%,.4)", true},
      {"rgb(1 2 3 / 50%)", true}, {"red", true},         {"transparent", true},       {"#ff", false},
      {"#ggg", false},         {"#12345", false},         {"", false},                {"url(#g)", false},
      {"rgb(1,2,3", false},    {"rgb(a,b,c)", false},     {"rgb()", false},           {"red;x", false},
      {"red\" onload=\"x", false}, {"rgb(1,2,3,4,5)", false}, {"expression(1)", false},
  };
  for (const auto& [color, drawable] : cases) EXPECT_EQ(isDrawableColor(color), drawable) << color;
}

TEST(SvgWriter, NumbersWithAtMostTwoDecimals) {
  const std::vector<std::pair<double, const char*>> cases = {
      {0, "0"},
      {-0.0, "0"},
      {12, "12"},
      {12.5, "12.5"},
      {36.666666, "36.67"},
      {-3.14159, "-3.14"},
      {0.004, "0"},
      {0.005, "0.01"},
      {-0.07, "-0.07"},
      {1e20, "1000000000000"},
      {NAN, "0"},
      {INFINITY, "0"},
      {183.33, "183.33"},
      // Hundredths round half away from zero, from the scaled value: 1.005 x 100 is just under 100.5.
      {0.125, "0.13"},
      {-0.125, "-0.13"},
      {1.005, "1"},
      {-0.005, "-0.01"},
      {-1e20, "-1000000000000"},
      {-INFINITY, "0"},
      {99.995, "100"},
      {1e12 - 0.001, "1000000000000"},
  };
  for (const auto& [value, text] : cases) {
    std::string out;
    appendSvgNumber(out, value);
    EXPECT_EQ(out, text) << value;
  }
}

TEST(SvgWriter, EscapesTextsAndAttributes) {
  std::string out;
  SvgWriter svg(out);
  svg.open(SvgTag::kText).attr(SvgAttr::kId, "a\"b'<&>").color(SvgAttr::kFill, "url(#x)").end();
  svg.text("</text><script>&amp;\x01\xff");
  svg.closeTag(SvgTag::kText);
  EXPECT_EQ(out,
            "<text id=\"a&quot;b&#39;&lt;&amp;&gt;\" fill=\"none\">&lt;/text&gt;&lt;script&gt;&amp;amp;"
            "\xEF\xBF\xBD\xEF\xBF\xBD</text>");
}

// Elements collect in the writer and reach the string whole; a long list passes through in pieces, and a
// colour is written as given even right after another one of the same length.
TEST(SvgWriter, WholeTagsReachTheText) {
  std::string out;
  SvgWriter svg(out);
  std::string expected = "<polyline points=\"";
  svg.open(SvgTag::kPolyline).beginList(SvgAttr::kPoints);
  for (int i = 0; i < 400; ++i) {
    svg.point(i * 1.25, -i / 3.0);
    appendSvgNumber(expected, i * 1.25);
    expected += ',';
    appendSvgNumber(expected, -i / 3.0);
    expected += i < 399 ? " " : "";
  }
  svg.endList();
  EXPECT_LT(out.size(), expected.size());  // the open tag is not in the text yet
  svg.close();
  expected += "\"/>";
  EXPECT_EQ(out, expected);

  const std::vector<std::pair<const char*, const char*>> colours = {
      {"#16a06d", "#16a06d"}, {"#16a06d", "#16a06d"}, {"#ef4444", "#ef4444"}, {"red;x", "none"},
      {"#ef4444", "#ef4444"}, {"#ef4", "#ef4"},       {"url(#)", "none"},      {"", "none"}};
  for (const auto& [colour, written] : colours) {
    out.clear();
    svg.open(SvgTag::kRect).color(SvgAttr::kFill, colour).attr(SvgAttr::kId, "a<b").num(SvgAttr::kX, 2.5).close();
    EXPECT_EQ(out, std::string("<rect fill=\"") + written + "\" id=\"a&lt;b\" x=\"2.5\"/>") << colour;
  }
}

// Parses a drawing with expat and collects what it holds.
struct Parsed {
  bool ok = false;
  std::set<std::string> elements;
  std::set<std::string> attributes;
  std::string paints;  // every fill and stroke value
  std::string text;    // each element's text followed by "|"
};

Parsed parse(const std::string& svg) {
  Parsed p;
  XML_Parser parser = XML_ParserCreate("UTF-8");
  XML_SetUserData(parser, &p);
  XML_SetElementHandler(
      parser,
      [](void* data, const XML_Char* name, const XML_Char** attrs) {
        auto* p = static_cast<Parsed*>(data);
        p->elements.insert(name);
        for (int i = 0; attrs[i]; i += 2) {
          p->attributes.insert(attrs[i]);
          if (std::string_view(attrs[i]) == "fill" || std::string_view(attrs[i]) == "stroke")
            p->paints += std::string(attrs[i + 1]) + " ";
        }
      },
      [](void* data, const XML_Char* name) {
        if (std::string_view(name) == "text") static_cast<Parsed*>(data)->text += '|';
      });
  XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* s, int len) {
    static_cast<Parsed*>(data)->text.append(s, static_cast<std::size_t>(len));
  });
  p.ok = XML_Parse(parser, svg.data(), static_cast<int>(svg.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return p;
}

TEST(SvgWriter, HostileTextsStayTextInEveryDrawing) {
  const std::string hostile[] = {"<b>x</b>", "\"q\" & 'a'", "url(javascript:x)", "</svg><svg onload=x>", "&amp;"};
  Sheet sheet = createSheet("s", "S");
  for (uint32_t i = 0; i < 5; ++i) {
    sheet.cells.set(packKey(i, 0), Cell(CellValue(hostile[i])));
    sheet.cells.set(packKey(i, 1), Cell(CellValue(double(i + 1))));
    sheet.cells.set(packKey(i, 2), Cell(CellValue(double(5 - i))));
  }
  std::set<std::string> allowedElements, allowedAttributes;
  for (int t = 0; t <= static_cast<int>(SvgTag::kStop); ++t)
    allowedElements.insert(std::string(svgTagName(static_cast<SvgTag>(t))));
  for (int a = 0; a <= static_cast<int>(SvgAttr::kStopColor); ++a)
    allowedAttributes.insert(std::string(svgAttrName(static_cast<SvgAttr>(a))));
  CellColumnIndex index;
  for (const ChartTypeEntry& type : chartTypes()) {
    Json record = {{"id", "</svg>\"&"},
                   {"type", type.key},
                   {"labelRange", cellRangeToJson(*parseA1Range("A1:A5"))},
                   {"dataRanges", Json::array({cellRangeToJson(*parseA1Range("B1:B5")),
                                               cellRangeToJson(*parseA1Range("C1:C5"))})},
                   {"seriesNames", Json::array({"<i>&", "\"name\""})},
                   {"showGridLines", true},
                   {"showDataLabels", true},
                   {"xAxisTitle", "<x>&"},
                   {"yAxisTitle", "'y'"},
                   {"axisLabelColor", "red\"/><script"},
                   {"colors", Json::array({"url(#evil)", "#0f0\" onclick=\"x", "<red>"})}};
    const std::string svg = drawChartSvg(chartFromJson(record), sheet, index, 400, 280);
    const Parsed p = parse(svg);
    ASSERT_TRUE(p.ok) << type.key << "\n" << svg;
    for (const std::string& e : p.elements) EXPECT_TRUE(allowedElements.contains(e)) << type.key << " " << e;
    for (const std::string& a : p.attributes) EXPECT_TRUE(allowedAttributes.contains(a)) << type.key << " " << a;
    // The one reference a drawing makes is the map legend's gradient, under an id of safe characters.
    std::string paints = std::regex_replace(p.paints, std::regex(R"re(url\(#cmap-grad-[A-Za-z0-9_-]+\))re"), "");
    EXPECT_EQ(paints.find("url("), std::string::npos) << type.key;
    EXPECT_EQ(p.paints.find("red"), std::string::npos) << type.key;
    EXPECT_FALSE(p.attributes.contains("onclick")) << type.key;
    EXPECT_EQ(svg.find("<script"), std::string::npos) << type.key;
    if (type.key == "bar") {
      // The texts arrive whole (cut to 8 characters as category labels are).
      for (const char* text : {"|<b>x</b>|", "|\"q\" & 'a|", "|</svg><s|", "|<x>&|", "|'y'|"})
        EXPECT_NE(p.text.find(text), std::string::npos) << text << "\n" << p.text;
    }
  }
}

}  // namespace
}  // namespace vg
