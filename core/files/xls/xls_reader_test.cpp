#include "core/files/xls/xls_reader.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "core/files/compound_file.h"
#include "core/files/workbook_import.h"
#include "core/files/xls/xls_test_support.h"
#include "core/files/xlsx_reader.h"
#include "core/formula/parser.h"
#include "core/support/local_time.h"
#include "core/support/test_data.h"
#include "core/support/zone_test_support.h"

namespace vg {
namespace {

std::string valueText(const CellValue& v) {
  if (v.isEmpty()) return "(empty)";
  if (const double* n = v.ifNumber()) {
    std::ostringstream out;
    out.precision(17);
    out << *n;
    return out.str();
  }
  if (const bool* b = v.ifBool()) return *b ? "TRUE" : "FALSE";
  return "\"" + v.text() + "\"";
}

// A style's JSON without a bottom vertical alignment: the binary format cannot tell a cell set to the
// bottom from one left at its default (the bottom), so XLS cells never carry it, while an XLSX writer
// may name it on every cell.
std::string comparableStyle(const ImportedWorkbook& wb, const Cell& c) {
  if (!c.styleIndex()) return "(none)";
  std::string key = styleKey(wb.styles[*c.styleIndex()]);
  for (std::string_view bottom :
       {",\"valign\":\"bottom\"", "\"valign\":\"bottom\",", "\"valign\":\"bottom\""}) {
    if (auto at = key.find(bottom); at != std::string::npos) key.erase(at, bottom.size());
  }
  return key == "{}" ? "(none)" : key;
}

bool isBare(const ImportedWorkbook& wb, const Cell* c) {
  return c && c->value.isEmpty() && !c->formula() && comparableStyle(wb, *c) == "(none)";
}

// One line per difference between two imports of the same workbook: cell values, formulas, styles,
// column widths, row heights, merges and the frozen split. A cell without value, formula or style counts
// as no cell.
std::vector<std::string> differences(const ImportedWorkbook& a, const ImportedWorkbook& b) {
  std::vector<std::string> out;
  if (a.sheets.size() != b.sheets.size()) {
    out.push_back("sheet count " + std::to_string(a.sheets.size()) + " vs " +
                  std::to_string(b.sheets.size()));
    return out;
  }
  const auto styleText = comparableStyle;
  for (size_t i = 0; i < a.sheets.size(); ++i) {
    const Sheet& x = a.sheets[i];
    const Sheet& y = b.sheets[i];
    const std::string at = x.name + "!";
    if (x.name != y.name) out.push_back("sheet " + std::to_string(i) + " name " + x.name + " vs " + y.name);
    std::map<std::pair<uint32_t, uint32_t>, std::pair<const Cell*, const Cell*>> cells;
    for (const auto& [key, cell] : x.cells) cells[{keyRow(key), keyCol(key)}].first = &cell;
    for (const auto& [key, cell] : y.cells) cells[{keyRow(key), keyCol(key)}].second = &cell;
    for (const auto& [pos, pair] : cells) {
      const std::string where =
          at + "R" + std::to_string(pos.first + 1) + "C" + std::to_string(pos.second + 1);
      auto [p, q] = pair;
      if (isBare(a, p)) p = nullptr;
      if (isBare(b, q)) q = nullptr;
      if (!p && !q) continue;
      if (!p || !q) {
        out.push_back(where + (p ? " only in the first" : " only in the second"));
        continue;
      }
      if (!(p->value == q->value))
        out.push_back(where + " value " + valueText(p->value) + " vs " + valueText(q->value));
      if (p->formula() != q->formula())
        out.push_back(where + " formula " + p->formula().value_or("") + " vs " + q->formula().value_or(""));
      if (styleText(a, *p) != styleText(b, *q))
        out.push_back(where + " style " + styleText(a, *p) + " vs " + styleText(b, *q));
    }
    for (const auto& [col, info] : x.columns) {
      if (!y.columns.count(col) || y.columns.at(col).width != info.width)
        out.push_back(at + "column " + std::to_string(col) + " width differs");
    }
    for (const auto& [col, info] : y.columns) {
      if (!x.columns.count(col)) out.push_back(at + "column " + std::to_string(col) + " only in the second");
    }
    for (const auto& [row, info] : x.rows) {
      if (!y.rows.count(row) || y.rows.at(row).height != info.height)
        out.push_back(at + "row " + std::to_string(row) + " height differs");
    }
    for (const auto& [row, info] : y.rows) {
      if (!x.rows.count(row)) out.push_back(at + "row " + std::to_string(row) + " only in the second");
    }
    if (x.mergedCells != y.mergedCells) out.push_back(at + "merges differ");
    if (x.frozenRows != y.frozenRows || x.frozenCols != y.frozenCols)
      out.push_back(at + "frozen split differs");
  }
  return out;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

TEST(XlsReaderTest, LibreOfficeXlsImportsAsItsXlsxTwin) {
  for (const char* zone : {"UTC", "America/New_York"}) {
    ZoneScope scope(zone);
    const ImportedWorkbook xls =
        readForeignWorkbook(testing::readTestData("tests/fixtures/spreadsheets/styled.xls"));
    const ImportedWorkbook xlsx =
        readForeignWorkbook(testing::readTestData("tests/fixtures/spreadsheets/styled.xlsx"));
    EXPECT_EQ(joined(differences(xls, xlsx)), "") << zone;
    ASSERT_EQ(xls.sheets.size(), 2u);
    // Sanity that the comparison saw the styled workbook at all.
    EXPECT_EQ(xls.sheets[0].cells.find(packKey(3, 3))->formula(), "1/0");
    EXPECT_EQ(xls.sheets[0].columns.at(0).width, 111);
  }
}

const Cell* cellAt(const Sheet& sheet, int row, int col) { return sheet.cells.find(packKey(row, col)); }

std::string fixture(const char* name) {
  return testing::readTestData(std::string("tests/fixtures/spreadsheets/") + name);
}

std::string refusal(std::string_view bytes) {
  try {
    readForeignWorkbook(bytes);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(read)";
}

// The formulas of one LibreOffice source saved as .xls and as .xlsx, read by both readers. Where the
// texts differ the .xls one is written out here with the reason.
TEST(XlsReaderTest, FormulasReadAsTheXlsxTwinGivesThem) {
  const ImportedWorkbook xls = readForeignWorkbook(fixture("formulas.xls"));
  const ImportedWorkbook xlsx = readForeignWorkbook(fixture("formulas.xlsx"));
  ASSERT_EQ(xls.sheets.size(), 6u);
  EXPECT_EQ(xls.sheets[2].name, "It's");
  struct Difference {
    int row;
    const char* xls;
    const char* why;
  };
  const Difference kDifferences[] = {
      {10, "(-A1)%", "negation binds before percent in the file; the parser reads -A1% as -(A1%)"},
      {35, R"("say \"hi\"")", "the parser's texts escape quotes with a backslash"},
      {36, R"("back\\slash")", "and backslashes"},
      {45, "1000000000000000000000", "the parser reads no exponents"},
      {51, "AND(TRUE,FALSE)", "the file holds the constants"},
      {63, "SUM(A$1:A$65536)", "the parser has no whole-column form; the file's sheets have 65,536 rows"},
      {67, R"(A1&""&TRUE)", "the file holds the constant"},
  };
  int compared = 0;
  for (int row = 0; row < 68; ++row) {
    const Cell* a = cellAt(xls.sheets[0], row, 2);
    const Cell* b = cellAt(xlsx.sheets[0], row, 2);
    ASSERT_TRUE(a && a->formula() && b && b->formula()) << "row " << row;
    std::string expected = *b->formula();
    for (const Difference& d : kDifferences) {
      if (d.row == row) expected = d.xls;
    }
    EXPECT_EQ(*a->formula(), expected) << "row " << row;
    // Every text is one the parser accepts, but for the two it has no syntax for: a quote inside a
    // quoted sheet name and array constants (both kept as the file's own notation).
    if (row != 30 && row != 34) EXPECT_NO_THROW(parseFormulaUncached(*a->formula())) << *a->formula();
    ++compared;
  }
  EXPECT_EQ(compared, 68);
}

TEST(XlsReaderTest, EdgeWorkbook) {
  const ImportedWorkbook wb = readForeignWorkbook(fixture("edge.xls"));
  ASSERT_EQ(wb.sheets.size(), 2u);
  // Strings of 20,000 characters run over several continuation records, one of them 16-bit.
  const Sheet& longs = wb.sheets[0];
  EXPECT_EQ(cellAt(longs, 0, 0)->value, CellValue(std::string(20'000, 'a')));
  EXPECT_EQ(cellAt(longs, 0, 1)->value, CellValue("\u20AC" + std::string(19'999, 'b')));
  // A formula filled down 100 rows is one shared formula; every cell gets it shifted to its row.
  const Sheet& fill = wb.sheets[1];
  for (int row : {0, 1, 2, 57, 99}) {
    const Cell* c = cellAt(fill, row, 1);
    ASSERT_TRUE(c && c->formula()) << row;
    EXPECT_EQ(*c->formula(), "A" + std::to_string(row + 1) + "*2+$A$1");
  }
  // The hidden row keeps its height and comes in visible.
  EXPECT_EQ(fill.rows.at(2).height, 29);  // 21.6 pt
  EXPECT_FALSE(fill.hiddenRows);
}

TEST(XlsReaderTest, DatesOfA1904WorkbookComeInAsTheirDay) {
  for (const char* zone : {"UTC", "America/New_York"}) {
    ZoneScope scope(zone);
    const ImportedWorkbook wb = readForeignWorkbook(fixture("dates1904.xls"));
    EXPECT_EQ(cellAt(wb.sheets[0], 0, 0)->value, CellValue(localtime::fromLocal(2024, 2, 1))) << zone;
    EXPECT_EQ(cellAt(wb.sheets[0], 0, 1)->value, CellValue(1.0));
  }
}

TEST(XlsReaderTest, FirstSheetAsADataset) {
  const WorkbookDataset d = readWorkbookDataset(fixture("styled.xls"), "styled.xls");
  EXPECT_EQ(d.dataset.headers, (std::vector<std::string>{"Region", "Date", "Amount", "Double"}));
  ASSERT_GE(d.dataset.rows.size(), 2u);
  // Values as the file caches them; dates stay serials.
  EXPECT_EQ(d.dataset.rows[0][1], CellValue(45352.0));
  EXPECT_EQ(d.dataset.rows[0][3], CellValue(2469.0));
  EXPECT_EQ(d.dataset.rows[2][3], CellValue("#DIV/0!"));
  EXPECT_FALSE(d.vbaProject);
}

TEST(XlsReaderTest, RefusedFilesSayWhy) {
  using xlstest::Biff;
  const std::string bof8 = xlstest::bof(0x0600, 0x0010);
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  };
  const std::string damaged = "The workbook is damaged (";
  const std::vector<Case> cases = {
      {"password-protected by LibreOffice", fixture("protected.xls"), std::string(kPasswordProtected)},
      {"protected XLSX package", xlstest::compound({{"EncryptionInfo", "x"}, {"EncryptedPackage", "y"}}),
       std::string(kPasswordProtected)},
      {"BIFF5 Book stream", xlstest::compound({{"Book", xlstest::bof(0x0500, 0x0005)}}),
       std::string(kXlsVersionUnsupported)},
      {"BIFF5 records in a Workbook stream", xlstest::compound({{"Workbook", xlstest::bof(0x0500, 0x0005)}}),
       std::string(kXlsVersionUnsupported)},
      {"plain BIFF4 file", xlstest::bof(0x0400, 0x0010, 0x0409) + Biff().rec(0x000A, "").bytes,
       std::string(kXlsVersionUnsupported)},
      {"compound file without a workbook", xlstest::compound({{"Other", "x"}}),
       std::string(kNotASpreadsheet)},
      {"broken container", std::string(kCompoundFileSignature) + std::string(600, '\x07'),
       std::string(kUnreadableCompoundFile)},
      {"FILEPASS", xlstest::workbook(Biff().rec(0x002F, std::string(54, '\0')), Biff()),
       std::string(kPasswordProtected)},
      {"record over 8,224 bytes",
       xlstest::workbook(Biff(), Biff().raw(0x0203, 9000, std::string(9000, '\0'))),
       damaged + "NUMBER: record longer than 8,224 bytes)."},
      {"record past its stream", xlstest::workbook(Biff(), Biff().raw(0x0203, 14, std::string(6, '\0'))),
       damaged + "NUMBER: record past the end of its stream)."},
      {"column past 255",
       xlstest::workbook(Biff(), Biff().rec(0x0203, xlstest::cell(0, 256, 15) + xlstest::f64(1))),
       damaged + "NUMBER: column past 255)."},
      {"range past the sheet",
       xlstest::workbook(Biff(), Biff().rec(0x0200, xlstest::u32(0) + xlstest::u32(70'000) + xlstest::u16(0) +
                                                        xlstest::u16(2) + xlstest::u16(0))),
       damaged + "DIMENSIONS: range past the sheet)."},
      {"string past its record",
       xlstest::workbook(
           Biff(), Biff().rec(0x0204, xlstest::cell(0, 0, 15) + xlstest::u16(50) + std::string("\0abc", 4))),
       damaged + "LABEL: string longer than its record)."},
      {"shared string index past the table",
       xlstest::workbook(
           Biff().rec(0x00FC, xlstest::u32(1) + xlstest::u32(1) + xlstest::u16(1) + std::string("\0a", 2)),
           Biff().rec(0x00FD, xlstest::cell(0, 0, 15) + xlstest::u32(1))),
       damaged + "LABELSST: shared string index past the table)."},
      {"more merges than the record holds",
       xlstest::workbook(Biff(), Biff().rec(0x00E5, xlstest::u16(5) + std::string(8, '\0'))),
       damaged + "MERGEDCELLS: more ranges than the record holds)."},
      {"MULRK of a broken length", xlstest::workbook(Biff(), Biff().rec(0x00BD, std::string(9, '\0'))),
       damaged + "MULRK: bad length)."},
      {"sheet offset past the stream", xlstest::workbook(Biff(), Biff(), 1'000'000),
       damaged + "BOUNDSHEET8: sheet offset outside the workbook stream)."},
      {"two sheets in one sub-stream",
       xlstest::compound(
           {{"Workbook", xlstest::workbookStream(
                             Biff(), Biff().rec(0x0203, xlstest::cell(0, 0, 15) + xlstest::f64(1)), -1, 2)}}),
       damaged + "BOUNDSHEET8: sheets overlap)."},
      {"no BOF", xlstest::compound({{"Workbook", Biff().rec(0x0203, std::string(14, '\0')).bytes}}),
       damaged + "BOF: the workbook stream does not start with BOF)."},
  };
  for (const Case& c : cases) {
    const std::string got = refusal(c.bytes);
    EXPECT_TRUE(got.starts_with(c.message)) << c.name << ": " << got;
  }
}

TEST(XlsReaderTest, HandBuiltSheetDetails) {
  using xlstest::Biff;
  // A frozen pane of two rows and one column; an XF naming a font and a format that do not exist; an
  // RK number; a boolean and an error; a styled blank run; a merge; a formula that cannot be decoded,
  // which keeps its cached value.
  Biff globals;
  globals.rec(0x0031, xlstest::font("Arial", 200, false));
  for (int i = 0; i < 16; ++i) globals.rec(0x00E0, xlstest::xf(0, 0));
  globals.rec(0x00E0, xlstest::xf(40, 200));     // XF 16: font and format out of range
  globals.rec(0x00E0, xlstest::xf(0, 0, 0x01));  // XF 17: left and top aligned
  Biff sheet;
  sheet.rec(0x023E, xlstest::u16(0x0008) + std::string(16, '\0'));
  sheet.rec(0x0041,
            xlstest::u16(1) + xlstest::u16(2) + xlstest::u16(2) + xlstest::u16(1) + std::string(2, '\0'));
  sheet.rec(0x027E, xlstest::cell(0, 0, 16) + xlstest::u32((1234u << 2) | 2u | 1u));  // 12.34
  sheet.rec(0x0205, xlstest::cell(0, 1, 17) + std::string("\x01\x00", 2));
  sheet.rec(0x0205, xlstest::cell(0, 2, 15) + std::string("\x07\x01", 2));
  sheet.rec(0x00BE,
            xlstest::u16(1) + xlstest::u16(0) + xlstest::u16(17) + xlstest::u16(17) + xlstest::u16(1));
  sheet.rec(0x00E5, xlstest::u16(1) + xlstest::u16(1) + xlstest::u16(2) + xlstest::u16(0) + xlstest::u16(1));
  // =1+  (an operator without its second operand), cached 42.
  sheet.rec(0x0006, xlstest::cell(3, 0, 15) + xlstest::f64(42) + xlstest::u16(0) + xlstest::u32(0) +
                        xlstest::u16(4) + std::string("\x1E\x01\x00\x03", 4));
  const std::string bytes = xlstest::workbook(globals, sheet);

  const ImportedWorkbook wb = readForeignWorkbook(bytes);
  const Sheet& s = wb.sheets.at(0);
  EXPECT_EQ(s.frozenRows, 2);
  EXPECT_EQ(s.frozenCols, 1);
  EXPECT_EQ(cellAt(s, 0, 0)->value, CellValue(12.34));
  EXPECT_FALSE(cellAt(s, 0, 0)->styleIndex());
  EXPECT_EQ(cellAt(s, 0, 1)->value, CellValue(true));
  EXPECT_EQ(styleKey(wb.styles.at(*cellAt(s, 0, 1)->styleIndex())), R"({"align":"left","valign":"top"})");
  EXPECT_EQ(cellAt(s, 0, 2)->value, CellValue("#DIV/0!"));
  EXPECT_TRUE(cellAt(s, 1, 0) && cellAt(s, 1, 0)->value.isEmpty() && cellAt(s, 1, 0)->styleIndex());
  ASSERT_TRUE(s.mergedCells);
  EXPECT_EQ(s.mergedCells->size(), 1u);
  EXPECT_EQ(cellAt(s, 3, 0)->value, CellValue(42.0));
  EXPECT_FALSE(cellAt(s, 3, 0)->formula());
  ASSERT_EQ(wb.notes.size(), 1u);
  EXPECT_EQ(wb.notes[0], "formula in A4 left out (missing operands)");
}

TEST(XlsReaderTest, VbaStorageComesOutAsAProjectOfItsOwn) {
  const std::string bytes =
      xlstest::compound({{"Workbook", xlstest::workbookStream(xlstest::Biff(), xlstest::Biff())},
                         {"_VBA_PROJECT_CUR/PROJECT", "ID=\"{1}\"\r\nName=\"VBAProject\"\r\n"},
                         {"_VBA_PROJECT_CUR/VBA/dir", std::string("\x01\x02\x03", 3)},
                         {"_VBA_PROJECT_CUR/VBA/Module1", std::string(5000, 'm')}});
  const WorkbookDataset d = readWorkbookDataset(bytes, "macros.xls");
  ASSERT_TRUE(d.vbaProject);
  // The project reads like the vbaProject.bin of a macro-enabled package: its storage is the root.
  CompoundFile project(*d.vbaProject);
  EXPECT_TRUE(project.hasStream("PROJECT"));
  EXPECT_TRUE(project.hasStorage("VBA"));
  EXPECT_FALSE(project.hasStorage("_VBA_PROJECT_CUR"));
  EXPECT_EQ(project.readStream("PROJECT", 1000), "ID=\"{1}\"\r\nName=\"VBAProject\"\r\n");
}

// A shared formula is stored once and decoded for each of its cells; a small file cannot make that
// unbounded.
TEST(XlsReaderTest, SharedFormulaTextIsBounded) {
  using xlstest::Biff;
  // =CONCATENATE("aaa...a", ...) close to a record's size.
  std::string tokens;
  for (int i = 0; i < 30; ++i) tokens += "\x17\xF0" + std::string(1, '\0') + std::string(240, 'a');
  tokens += "\x42\x1E" + xlstest::u16(336);
  Biff sheet;
  const auto formulaCell = [&](uint16_t row, uint16_t col) {
    sheet.rec(0x0006, xlstest::cell(row, col, 15) + xlstest::f64(0) + xlstest::u16(0) + xlstest::u32(0) +
                          xlstest::u16(5) + std::string("\x01", 1) + xlstest::u16(0) + xlstest::u16(0));
  };
  formulaCell(0, 0);
  sheet.rec(0x04BC, xlstest::u16(0) + xlstest::u16(65535) + std::string("\x00\xFF\x00\x01", 4) +
                        xlstest::u16(static_cast<uint32_t>(tokens.size())) + tokens);
  for (uint16_t row = 1; row < 40'000; ++row) formulaCell(row, 0);
  struct Discard final : ForeignWorkbookSink {
    void beginSheet(std::string) override {}
    void cell(const ForeignCell&) override {}
    void endSheet() override {}
  } sink;
  try {
    readXls(xlstest::workbook(Biff(), sheet), sink);
    ADD_FAILURE() << "read";
  } catch (const ForeignFileError& e) {
    EXPECT_EQ(std::string(e.what()), "The workbook is damaged (SHRFMLA: formulas too large).");
  }
}

}  // namespace
}  // namespace vg
