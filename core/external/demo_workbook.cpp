#include "core/external/demo_workbook.h"

#include "core/model/cell_style.h"

namespace vg {
namespace {

void put(Sheet& sheet, int32_t row, int32_t col, CellValue value,
         std::optional<int32_t> style = std::nullopt) {
  Cell cell(std::move(value));
  cell.setStyleIndex(style);
  sheet.cells.set(packKey(row, col), std::move(cell));
}

void putFormula(Sheet& sheet, int32_t row, int32_t col, std::string formula,
                std::optional<int32_t> style = std::nullopt) {
  Cell cell;
  cell.setFormula(std::move(formula));
  cell.setStyleIndex(style);
  sheet.cells.set(packKey(row, col), std::move(cell));
}

std::vector<CellStyle> demoStyles() {
  std::vector<CellStyle> styles(7);
  styles[0].set<StyleMember::bold>(true).set<StyleMember::fontSize>(15.0);
  styles[1]
      .set<StyleMember::bold>(true)
      .set<StyleMember::italic>(true)
      .set<StyleMember::textColor>(std::string("#b45309"))
      .set<StyleMember::wrap>(true);
  styles[2].set<StyleMember::bold>(true).set<StyleMember::textColor>(std::string("#0f766e"));
  styles[3].set<StyleMember::bold>(true);
  styles[4].set<StyleMember::bold>(true).set<StyleMember::fontSize>(13.0).set<StyleMember::textColor>(
      std::string("#16a06d"));
  styles[5].set<StyleMember::numberFormat>(std::string("0%")).set<StyleMember::bold>(true);
  styles[6].set<StyleMember::wrap>(true);
  return styles;
}

}  // namespace

WorkbookData buildSampleWorkbook() {
  Sheet sheet = createSheet(std::string(demoSheetId), "Demo");
  put(sheet, 0, 0, CellValue(std::string("Vellumgrid — Sample Workbook")), 0);
  put(sheet, 1, 0, CellValue(std::string(kDemoNotice)), 1);
  const char* headers[] = {"Month", "Revenue", "Expenses", "Profit"};
  for (int32_t c = 0; c < 4; ++c) put(sheet, 3, c, CellValue(std::string(headers[c])), 2);
  const char* months[] = {"January", "February", "March", "April", "May", "June"};
  const double revenue[] = {12000, 13500, 15000, 17000, 19000, 21500};
  const double expenses[] = {8000, 8200, 8600, 9000, 9300, 9600};
  for (int32_t i = 0; i < 6; ++i) {
    const int32_t row = 4 + i;
    const std::string n = std::to_string(row + 1);
    put(sheet, row, 0, CellValue(std::string(months[i])));
    put(sheet, row, 1, CellValue(revenue[i]));
    put(sheet, row, 2, CellValue(expenses[i]));
    putFormula(sheet, row, 3, "B" + n + "-C" + n);
  }
  put(sheet, 10, 0, CellValue(std::string("Total")), 3);
  put(sheet, 11, 0, CellValue(std::string("Average")), 3);
  for (int32_t c = 1; c < 4; ++c) {
    const std::string col(1, static_cast<char>('A' + c));
    putFormula(sheet, 10, c, "SUM(" + col + "5:" + col + "10)", 3);
    putFormula(sheet, 11, c, "AVERAGE(" + col + "5:" + col + "10)", 3);
  }
  put(sheet, 12, 0, CellValue(std::string("Growth (Jan→Jun)")), 3);
  putFormula(sheet, 12, 1, "(B10-B5)/B5", 5);
  put(sheet, 14, 0, CellValue(std::string("AI Insights (demo)")), 4);
  const char* labels[] = {"Revenue trend", "Segment", "Next action"};
  for (int32_t i = 0; i < 3; ++i) {
    const int32_t row = 15 + i;
    put(sheet, row, 0, CellValue(std::string(labels[i])));
    Cell cell;
    cell.setFormula("AI(\"" + std::string(demoAiResults[i].prompt) + "\")");
    cell.setStyleIndex(6);
    cell.setComment(std::string(kDemoAiComment));
    sheet.cells.set(packKey(row, 1), std::move(cell));
  }
  sheet.columns[0].width = 150;
  sheet.columns[1].width = 320;
  sheet.columns[2].width = 110;
  sheet.columns[3].width = 110;
  sheet.rows[1].height = 44;
  for (int32_t row = 15; row <= 17; ++row) sheet.rows[row].height = 48;
  sheet.mergedCells =
      std::vector<MergedRange>{{0, 0, 0, 3}, {1, 0, 1, 7}, {15, 1, 15, 5}, {16, 1, 16, 5}, {17, 1, 17, 5}};

  WorkbookData workbook;
  workbook.sheets.push_back(std::move(sheet));
  workbook.styles = demoStyles();
  workbook.activeSheetIndex = 0;
  return workbook;
}

std::optional<std::string_view> lookupDemoAiResult(std::string_view prompt, std::string_view context,
                                                   bool demoSheetEvaluating) {
  if (!demoSheetEvaluating) return std::nullopt;
  for (const DemoAiResult& entry : demoAiResults) {
    if (entry.prompt == prompt && entry.context == context) return entry.result;
  }
  return std::nullopt;
}

}  // namespace vg
