#include "core/files/delimited_text.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <random>

#include "core/model/number_format.h"
#include "core/support/test_data.h"

namespace vg {
namespace {

using Rows = std::vector<std::vector<std::string>>;

TEST(SplitDelimitedRows, Grammar) {
  struct Case {
    std::string text;
    Rows rows;
  };
  const std::vector<Case> cases = {
      {"a,b\r\nc,d\ne,f", {{"a", "b"}, {"c", "d"}, {"e", "f"}}},
      {"a\rb\r", {{"a"}, {"b"}}},
      {"a,b\n", {{"a", "b"}}},
      {"a\n\n", {{"a"}}},                // a blank last line is no row
      {"a\n\nb", {{"a"}, {""}, {"b"}}},  // a blank line inside stays
      {"a,b,", {{"a", "b", ""}}},
      {"", {}},
      {"\r\n", {}},
      {"\"x,y\",\"he said \"\"hi\"\"\"", {{"x,y", "he said \"hi\""}}},
      {"\"multi\r\nline\",z\nq", {{"multi\r\nline", "z"}, {"q"}}},
      {"\"\"\"\",\"\"", {{"\"", ""}}},
      {"\"never closed,\nstill", {{"never closed,\nstill"}}},
      {"\"ab\"cd,e", {{"abcd", "e"}}},  // text after the closing quote joins the field
      {"\xEF\xBB\xBF"
       "a,b",
       {{"a", "b"}}},
      {"a\"b,c", {{"a\"b", "c"}}},  // a quote inside an unquoted field is plain text
  };
  for (const Case& c : cases)
    EXPECT_EQ(splitDelimitedRows(c.text), c.rows) << ::testing::PrintToString(c.text);
  EXPECT_EQ(splitDelimitedRows("a\tb,c\n1\t2", '\t'), (Rows{{"a", "b,c"}, {"1", "2"}}));
}

TEST(CountDelimitedFields, AgreesWithTheSplit) {
  for (const std::string text : {"a,b\r\nc\n", "\"q\nq\",x\n\ny,\n\n", "", "\xEF\xBB\xBF\n", "a,b,c\nd"}) {
    const Rows rows = splitDelimitedRows(text);
    DelimitedFieldCount count = countDelimitedFields(text);
    int64_t fields = 0, cols = 0;
    for (const auto& r : rows)
      fields += static_cast<int64_t>(r.size()), cols = std::max<int64_t>(cols, r.size());
    EXPECT_EQ(count.fields, fields) << text;
    EXPECT_EQ(count.rows, static_cast<int64_t>(rows.size())) << text;
    EXPECT_EQ(count.cols, cols) << text;
    EXPECT_FALSE(count.overBudget);
  }
}

// The reader looks for field ends 64 bytes at a time: fields of every length, quoted or not, holding
// delimiters and line breaks, ending at and across those blocks' edges, read back as written, and the
// count agrees with what is read.
TEST(SplitDelimitedRows, FieldsAcrossBlockEdges) {
  std::mt19937 random(64);
  const std::string alphabet = "ab ,\"\r\n\t";
  for (int round = 0; round < 300; ++round) {
    const char delimiter = round % 3 == 0 ? '\t' : ',';
    Rows rows(1 + random() % 12);
    std::string text;
    for (size_t r = 0; r < rows.size(); ++r) {
      const size_t width = 1 + random() % 5;
      for (size_t c = 0; c < width; ++c) {
        std::string field;
        // Mostly short fields, now and then one that spans a block or two.
        const size_t length = random() % 4 == 0 ? random() % 150 : random() % 9;
        for (size_t i = 0; i < length; ++i) field += alphabet[random() % alphabet.size()];
        const bool quote = field.find_first_of(std::string("\"\r\n") + delimiter) != std::string::npos ||
                           random() % 5 == 0 ||
                           (width == 1 && field.empty());  // a bare blank line after a CR would join its LF
        if (c > 0) text += delimiter;
        if (quote) {
          text += '"';
          for (char ch : field) (ch == '"' ? text += "\"\"" : text += ch);
          text += '"';
        } else {
          text += field;
        }
        rows[r].push_back(std::move(field));
      }
      // A blank last line is dropped by the reader, so the last row always holds something.
      if (r + 1 == rows.size() && rows[r].size() == 1 && rows[r][0].empty()) {
        rows[r][0] = "z";
        text += 'z';
      }
      if (r + 1 < rows.size() || random() % 2)
        text += std::array<const char*, 3>{"\n", "\r\n", "\r"}[random() % 3];
    }
    ASSERT_EQ(splitDelimitedRows(text, delimiter), rows) << ::testing::PrintToString(text);
    const DelimitedFieldCount count = countDelimitedFields(text, delimiter);
    int64_t fields = 0;
    for (const auto& r : rows) fields += static_cast<int64_t>(r.size());
    EXPECT_EQ(count.fields, fields);
    EXPECT_EQ(count.rows, static_cast<int64_t>(rows.size()));
  }
}

std::string lines(size_t n, std::string_view line = "1") {
  std::string out;
  for (size_t i = 0; i < n; ++i) (out += line) += '\n';
  return out;
}

TEST(ParseCSVCells, BudgetIsCountedBeforeAnyCell) {
  // The default budget: exactly 5,000,000 fields pass the count, one more is refused before building.
  const std::string full = lines(2'500'000, "1,2");
  EXPECT_FALSE(countDelimitedFields(full).overBudget);
  try {
    parseCSVCells(full + "3");
    FAIL() << "one field over the budget was taken";
  } catch (const ImportCellBudgetError& e) {
    EXPECT_EQ(e.stage(), ImportStage::kPreflight);
    EXPECT_EQ(e.limit(), 5'000'000);
    EXPECT_STREQ(e.what(), "This file has too many cells to import (over 5,000,000).");
  }
  // A smaller limit, with the blank last line not counted.
  EXPECT_EQ(parseCSVCells(lines(1000) + "\n", ',', 1000).cells.size(), 1000u);
  try {
    parseCSVCells(lines(1001), ',', 1000);
    FAIL();
  } catch (const ImportCellBudgetError& e) {
    EXPECT_EQ(e.stageText(), "preflight");
    EXPECT_STREQ(e.what(), "This file has too many cells to import (over 1,000).");
    EXPECT_EQ(e.toJson(), (Json{{"name", "ImportCellBudgetError"},
                                {"message", "This file has too many cells to import (over 1,000)."}}));
  }
  try {
    splitDelimitedRows(lines(11), ',', 10);
    FAIL();
  } catch (const ImportCellBudgetError& e) {
    EXPECT_EQ(e.stage(), ImportStage::kMaterialize);
  }
}

TEST(ParseCSVCells, FieldsAreTypedLikeEntries) {
  const ParsedCells parsed = parseCSVCells("007,  ,,=1+2,true,\"1,234\",50%,(5),x \nSales.2024,2024-01-15");
  EXPECT_EQ(parsed.rows, 2);
  EXPECT_EQ(parsed.cols, 9);
  auto value = [&](uint32_t r, uint32_t c) -> std::optional<CellValue> {
    const Cell* cell = parsed.cells.find(packKey(r, c));
    return cell ? std::optional<CellValue>(cell->value) : std::nullopt;
  };
  EXPECT_EQ(value(0, 0), CellValue(7.0));
  EXPECT_EQ(value(0, 1), CellValue());        // blanks: a cell without a value
  EXPECT_EQ(value(0, 2), std::nullopt);       // empty: no cell
  EXPECT_EQ(value(0, 3), CellValue("=1+2"));  // never a formula
  EXPECT_EQ(value(0, 4), CellValue(true));
  EXPECT_EQ(value(0, 5), CellValue(1234.0));
  EXPECT_EQ(value(0, 6), CellValue(0.5));
  EXPECT_EQ(value(0, 7), CellValue(-5.0));
  EXPECT_EQ(value(0, 8), CellValue("x"));
  EXPECT_EQ(value(1, 0), CellValue("Sales.2024"));
  EXPECT_EQ(value(1, 1), parseInputValue("2024-01-15"));
  EXPECT_TRUE(value(1, 1)->isNumber());
}

// The reader reads common fields (words, plain decimals) without the general entry parser; every field
// must still come out exactly as the entry parser types it, down to the sign of zero and the last bit.
TEST(ParseCSVCells, TypingMatchesEntriesBitForBit) {
  std::vector<std::string> fields = {
      "0", "-0", "007", "-007.50", "1.", "-.5", ".5", "1.2.3", "123456789012345", "1234567890123456",
      "0.1", "0.000000000000000000001", "0.0000000000000000000001", "1e5", "+1", "-", "--1", "TRUE", "False",
      "truE ", "fals", "falsey", "Word", "Item 42", "x1", "abc\xC2\xA0", "\xC2\xA0" "12", "9007199254740993",
      "0.30000000000000004", "12%", "1,234", "$5", "(5)", "2024-01-15", "1/2/24", " 12", "12 ", "\xC3\x84pfel",
      "1-2", "12a", "99999999999999.9", "4503599627370497.5", "-000000000000000000000000001"};
  std::mt19937 random(5);
  for (int i = 0; i < 2000; ++i) {
    std::string f = random() % 3 == 0 ? "-" : "";
    const int whole = static_cast<int>(random() % 18) + 1, fraction = static_cast<int>(random() % 25);
    for (int d = 0; d < whole; ++d) f += static_cast<char>('0' + random() % (d == 0 && random() % 2 ? 1 : 10));
    if (fraction > 0 || random() % 4 == 0) f += '.';
    for (int d = 0; d < fraction; ++d) f += static_cast<char>('0' + random() % 10);
    fields.push_back(f);
  }
  std::string text;
  for (const std::string& f : fields) text += "\"" + f + "\"\n";
  const ParsedCells parsed = parseCSVCells(text);
  for (size_t i = 0; i < fields.size(); ++i) {
    const Cell* cell = parsed.cells.find(packKey(static_cast<uint32_t>(i), 0));
    ASSERT_NE(cell, nullptr) << fields[i];
    const CellValue expected = parseInputValue(fields[i]);
    EXPECT_EQ(cell->value, expected) << fields[i];
    if (expected.isNumber() && cell->value.isNumber())
      EXPECT_EQ(std::bit_cast<uint64_t>(cell->value.number()), std::bit_cast<uint64_t>(expected.number()))
          << fields[i];
  }
}

TEST(ChooseDelimiter, NameThenFirstLine) {
  struct Case {
    std::string name, text;
    DelimitedSource source;
    char expected;
  };
  const auto file = DelimitedSource::kFile, url = DelimitedSource::kUrl;
  const std::vector<Case> cases = {
      {"/d/data.tsv", "a,b\tc", file, '\t'},  // the name wins over commas
      {"/d/DATA.TSV", "a,b", file, '\t'},
      {"/d/x.txt", "a;b;c\n1,2", file, ';'},
      {"/d/x.txt", "a|b,c", file, ','},
      {"/d/x.csv", "a\tb", file, '\t'},
      {"/d/x.csv", "a|b", file, '|'},
      {"/d/x.csv", "a;b|c\td", file, '\t'},  // tab, then ";", then "|"
      {"/d/x.csv", "a;b|c", file, ';'},
      {"/d/x.csv", "ab\r\nc;d", file, ','},  // only the first line counts
      {"/d/x.csv", "a;b\r\n", file, ';'},
      {"/d/x", "", file, ','},
      {"https://h/data.tsv?x=1", "a,b", url, '\t'},  // an address's query is not its name
      {"https://h/data.tsv#top", "a,b", url, '\t'},
      {"https://h/report.csv?as=.tsv", "a;b", url, ';'},
      {"data.tsv?x=1", "a,b", file, ','},
  };
  for (const Case& c : cases)
    EXPECT_EQ(chooseDelimiter(c.name, c.text, c.source), c.expected) << c.name << " " << c.text;
}

Cell withFormula(double result) {
  Cell c;
  c.setFormula("B1*12");
  c.setComputedValue(CellValue(result));
  return c;
}

TEST(CellsToCSV, RectangleFromA1) {
  std::vector<CellStyle> styles(2);
  styles[1].numberFormat = "yyyy-mm-dd";
  const double day = parseInputValue("2024-01-15").number();
  struct Case {
    std::vector<std::pair<PackedKey, Cell>> cells;
    std::string csv;
  };
  auto styled = [](CellValue v, int32_t style) {
    Cell c(std::move(v));
    c.setStyleIndex(style);
    return c;
  };
  const std::vector<Case> cases = {
      {{{packKey(2, 2), Cell(CellValue("x"))}}, ",,\n,,\n,,x"},
      {{{packKey(0, 0), Cell(CellValue("a,b"))}, {packKey(0, 1), Cell(CellValue("say \"hi\""))}},
       "\"a,b\",\"say \"\"hi\"\"\""},
      {{{packKey(0, 0), Cell(CellValue("two\nlines"))}, {packKey(0, 1), Cell(CellValue("cr\ronly"))}},
       "\"two\nlines\",\"cr\ronly\""},
      {{{packKey(0, 0), withFormula(12)}, {packKey(0, 1), Cell(CellValue(1.5))}}, "12,1.5"},
      {{{packKey(0, 0), Cell(CellValue(true))},
        {packKey(0, 1), Cell(CellValue(false))},
        {packKey(0, 2), Cell(CellValue(1e21))}},
       "TRUE,FALSE,1e+21"},
      {{{packKey(0, 0), styled(CellValue(day), 1)}, {packKey(0, 1), styled(CellValue(day), 0)}},
       "2024-01-15," + formatValue(CellValue(day))},
      {{{packKey(0, 0), Cell(CellValue("#DIV/0!"))}, {packKey(1, 0), Cell(CellValue(""))}}, "#DIV/0!\n"},
  };
  for (const Case& c : cases) {
    OrderedCellMap<Cell> cells;
    int32_t lastRow = 0, lastCol = 0;
    for (const auto& [key, cell] : c.cells) {
      cells.set(key, cell);
      lastRow = std::max<int32_t>(lastRow, static_cast<int32_t>(keyRow(key)));
      lastCol = std::max<int32_t>(lastCol, static_cast<int32_t>(keyCol(key)));
    }
    EXPECT_EQ(cellsToCSV(cells, lastRow, lastCol, &styles), c.csv);
  }
  // Cells stored in any order (as editing leaves them) are written by position; cells past the given
  // rectangle are left out.
  OrderedCellMap<Cell> edited;
  for (const auto& [r, c] :
       std::vector<std::pair<uint32_t, uint32_t>>{{1, 1}, {0, 2}, {3, 0}, {0, 0}, {1, 0}, {0, 5}})
    edited.set(packKey(r, c), Cell(CellValue(std::to_string(r) + std::to_string(c))));
  edited.erase(packKey(1, 0));
  EXPECT_EQ(cellsToCSV(edited, 1, 2), "00,,02\n,11,");
  EXPECT_EQ(cellsToCSV(edited, 3, 0), "00\n\n\n30");
}

// A sheet of numbers, plain texts, booleans and dates written out and read back holds the same values.
TEST(CellsToCSV, ReadsBackUnchanged) {
  std::mt19937 random(20240115);
  std::vector<CellStyle> styles(1);
  styles[0].numberFormat = "yyyy-mm-dd";
  const std::vector<std::string> inner = {"a", "b", "X", " ", ",", "\"", "\n", "\r", ";", "é"};
  for (int round = 0; round < 20; ++round) {
    const uint32_t rows = 1 + random() % 30, cols = 1 + random() % 6;
    OrderedCellMap<Cell> cells;
    for (uint32_t r = 0; r < rows; ++r) {
      for (uint32_t c = 0; c < cols; ++c) {
        Cell cell;
        switch (random() % 6) {
          case 0:
            continue;  // an empty position
          case 1:
            cell.value = std::ldexp(static_cast<double>(random()), -static_cast<int>(random() % 40)) *
                         (random() % 2 ? 1 : -1);
            break;
          case 2: {
            std::string text = "x";
            for (size_t n = random() % 12; n > 0; --n) text += inner[random() % inner.size()];
            cell.value = text + "x";
            break;
          }
          case 3:
            cell.value = random() % 2 == 0;
            break;
          default: {
            const std::string date = std::to_string(1990 + random() % 60) + "-0" +
                                     std::to_string(1 + random() % 9) + "-1" + std::to_string(random() % 10);
            cell.value = parseInputValue(date);
            cell.setStyleIndex(0);
          }
        }
        cells.set(packKey(r, c), cell);
      }
    }
    const std::string csv =
        cellsToCSV(cells, static_cast<int32_t>(rows - 1), static_cast<int32_t>(cols - 1), &styles);
    const ParsedCells back = parseCSVCells(csv);
    for (const auto& e : cells) {
      const Cell* read = back.cells.find(e.key);
      ASSERT_NE(read, nullptr) << csv;
      EXPECT_EQ(read->value, e.value.value) << csv;
    }
    EXPECT_EQ(back.cells.size(), cells.size()) << csv;
  }
}

std::string readFixture(const std::string& name) {
  return testing::readTestData("core/files/testdata/" + name);
}

// Files LibreOffice wrote (make-libreoffice-csv.sh): quotes, a line break inside a cell, non-Latin text,
// and the same sheet with ";" and every text quoted.
TEST(ParseCSVCells, LibreOfficeFiles) {
  for (const std::string name : {"libreoffice-comma.csv", "libreoffice-semicolon.csv"}) {
    const std::string text = readFixture(name);
    const ParsedCells parsed = parseCSVCells(text, chooseDelimiter(name, text));
    auto value = [&](uint32_t r, uint32_t c) -> std::optional<CellValue> {
      const Cell* cell = parsed.cells.find(packKey(r, c));
      return cell ? std::optional<CellValue>(cell->value) : std::nullopt;
    };
    EXPECT_EQ(parsed.rows, 4) << name;
    EXPECT_EQ(parsed.cols, 4) << name;
    EXPECT_EQ(value(0, 3), CellValue("Date")) << name;
    EXPECT_EQ(value(1, 1), CellValue("said \"hello\", twice")) << name;
    EXPECT_EQ(value(1, 2), CellValue(1200.5)) << name;
    EXPECT_EQ(value(1, 3), parseInputValue("2024-01-15")) << name;
    EXPECT_EQ(value(2, 0), CellValue("Zürich; Øst")) << name;
    EXPECT_EQ(value(2, 1), CellValue("first line\nsecond line")) << name;
    EXPECT_EQ(value(2, 2), CellValue(-42.0)) << name;
    EXPECT_EQ(value(3, 0), CellValue("東京 ✓")) << name;
    EXPECT_EQ(value(3, 1), std::nullopt) << name;
    EXPECT_EQ(value(3, 3), CellValue(7.0)) << name;  // "007", quoted or not, is a number
  }
}

}  // namespace
}  // namespace vg
