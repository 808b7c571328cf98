// The pivot engine over a small sales table (testdata/pivot_sales.csv: Region, Product, Date as day serials,
// Sales, Qty; one row without a region, a Sales cell "n/a", a Qty cell "12 kg" and an empty one). Expected
// numbers were worked out by hand from the file (a short script summing the columns).
#include "core/analysis/pivot_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include "core/support/js_number.h"
#include "core/support/test_data.h"

namespace vg {
namespace {

PivotMatrix salesMatrix() {
  PivotMatrix matrix;
  std::istringstream in(testing::readTestData("core/analysis/testdata/pivot_sales.csv"));
  std::string line;
  bool header = true;
  while (std::getline(in, line)) {
    std::vector<CellValue> row;
    std::string field;
    std::istringstream fields(line + ",");
    while (std::getline(fields, field, ',')) {
      const double n = js::numberFromText(field);
      if (field.empty()) row.emplace_back();
      else if (!header && !std::isnan(n)) row.emplace_back(n);
      else row.emplace_back(field);
    }
    matrix.push_back(std::move(row));
    header = false;
  }
  return matrix;
}

std::string cellText(const PivotCell& c) {
  if (c.isNumber()) return js::numberToString(c.number());
  if (c.isText()) return c.text();
  return "~";  // no value
}

std::string line(const std::vector<PivotCell>& row) {
  std::string out;
  for (std::size_t i = 0; i < row.size(); ++i) out += (i ? "|" : "") + cellText(row[i]);
  return out;
}

std::vector<std::string> lines(const PivotResult& r) {
  std::vector<std::string> out;
  std::string head;
  for (const std::string& h : r.headers) head += (head.empty() ? "" : "|") + h;
  out.push_back(head);
  for (const auto& row : r.rows) out.push_back(line(row));
  out.push_back("total: " + line(r.totals));
  return out;
}

PivotResult pivot(const std::string& configJson, const PivotMatrix& matrix = salesMatrix()) {
  return computePivotTable(matrix, pivotConfigFromJson(Json::parse(configJson)));
}

using Lines = std::vector<std::string>;

TEST(ComputePivotTable, AggregatesPerRowAndTotalsFromTheSourceRows) {
  // Grand totals aggregate all source rows: the true average of Qty, 30 rows, 3 distinct products.
  EXPECT_EQ(lines(pivot(R"({"rows":[{"field":"Region"}],"values":[
      {"field":"Sales","aggregation":"sum"},{"field":"Qty","aggregation":"average"},
      {"field":"Qty","aggregation":"count"},{"field":"Product","aggregation":"countDistinct"}]})")),
            (Lines{"Region|SUM(Sales)|AVERAGE(Qty)|COUNT(Qty)|COUNTDISTINCT(Product)",
                   "(blank)|433|4.666667|3|3", "East|1224.75|3.125|9|3", "North|1221.75|4.333333|9|3",
                   "West|737.75|4.222222|9|3", "total: Grand Total|3617.25|4|30|3"}));
}

TEST(ComputePivotTable, ColumnCombinationsAliasesAndDescendingRows) {
  EXPECT_EQ(lines(pivot(R"({"rows":[{"field":"Region","sortOrder":"desc"}],"columns":[{"field":"Product"}],
      "values":[{"field":"Sales","aggregation":"sum","alias":"Revenue"}],
      "filters":[{"field":"Region","values":["East","West","north"]}]})")),
            (Lines{"Region|Apples - Revenue (sum)|Pears - Revenue (sum)|Plums - Revenue (sum)",
                   "West|170.5|107|460.25", "East|349.25|361.5|514", "total: Grand Total|519.75|468.5|974.25"}));
}

TEST(ComputePivotTable, SubtotalsWithEachLayout) {
  const std::string base = R"({"rows":[{"field":"Region"},{"field":"Product"}],
      "filters":[{"field":"Region","values":["East","North"]}],
      "values":[{"field":"Sales","aggregation":"sum"},{"field":"Qty","aggregation":"average"}],
      "layoutMode":")";
  const Lines tabular{"Region|Product|SUM(Sales)|AVERAGE(Qty)",
                      "East|Apples|349.25|3.5",
                      "East|Pears|361.5|2",
                      "East|Plums|514|4",
                      "East Subtotal||1224.75|3.125",  // the true average of East's rows, not a sum of averages
                      "North|Apples|448.25|3",
                      "North|Pears|437.5|5.5",
                      "North|Plums|336|4",
                      "North Subtotal||1221.75|4.333333",
                      "total: Grand Total||2446.5|3.764706"};
  EXPECT_EQ(lines(pivot(base + R"(tabular"})")), tabular);
  EXPECT_EQ(lines(pivot(base + R"(outline"})")),
            (Lines{"Region|Product|SUM(Sales)|AVERAGE(Qty)", "East|Apples|349.25|3.5", "|Pears|361.5|2",
                   "|Plums|514|4", "East Subtotal||1224.75|3.125", "North|Apples|448.25|3", "|Pears|437.5|5.5",
                   "|Plums|336|4", "North Subtotal||1221.75|4.333333", "total: Grand Total||2446.5|3.764706"}));
  EXPECT_EQ(lines(pivot(base + R"(compact"})")),
            (Lines{"Row Labels|SUM(Sales)|AVERAGE(Qty)", "East / Apples|349.25|3.5", "East / Pears|361.5|2",
                   "East / Plums|514|4", "East Subtotal|1224.75|3.125", "North / Apples|448.25|3",
                   "North / Pears|437.5|5.5", "North / Plums|336|4", "North Subtotal|1221.75|4.333333",
                   "total: Grand Total|2446.5|3.764706"}));
  EXPECT_EQ(lines(pivot(base + R"(compact","showSubtotals":false,"showGrandTotal":false})")),
            (Lines{"Row Labels|SUM(Sales)|AVERAGE(Qty)", "East / Apples|349.25|3.5", "East / Pears|361.5|2",
                   "East / Plums|514|4", "North / Apples|448.25|3", "North / Pears|437.5|5.5", "North / Plums|336|4",
                   "total: "}));
}

TEST(ComputePivotTable, ShowValuesAs) {
  const std::string config = R"({"rows":[{"field":"Region"}],"columns":[{"field":"Product"}],
      "filters":[{"field":"Region","values":["East","West"]}],
      "values":[{"field":"Sales","aggregation":"sum","showValuesAs":"MODE"}]})";
  auto rowsFor = [&](const std::string& mode) {
    std::string c = config;
    c.replace(c.find("MODE"), 4, mode);
    Lines all = lines(pivot(c));
    return Lines(all.begin() + 1, all.end());
  };
  // East: 349.25 361.5 514 (1224.75); West: 170.5 107 460.25 (737.75); columns 519.75 468.5 974.25 (1962.5).
  const struct {
    const char* mode;
    Lines rows;
  } cases[] = {
      {"normal", {"East|349.25|361.5|514", "West|170.5|107|460.25", "total: Grand Total|519.75|468.5|974.25"}},
      {"percentOfGrandTotal",
       {"East|17.796178|18.420382|26.191083", "West|8.687898|5.452229|23.452229",
        "total: Grand Total|519.75|468.5|974.25"}},
      {"percentOfColumnTotal",
       {"East|67.195767|77.161153|52.758532", "West|32.804233|22.838847|47.241468",
        "total: Grand Total|519.75|468.5|974.25"}},
      {"percentOfRowTotal",
       {"East|28.516024|29.516228|41.967749", "West|23.11081|14.503558|62.385632",
        "total: Grand Total|519.75|468.5|974.25"}},
      {"runningTotal", {"East|349.25|361.5|514", "West|519.75|468.5|974.25", "total: Grand Total|519.75|468.5|974.25"}},
      {"percentRunningTotal",
       {"East|67.195767|77.161153|52.758532", "West|100|100|100", "total: Grand Total|519.75|468.5|974.25"}},
      {"differenceFrom", {"East|349.25|361.5|514", "West|170.5|107|460.25", "total: Grand Total|519.75|468.5|974.25"}},
  };
  for (const auto& c : cases) EXPECT_EQ(rowsFor(c.mode), c.rows) << c.mode;
}

