#include "core/model/cell_style.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/model/style_table.h"
#include "core/model/workbook_file.h"

namespace vg {
namespace {

using M = StyleMember;

CellStyle parsed(const char* text) { return styleFromJson(Json::parse(text)); }

// The style table's rule: the first entry with the same JSON text, else a new entry.
std::size_t intern(std::vector<CellStyle>& table, const CellStyle& style) {
  for (std::size_t i = 0; i < table.size(); ++i)
    if (styleKey(table[i]) == styleKey(style)) return i;
  table.push_back(style);
  return table.size() - 1;
}

TEST(StyleOrder, MergeKeepsOldMembersInPlaceAndAppendsNewOnesInTheChangesOrder) {
  struct Case {
    const char* name;
    std::vector<const char*> changes;  // applied one after the other, starting from no style
    const char* key;
  } cases[] = {
      {"first member", {R"({"bold":true})"}, R"({"bold":true})"},
      {"italic onto bold", {R"({"bold":true})", R"({"italic":true})"}, R"({"bold":true,"italic":true})"},
      {"bold onto italic", {R"({"italic":true})", R"({"bold":true})"}, R"({"italic":true,"bold":true})"},
      {"replaced in place",
       {R"({"bold":true,"italic":true,"underline":true})", R"({"italic":false})"},
       R"({"bold":true,"italic":false,"underline":true})"},
      {"new members follow in the changes' order",
       {R"({"fontSize":10})", R"({"wrap":true,"fontSize":14,"align":"center"})"},
       R"({"fontSize":14,"wrap":true,"align":"center"})"},
      {"border replaced in place",
       {R"({"borderTop":{"width":1,"color":"#000000","style":"solid"},"bold":true})",
        R"({"borderTop":{"width":2,"color":"#000000","style":"solid"}})"},
       R"({"borderTop":{"width":2,"color":"#000000","style":"solid"},"bold":true})"},
      {"no value removes", {R"({"bold":true,"italic":true})", R"({"bold":null})"}, R"({"italic":true})"},
      {"removing an absent member leaves the text alone",
       {R"({"italic":true})", R"({"bold":null})"},
       R"({"italic":true})"},
      // The removed member kept its place, so giving it again puts it back there.
      {"given again after removal",
       {R"({"bold":true,"italic":true,"underline":true})", R"({"italic":null})", R"({"italic":true})"},
       R"({"bold":true,"italic":true,"underline":true})"},
      {"removed member placed before a new one",
       {R"({"bold":true})", R"({"bold":null,"wrap":true})", R"({"bold":false})"},
       R"({"bold":false,"wrap":true})"},
  };
  for (const Case& c : cases) {
    std::optional<CellStyle> style;
    for (const char* changes : c.changes) style = mergeStyle(style, parsed(changes));
    EXPECT_EQ(styleKey(*style), c.key) << c.name;
  }
}

// The store's actions pass their changes as JSON records; null gives a member no value.
TEST(StyleOrder, JsonChangesFollowTheSameRules) {
  std::optional<CellStyle> style = mergeStyle(std::nullopt, Json::parse(R"({"bold":true,"italic":true})"));
  style = mergeStyle(style, Json::parse(R"({"bold":null,"wrap":true,"nonsense":1})"));
  EXPECT_EQ(styleKey(*style), R"({"italic":true,"wrap":true})");
  style = mergeStyle(style, Json::parse(R"({"underline":true,"bold":false})"));
  EXPECT_EQ(styleKey(*style), R"({"bold":false,"italic":true,"wrap":true,"underline":true})");
}

TEST(StyleOrder, ItalicOnBoldAndBoldOnItalicAreTwoEntries) {
  std::vector<CellStyle> table;
  CellStyle bold;
  bold.set<M::bold>(true);
  CellStyle italic;
  italic.set<M::italic>(true);
  const CellStyle boldItalic = mergeStyle(bold, italic);
  const CellStyle italicBold = mergeStyle(italic, bold);
  EXPECT_NE(boldItalic, italicBold);
  EXPECT_EQ(intern(table, boldItalic), 0u);
  EXPECT_EQ(intern(table, italicBold), 1u);
  EXPECT_EQ(intern(table, mergeStyle(std::nullopt, boldItalic)), 0u);
  EXPECT_EQ(table.size(), 2u);
}

TEST(StyleOrder, DirectlyAssignedMembersFollowTheGivenOnes) {
  CellStyle s;
  s.italic = true;  // assigned without set(): not in the order
  s.set<M::wrap>(true);
  s.bold = true;
  EXPECT_EQ(styleKey(s), R"({"wrap":true,"bold":true,"italic":true})");
  // As the old style of a merge they settle where they stand, ahead of the members the changes bring.
  CellStyle changes;
  changes.set<M::align>("left");
  EXPECT_EQ(styleKey(mergeStyle(s, changes)), R"({"wrap":true,"bold":true,"italic":true,"align":"left"})");
}

TEST(StyleOrder, EqualityFollowsTheText) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  CellStyle removed = parsed(R"({"bold":true,"italic":true})");
  removed.set<M::bold>(std::nullopt);
  CellStyle nanSize, infSize;
  nanSize.fontSize = nan;
  infSize.fontSize = inf;
  struct Case {
    const char* name;
    CellStyle a, b;
    bool equal;
  } cases[] = {
      {"same order", parsed(R"({"bold":true,"wrap":false})"), parsed(R"({"bold":true,"wrap":false})"), true},
      {"other order", parsed(R"({"bold":true,"wrap":false})"), parsed(R"({"wrap":false,"bold":true})"),
       false},
      {"a removed member is not compared", removed, parsed(R"({"italic":true})"), true},
      {"set or assigned", parsed(R"({"bold":true})"),
       [] {
         CellStyle s;
         s.bold = true;
         return s;
       }(),
       true},
      {"border member order", parsed(R"({"borderTop":{"width":1,"color":"#000000"}})"),
       parsed(R"({"borderTop":{"color":"#000000","width":1}})"), false},
      {"non-finite numbers are all null", nanSize, infSize, true},
      {"zero and minus zero", parsed(R"({"indent":0})"), parsed(R"({"indent":-0.0})"), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.name;
    EXPECT_EQ(styleKey(c.a) == styleKey(c.b), c.equal) << c.name;
  }
}

TEST(StyleOrder, FileRoundTripKeepsEveryStylesMemberOrder) {
  WorkbookData wb;
  wb.sheets.push_back(createSheet("sheet_1", "Sheet 1"));
  CellStyle bold;
  bold.set<M::bold>(true);
  CellStyle italic;
  italic.set<M::italic>(true);
  CellStyle removed = parsed(R"({"underline":true,"textColor":"#ff0000"})");
  removed.set<M::underline>(std::nullopt);
  wb.styles = {mergeStyle(bold, italic), mergeStyle(italic, bold), removed,
               parsed(R"({"borderLeft":{"style":"dotted","color":"#123456","width":2},"numberFormat":"0%",)"
                      R"("align":"right","fontFamily":"Arial"})")};

  const std::string text = serializeWorkbook(wb);
  auto back = parseWorkbook(text);
  ASSERT_TRUE(back.contents) << back.error;
  const auto& styles = back.contents->styles;
  ASSERT_EQ(styles.size(), wb.styles.size());
  for (std::size_t i = 0; i < styles.size(); ++i) {
    EXPECT_EQ(styleKey(styles[i]), styleKey(wb.styles[i])) << i;
    EXPECT_EQ(styles[i], wb.styles[i]) << i;
  }
  EXPECT_EQ(styleKey(styles[1]), R"({"italic":true,"bold":true})");
  EXPECT_EQ(styleKey(styles[2]), R"({"textColor":"#ff0000"})");
  EXPECT_EQ(styleKey(styles[3]),
            R"({"borderLeft":{"style":"dotted","color":"#123456","width":2},"numberFormat":"0%",)"
            R"("align":"right","fontFamily":"Arial"})");
  // Written again, the text is the same.
  EXPECT_EQ(serializeWorkbook(*back.contents), text);
}

}  // namespace
}  // namespace vg
