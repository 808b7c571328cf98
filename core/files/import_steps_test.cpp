/*
 * Runs small tables through applyImportPipeline and compares whole headers and rows, so a step
 * that disturbs a neighbouring cell shows as well as one that computes wrongly. Most tests go
 * through run(), which turns type and config pairs into a step list, so the lookup by type name is
 * exercised too. The sort is checked twice: the comparison on its own, and the sorting step
 * against a stable sort built from that comparison. Tests that depend on collation set the locale,
 * reset the cache, and undo both at their end.
 */
#include "core/files/import_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "core/support/collation.h"

namespace vg {
namespace {

using Row = DatasetRow;
// A default-constructed value is the blank cell, distinct from the empty text "".
const DatasetValue null;

// Copies the cells into plain vectors that own them, so the tests can sort, reverse and index rows
// without touching the dataset.
std::vector<Row> rowsOf(const DatasetRows& rows) {
  std::vector<Row> out;
  for (DatasetRows::ConstRow row : rows) out.emplace_back(row.begin(), row.end());
  return out;
}

// The import wizard's sample table.
ImportDataset sample() {
  // The empty Sales field in the third data row reads as null, and the cases below rely on it.
  // With its header row the table counts as 5 x 4 = 20 cells, the figure behind the limits in the
  // Budget test.
  return parseCSVDataset(
      "Region,Category,Sales,Qty\nWest,Hardware,1200,8\nEast,Software,980,5\nWest,Software,,4\nSouth,"
      "Hardware,640,3",
      "sample.csv");
}

// Steps of the same type get the same id here, which does no harm because the pipeline never reads
// ids. configIsText keeps its default of true.
ImportDataset run(const ImportDataset& d,
                  std::vector<std::pair<std::string, std::optional<std::string>>> steps,
                  double limit = importCellBudget) {
  std::vector<ImportStep> list;
  for (auto& [type, config] : steps) list.push_back({type + "-1", type, config});
  return applyImportPipeline(d, list, limit);
}

TEST(ImportSteps, WizardExamplesOnTheSample) {
  struct Case {
    std::string type;
    std::optional<std::string> config;
    std::vector<std::string> headers;
    std::vector<Row> rows;
  };
  // westBlank separates the ways a blank is treated: it is 0 in filters and sums, last in an
  // ascending sort, and not a number in a formula, giving the text "NaN*4". In the average it adds
  // 0 but still counts as a row, so West is (1200 + 0) / 2 = 600.
  const Row west{"West", "Hardware", 1200.0, 8.0}, east{"East", "Software", 980.0, 5.0},
      westBlank{"West", "Software", null, 4.0}, south{"South", "Hardware", 640.0, 3.0};
  const std::vector<std::string> headers{"Region", "Category", "Sales", "Qty"};
  // Each case is one step on a fresh sample. Column names match ignoring case, a column named
  // twice is kept twice, and the last of two mappings for one column wins: "sales:A, SALES:B:C"
  // yields B, with the text after the second colon dropped. Steps that find no column expect the
  // input back unchanged.
  const std::vector<Case> cases = {
      {"uppercaseHeaders",
       std::nullopt,
       {"REGION", "CATEGORY", "SALES", "QTY"},
       {west, east, westBlank, south}},
      {"selectColumns",
       "Sales, Qty",
       {"Sales", "Qty"},
       {{1200.0, 8.0}, {980.0, 5.0}, {null, 4.0}, {640.0, 3.0}}},
      {"selectColumns", "qty,nope, QTY", {"Qty", "Qty"}, {{8.0, 8.0}, {5.0, 5.0}, {4.0, 4.0}, {3.0, 3.0}}},
      {"selectColumns", "nope", headers, {west, east, westBlank, south}},
      {"renameColumns",
       "Sales:Revenue, Qty:Units",
       {"Region", "Category", "Revenue", "Units"},
       {west, east, westBlank, south}},
      {"renameColumns",
       "sales:A, SALES:B:C, :x, Qty:",
       {"Region", "Category", "B", "Qty"},
       {west, east, westBlank, south}},
      {"fillEmpty", "0", headers, {west, east, {"West", "Software", "0", 4.0}, south}},
      {"sortRows", "Sales:desc", headers, {westBlank, west, east, south}},
      {"sortRows", "sales", headers, {south, east, west, westBlank}},
      {"filterRows", "Region:contains:West", headers, {west, westBlank}},
      {"filterRows", "region:ENDSWITH:st", headers, {west, east, westBlank}},
      {"filterRows", "Sales:<:700", headers, {westBlank, south}},  // blank is 0
      {"filterRows", "Qty:=:0x8", headers, {}},                    // no hex: compared as text
      {"filterRows", "Region:like:West", headers, {}},             // unknown operator: nothing passes
      {"filterRows", "Region:=:west", headers, {}},                // text equality is exact
      {"filterRows", "Qty:>=:4e0", headers, {west, east, westBlank}},
      {"formulaColumn",
       "Total:Sales * Qty",
       {"Region", "Category", "Sales", "Qty", "Total"},
       {{"West", "Hardware", 1200.0, 8.0, 9600.0},
        {"East", "Software", 980.0, 5.0, 4900.0},
        {"West", "Software", null, 4.0, "NaN*4"},
        {"South", "Hardware", 640.0, 3.0, 1920.0}}},
      {"formulaColumn",
       "Label:concat(Region, '-', \"x\", Nope)",
       {"Region", "Category", "Sales", "Qty", "Label"},
       {{"West", "Hardware", 1200.0, 8.0, "West-xNope"},
        {"East", "Software", 980.0, 5.0, "East-xNope"},
        {"West", "Software", null, 4.0, "West-xNope"},
        {"South", "Hardware", 640.0, 3.0, "South-xNope"}}},
      {"formulaColumn",
       "Per:Sales / 0",
       {"Region", "Category", "Sales", "Qty", "Per"},
       {{"West", "Hardware", 1200.0, 8.0, null},
        {"East", "Software", 980.0, 5.0, null},
        {"West", "Software", null, 4.0, "NaN/0"},
        {"South", "Hardware", 640.0, 3.0, null}}},
      {"groupBy",
       "Region,Category|Sales|sum",
       {"Region", "Category", "SUM_Sales"},
       {{"West", "Hardware", 1200.0},
        {"East", "Software", 980.0},
        {"West", "Software", 0.0},
        {"South", "Hardware", 640.0}}},
      {"groupBy",
       "region|Sales|AVG",
       {"region", "AVG_Sales"},
       {{"West", 600.0}, {"East", 980.0}, {"South", 640.0}}},
      {"groupBy", "Category|Qty|count", {"Category", "COUNT_Qty"}, {{"Hardware", 2.0}, {"Software", 2.0}}},
      {"groupBy", "Category|Qty|max", {"Category", "MAX_Qty"}, {{"Hardware", 8.0}, {"Software", 5.0}}},
      {"groupBy", "Category|Qty|", {"Category", "SUM_Qty"}, {{"Hardware", 11.0}, {"Software", 9.0}}},
      {"groupBy", "Nope|Sales|sum", headers, {west, east, westBlank, south}},
      {"noSuchStep", "x", headers, {west, east, westBlank, south}},
  };
  for (const Case& c : cases) {
    const ImportDataset out = run(sample(), {{c.type, c.config}});
    EXPECT_EQ(out.headers, c.headers) << c.type << " " << c.config.value_or("");
    EXPECT_EQ(out.rows, c.rows) << c.type << " " << c.config.value_or("");
    // The source name has to survive steps that build a table with other columns, such as groupBy.
    EXPECT_EQ(out.sourceName, "sample.csv");
  }
}

TEST(ImportSteps, CleaningSteps) {
  // The third row has no cells at all and must count as blank, while the fourth stays because 0 is
  // a value and not a blank.
  const ImportDataset messy{"m", {" Name ", "Qty"}, {{" a ", 1.0}, {"  ", null}, {}, {null, 0.0}, {"", "x"}}};
  const ImportDataset out = run(messy, {{"trim", std::nullopt}, {"removeBlankRows", std::nullopt}});
  EXPECT_EQ(out.headers, (std::vector<std::string>{"Name", "Qty"}));
  EXPECT_EQ(out.rows, (std::vector<Row>{{"a", 1.0}, {null, 0.0}, {"", "x"}}));
  EXPECT_EQ(messy.headers[0], " Name ");  // the caller's dataset is never changed

  // 1 and "1" are different groups; the fill is text.
  const ImportDataset keys{"k", {"K", "V"}, {{1.0, 2.0}, {"1", 3.0}, {1.0, "n/a"}, {null, null}}};
  // The number 1 groups 2 with "n/a", which adds nothing, so its sum is 2. The null key forms a
  // group of its own with sum 0.
  EXPECT_EQ(run(keys, {{"groupBy", "K|V|sum"}}).rows,
            (std::vector<Row>{{1.0, 2.0}, {"1", 3.0}, {null, 0.0}}));
  EXPECT_EQ(rowsOf(run(keys, {{"fillEmpty", " 0 "}}).rows)[3], (Row{"0", "0"}));

  // Steps whose config is not text are skipped; equal keys keep their order ascending, reverse it descending.
  std::vector<ImportStep> steps{{"s", "sortRows", "V:desc", false}};
  // Had the step run, V:desc would have moved the null row to the front, so unchanged rows prove
  // that it was skipped.
  EXPECT_EQ(applyImportPipeline(keys, steps).rows, keys.rows);
  const ImportDataset ties{"t", {"K", "I"}, {{"b", 1.0}, {"a", 2.0}, {"B", 3.0}, {null, 4.0}}};
  EXPECT_EQ(run(ties, {{"sortRows", "K:asc"}}).rows,
            (std::vector<Row>{{"a", 2.0}, {"b", 1.0}, {"B", 3.0}, {null, 4.0}}));
  EXPECT_EQ(run(ties, {{"sortRows", "K:DESC"}}).rows,
            (std::vector<Row>{{null, 4.0}, {"B", 3.0}, {"b", 1.0}, {"a", 2.0}}));
}

TEST(ImportSteps, Budget) {
  // Each step refuses before it builds a result over the limit, even when a later step would shrink it.
  try {
    // The first step would make 5 columns by 5 rows, header included, so 25 cells against a limit
    // of 20. The second step's result would need only 5.
    run(sample(), {{"selectColumns", "Region,Region,Region,Region,Region"}, {"selectColumns", "Region"}}, 20);
    FAIL();
  } catch (const ImportCellBudgetError& e) {
    EXPECT_EQ(e.stage(), ImportStage::kPreflight);
    EXPECT_EQ(e.limit(), 20);
  }
  // The added column brings the table to 25 cells: a limit of 24 refuses it and 25 accepts it, so
  // the limit itself is allowed.
  EXPECT_THROW(run(sample(), {{"formulaColumn", "T:Sales"}}, 24), ImportCellBudgetError);
  EXPECT_EQ(run(sample(), {{"formulaColumn", "T:Sales"}}, 25).headers.size(), 5u);
  EXPECT_THROW(run(sample(), {}, 19), ImportCellBudgetError);  // the final check
  // One step more than kMaxImportSteps is refused; dropping one leaves exactly 200, which must
  // run.
  std::vector<ImportStep> many(201, ImportStep{"x", "trim", std::nullopt});
  try {
    applyImportPipeline(sample(), many);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Too many transform steps (over 200).");
  }
  many.pop_back();
  EXPECT_NO_THROW(applyImportPipeline(sample(), many));
}

TEST(ImportSteps, StepsFromJson) {
  const std::vector<ImportStep> steps = importStepsFromJson(Json::parse(
      R"([{"id":"a","type":"trim"},{"id":"b","type":"fillEmpty","config":0},7,{"type":"sortRows","config":"x"}])"));
  // The bare 7 still takes a place in the list, so positions match the saved records.
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(steps[0].config, std::nullopt);
  EXPECT_FALSE(steps[1].configIsText);
  EXPECT_EQ(steps[2].type, "");
  EXPECT_EQ(steps[3].config, "x");
}

TEST(CompareDatasetValues, NumericCaseAndAccentBlindCollation) {
  // The locale must be set before the cache is reset, so that the comparisons below build their
  // collation under en-US.
  setenv("VG_LOCALE", "en-US", 1);
  resetCollationCache();
  // node: Math.sign(a.localeCompare(b, "en-US", {numeric: true, sensitivity: "base"}))
  const std::vector<std::tuple<std::string, std::string, int>> texts = {
      {"Item 2", "Item 10", -1}, {"a", "B", -1},        {"é", "e", 0},           {"apple", "Apple", 0},
      {"x10", "x9", 1},          {"Zebra", "apple", 1}, {"résumé", "Resume", 0}, {"a01b", "a1b", 0},
      {"straße", "STRASSE", 0},  {"_a", "a", -1},
  };
  for (const auto& [a, b, expected] : texts) {
    // The result is compared exactly, so the function has to return -1, 0 or 1 and not just a
    // value of the right sign.
    EXPECT_EQ(compareDatasetValues(a, b), expected) << a << " " << b;
    // Sorting keys each text once and must agree with the comparison.
    const ImportDataset d{"s", {"K"}, {{a}, {b}}};
    const ImportDataset sorted = run(d, {{"sortRows", "K"}});
    // On a tie the stable sort leaves a in front, so b is expected first only when a is greater.
    EXPECT_EQ(sorted.rows[0][0], CellValue(expected > 0 ? b : a)) << a << " " << b;
  }
  EXPECT_EQ(compareDatasetValues(10.0, 9.0), 1);
  // Compared character by character, "10" would come before "9"; the numeric collation puts it
  // after.
  EXPECT_EQ(compareDatasetValues(10.0, "9"), 1);  // mixed: text forms, numerically
  EXPECT_EQ(compareDatasetValues(null, "a"), 1);
  EXPECT_EQ(compareDatasetValues("a", null), -1);
  EXPECT_EQ(compareDatasetValues(null, null), 0);
  unsetenv("VG_LOCALE");
  resetCollationCache();
}

// The sort keys each distinct text once and then compares ranks: over a column mixing numbers, texts
// that collate equal, numbers' texts and blanks it must give the stable order of the comparison itself.
TEST(ImportSteps, SortRowsFollowsTheComparison) {
  setenv("VG_LOCALE", "en-US", 1);
  resetCollationCache();
  // A fixed seed makes a failing round repeatable.
  std::mt19937 random(3);
  const std::vector<DatasetValue> pool = {"Item 2", "item 2", "Item 10", "ITEM 10", "é", "e", "10", "9",
                                          2.0,      9.0,      10.0,      null,      "",  "b", "B",  0.5};
  for (int round = 0; round < 20; ++round) {
    ImportDataset d{"s", {"K", "I"}, {}};
    for (int i = 0; i < 60; ++i) d.rows.push_back({pool[random() % pool.size()], static_cast<double>(i)});
    std::vector<Row> expected = rowsOf(d.rows);
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Row& a, const Row& b) { return compareDatasetValues(a[0], b[0]) < 0; });
    EXPECT_EQ(run(d, {{"sortRows", "K"}}).rows, expected);
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(run(d, {{"sortRows", "K:desc"}}).rows, expected);
  }
  unsetenv("VG_LOCALE");
  resetCollationCache();
}

}  // namespace
}  // namespace vg