TEST(ComputePivotTable, ShowValuesAsWithoutColumnFields) {
  // With no column fields, % of grand total and % of column total are the same numbers.
  const auto r = pivot(R"({"rows":[{"field":"Product"}],"values":[
      {"field":"Sales","aggregation":"sum","showValuesAs":"percentOfGrandTotal"},
      {"field":"Sales","aggregation":"sum","showValuesAs":"percentOfColumnTotal"},
      {"field":"Sales","aggregation":"sum","showValuesAs":"percentOfRowTotal"}]})");
  EXPECT_EQ(lines(r), (Lines{"Product|SUM(Sales)|SUM(Sales)|SUM(Sales)", "Apples|27.921764|27.921764|100",
                             "Pears|34.059023|34.059023|100", "Plums|38.019213|38.019213|100",
                             "total: Grand Total|3617.25|3617.25|3617.25"}));
}

TEST(ComputePivotTable, CalculatedValuesFillOnlyTheTotalsRow) {
  const auto r = pivot(R"({"rows":[{"field":"Region"}],"columns":[{"field":"Product"}],
      "filters":[{"field":"Region","values":["East"]}],
      "values":[{"field":"Sales","aggregation":"sum"},{"field":"Qty","aggregation":"sum","alias":"Units"}],
      "calculatedValues":[{"name":"Per unit","formula":"sum_Sales / Units"},{"name":"Bad","formula":"Sales % 2"}]})");
  EXPECT_EQ(lines(r),
            (Lines{"Region|Apples - Sales (sum)|Apples - Units (sum)|Apples - Per unit|Apples - Bad|"
                   "Pears - Sales (sum)|Pears - Units (sum)|Pears - Per unit|Pears - Bad|"
                   "Plums - Sales (sum)|Plums - Units (sum)|Plums - Per unit|Plums - Bad",
                   "East|349.25|7|~|~|361.5|6|~|~|514|12|~|~",
                   "total: Grand Total|349.25|7|49.892857|0|361.5|6|60.25|0|514|12|42.833333|0"}));
}

TEST(ComputePivotTable, EdgeCases) {
  const struct {
    const char* what;
    const char* config;
    Lines expected;
  } cases[] = {
      {"no row fields: the totals row holds the aggregates, without a label",
       R"({"values":[{"field":"Sales","aggregation":"sum"},{"field":"Qty","aggregation":"max"}]})",
       {"SUM(Sales)|MAX(Qty)", "total: 3617.25|12"}},
      {"row fields without values", R"({"rows":[{"field":"Product"},{"field":"Region"}],"showSubtotals":false})",
       {"Product|Region", "Apples|(blank)", "Apples|East", "Apples|North", "Apples|West", "Pears|(blank)", "Pears|East",
        "Pears|North", "Pears|West", "Plums|(blank)", "Plums|East", "Plums|North", "Plums|West",
        "total: Grand Total|"}},
      {"blanks group under (blank) with date grouping too; quarters order by year",
       R"({"rows":[{"field":"Region","dateGrouping":"quarter"}],"values":[{"field":"Sales","aggregation":"count"}],
          "filters":[{"field":"Product","values":["Plums"]}]})",
       {"Region|COUNT(Sales)", "(blank)|1", "East|3", "North|2", "West|4", "total: Grand Total|10"}},
      {"quarters by year then quarter", R"({"rows":[{"field":"Date","dateGrouping":"quarter"}],
          "values":[{"field":"Sales","aggregation":"count"}]})",
       {"Date|COUNT(Sales)", "Q1 2024|8", "Q2 2024|8", "Q3 2024|7", "Q4 2024|4", "Q1 2025|3",
        "total: Grand Total|30"}},
      {"months by date, descending",
       R"({"rows":[{"field":"Date","dateGrouping":"month","sortOrder":"desc"}],
          "filters":[{"field":"Region","values":["West"]}],"values":[{"field":"Sales","aggregation":"sum"}]})",
       {"Date|SUM(Sales)", "2024-10|0", "2024-08|230.25", "2024-06|107", "2024-04|103", "2024-03|67.5",
        "2024-01|230", "total: Grand Total|737.75"}},
      {"count counts empty and text cells; countDistinct counts the empty text; 12 kg adds 12",
       R"({"rows":[{"field":"Region"}],"filters":[{"field":"Region","values":["West"]}],"values":[
          {"field":"Qty","aggregation":"count"},{"field":"Qty","aggregation":"countDistinct"},
          {"field":"Qty","aggregation":"sum"},{"field":"Sales","aggregation":"count"}]})",
       {"Region|COUNT(Qty)|COUNTDISTINCT(Qty)|SUM(Qty)|COUNT(Sales)", "West|9|7|38|9",
        "total: Grand Total|9|7|38|9"}},
      {"an alias shows only with column fields; two value fields on one field",
       R"({"rows":[{"field":"Product"}],"values":[{"field":"Sales","aggregation":"sum","alias":"Revenue"},
          {"field":"Sales","aggregation":"average"}]})",
       {"Product|SUM(Sales)|AVERAGE(Sales)", "Apples|1010|112.222222", "Pears|1232|123.2", "Plums|1375.25|137.525",
        "total: Grand Total|3617.25|124.732759"}},
      {"filters compare raw texts with case; an empty allowed value passes blank cells",
       R"({"rows":[{"field":"Region"}],"values":[{"field":"Sales","aggregation":"count"}],
          "filters":[{"field":"Region","values":["east",""]},{"field":"Nope","values":["x"]}]})",
       {"Region|COUNT(Sales)", "(blank)|3", "total: Grand Total|3"}},
      {"unknown fields are dropped", R"({"rows":[{"field":"Column A"}],"values":[{"field":"Column B","aggregation":"sum"}]})",
       {"", "total: "}},
      {"a combination without rows gives 0",
       R"({"rows":[{"field":"Region"}],"columns":[{"field":"Date","dateGrouping":"year"}],
          "filters":[{"field":"Product","values":["Pears"]}],"values":[{"field":"Sales","aggregation":"sum"}],
          "showGrandTotal":false})",
       {"Region|2024 - Sales (sum)|2025 - Sales (sum)", "(blank)|0|326", "East|361.5|0", "North|437.5|0",
        "West|107|0", "total: "}},
  };
  for (const auto& c : cases) EXPECT_EQ(lines(pivot(c.config)), c.expected) << c.what;
}

// LibreOffice Calc's DataPilot on the same file (bench/libreoffice/pivot_fixture.py wrote its results):
// rows Region, columns Product, Sales under eight functions, every cell and the column totals.
TEST(ComputePivotTable, AgreesWithLibreOfficeDataPilot) {
  std::istringstream in(testing::readTestData("core/analysis/testdata/pivot_sales_libreoffice.txt"));
  std::map<std::string, PivotResult> results;
  std::string line;
  int compared = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string aggregation, rowLabel, columnLabel, value;
    std::getline(fields, aggregation, '\t');
    std::getline(fields, rowLabel, '\t');
    std::getline(fields, columnLabel, '\t');
    std::getline(fields, value, '\t');
    auto [it, added] = results.try_emplace(aggregation);
    if (added) {
      it->second = pivot(R"({"rows":[{"field":"Region"}],"columns":[{"field":"Product"}],"layoutMode":"tabular",
          "values":[{"field":"Sales","aggregation":")" + aggregation + R"("}]})");
    }
    const PivotResult& r = it->second;
    const auto column = std::find(r.headers.begin(), r.headers.end(), columnLabel + " - Sales (" + aggregation + ")");
    ASSERT_NE(column, r.headers.end()) << line;
    const auto c = std::size_t(column - r.headers.begin());
    const std::vector<PivotCell>* row = rowLabel == "Grand Total" ? &r.totals : nullptr;
    for (const auto& each : r.rows)
      if (each[0] == CellValue(rowLabel)) row = &each;
    ASSERT_NE(row, nullptr) << line;
    ASSERT_TRUE((*row)[c].isNumber()) << line;
    const double theirs = std::stod(value);
    EXPECT_NEAR((*row)[c].number(), theirs, std::max(1e-6, std::fabs(theirs) * 1e-12)) << line;
    ++compared;
  }
  EXPECT_GT(compared, 0);
}

TEST(ComputePivotTable, HeaderOnlyAndTooLarge) {
  PivotMatrix headerOnly{salesMatrix()[0]};
  const PivotResult empty = pivot(R"({"rows":[{"field":"Region"}]})", headerOnly);
  EXPECT_TRUE(empty.headers.empty());
  EXPECT_TRUE(empty.rows.empty());
  EXPECT_TRUE(empty.totals.empty());
  EXPECT_FALSE(empty.tooLarge);

  // 3,000 distinct rows times 2,000 distinct columns would pass 5,000,000 cells.
  PivotMatrix wide{{CellValue("R"), CellValue("C"), CellValue("V")}};
  for (int i = 0; i < 3000; ++i) wide.push_back({CellValue(double(i)), CellValue(double(i % 2000)), CellValue(1.0)});
  const PivotResult refused = pivot(R"({"rows":[{"field":"R"}],"columns":[{"field":"C"}],
      "values":[{"field":"V","aggregation":"sum"}]})", wide);
  EXPECT_TRUE(refused.tooLarge);
  EXPECT_TRUE(refused.headers.empty());
}

TEST(ComputePivotTable, NonFiniteAggregatesAndOddLabelsDoNotBreakIt) {
  PivotMatrix m{{CellValue("K"), CellValue("V")}};
  const char* labels[] = {"Infinity", "1a", "b", "-Infinity", "Infinity x", "a10", "2", "", "NaN", "é", "E", "e"};
  for (int i = 0; i < 600; ++i) m.push_back({CellValue(labels[(i * 7) % 12]), CellValue(1e306)});
  const PivotResult r = pivot(R"({"rows":[{"field":"K"}],"values":[{"field":"V","aggregation":"product"},
      {"field":"V","aggregation":"sum"}]})", m);
  ASSERT_EQ(r.rows.size(), 12u);  // "é", "E" and "e" sort alike but stay three labels
  EXPECT_EQ(r.totals[1], CellValue("#NUM!"));
  EXPECT_EQ(r.totals[2], CellValue("#NUM!"));
}

TEST(ComputePivotTable, OutlineLayoutRestartsAfterARowNamedSubtotal) {
  std::vector<std::vector<PivotCell>> rows{{CellValue("A"), CellValue("x"), CellValue(1.0)},
                                           {CellValue("A"), CellValue("y"), CellValue(2.0)},
                                           {CellValue("My Subtotal"), CellValue("z"), CellValue(3.0)},
                                           {CellValue("A"), CellValue("y"), CellValue(4.0)}};
  applyOutlineLayout(rows, 2);
  EXPECT_EQ(line(rows[1]), "|y|2");
  EXPECT_EQ(line(rows[2]), "My Subtotal|z|3");
  EXPECT_EQ(line(rows[3]), "A|y|4");
}

TEST(EvaluatePivotCalculation, Arithmetic) {
  const std::unordered_map<std::string, double> scope{
      {"Sales", 100}, {"sum_Qty", 8}, {"tiny", 1e-7}, {"huge", 1e21}, {"zero", 0}};
  const struct {
    const char* formula;
    double expected;
  } cases[] = {
      {"Sales / sum_Qty", 12.5},
      {"Sales - sum_Qty * 2", 84},
      {"(Sales - sum_Qty) * 2", 184},
      {"-Sales + +3", -97},
      {"- -4", 4},
      {"(1 + 2", 3},  // the closing parenthesis may be left out
      {"1 + 2 )", 3},  // tokens after a complete expression are ignored
      {"1.2.3 * 10", 12},
      {"unknown + 1", 1},
      {"tiny * 1e7", 1e-7},  // names stand for their numbers (not their texts: 1e-7 stays 1e-7)
      {"huge / 1e21", 1e21},
      {"Sales / zero", 0},
      {"Sales / (zero * 2)", 0},
      {"Sales % 2", 0},  // a character outside the set
      {"", 0},
      {"*", 0},
      {".", 0},  // no number: no finite result
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(evaluatePivotCalculation(c.formula, scope), c.expected) << c.formula;
  EXPECT_EQ(evaluatePivotCalculation(std::string(64, '(') + "5", scope), 5);
  EXPECT_EQ(evaluatePivotCalculation(std::string(65, '(') + "5", scope), 0);
  EXPECT_EQ(evaluatePivotCalculation(std::string(200, '-') + "5", scope), 0);
  EXPECT_EQ(evaluatePivotCalculation("1" + std::string(1000, ' '), scope), 0);  // over 1,000 characters
}

TEST(PivotConfigFromJson, BadInputFallsBack) {
  const PivotTableConfig c = pivotConfigFromJson(Json::parse(R"({
      "id": 5, "layoutMode": "spiral", "showGrandTotal": 0, "showSubtotals": false,
      "sourceRange": {"sheet": "Data", "startRow": 0, "startCol": 0, "endRow": 4, "endCol": 2.5},
      "rows": [{"field": "A", "sortOrder": "sideways", "dateGrouping": "decade"}, {"field": 3}, "B"],
      "columns": {"field": "C"},
      "values": [{"field": "V", "aggregation": "median"}, {"field": "V", "aggregation": "max", "showValuesAs": "x"}],
      "filters": [{"field": "F", "values": ["a", 1, null]}],
      "calculatedValues": "none"})"));
  EXPECT_EQ(c.id, "");
  EXPECT_EQ(c.layoutMode, PivotLayout::kTabular);
  EXPECT_TRUE(c.showGrandTotal);
  EXPECT_FALSE(c.showSubtotals);
  EXPECT_FALSE(c.sourceRange);
  ASSERT_EQ(c.rows.size(), 1u);
  EXPECT_EQ(c.rows[0].sortOrder, PivotSort::kAsc);
  EXPECT_EQ(c.rows[0].dateGrouping, DateGrouping::kNone);
  EXPECT_TRUE(c.columns.empty());
  ASSERT_EQ(c.values.size(), 1u);
  EXPECT_EQ(c.values[0].aggregation, "max");
  EXPECT_EQ(c.values[0].showValuesAs, ShowValuesAs::kNormal);
  ASSERT_EQ(c.filters.size(), 1u);
  EXPECT_EQ(c.filters[0].values, std::vector<std::string>{"a"});
  EXPECT_TRUE(c.calculatedValues.empty());
  for (const char* range : {R"({"sheet":"D","startRow":3,"startCol":0,"endRow":2,"endCol":1})",
                            R"({"sheet":"D","startRow":-1,"startCol":0,"endRow":2,"endCol":1})",
                            R"({"startRow":0,"startCol":0,"endRow":2,"endCol":1})"}) {
    EXPECT_FALSE(pivotConfigFromJson(Json{{"sourceRange", Json::parse(range)}}).sourceRange) << range;
  }
}

}  // namespace
}  // namespace vg
