/*
 * Checks formula decoding on token streams assembled by hand. Small helpers return the bytes of
 * single tokens, so a case reads as a concatenation in postfix order, and both tests decode
 * against the same context. One table compares the resulting text, the other the message of the
 * FormulaDecodeError, with the case's name attached to a mismatch.
 */
#include "core/files/xls/biff_formula.h"

#include <gtest/gtest.h>

#include "core/files/xls/xls_test_support.h"

namespace vg::biff {
namespace {

using xlstest::f64;
using xlstest::u16;
using xlstest::u32;

// Packs the relative marks into the top two bits of the column field, as Decoder::cell() expects
// them. For the offset tokens, row and col are raw offsets, so 0xFFFF stands for one row up.
std::string ref(uint8_t ptg, uint16_t row, uint16_t col, bool rowRel, bool colRel) {
  return std::string(1, static_cast<char>(ptg)) + u16(row) +
         u16(col | (rowRel ? 0x8000 : 0) | (colRel ? 0x4000 : 0));
}
std::string num(double v) { return "\x1F" + f64(v); }
std::string integer(uint16_t v) { return "\x1E" + u16(v); }
std::string funcVar(uint8_t count, uint16_t index) {
  // 0x42 is another class of the variable-argument call; the decoder folds it to 0x22, so these
  // cases cover the folding too.
  return "\x42" + std::string(1, static_cast<char>(count)) + u16(index);
}
std::string str(const std::string& s) {
  // The zero is added as a char, the flag byte for one byte per character; as a string literal it
  // would add nothing. The length has to fit in one byte.
  return "\x17" + std::string(1, static_cast<char>(s.size())) + '\0' + s;
}

FormulaContext context() {
  FormulaContext c;
  c.sheetNames = {"Sheet1", "Two Words", "Q3"};
  FormulaContext::SupBook self;
  FormulaContext::SupBook addIn;
  addIn.kind = FormulaContext::SupBook::Kind::kAddIn;
  addIn.names = {"_xlfn.IFERROR", "MYUDF"};
  c.supBooks = {self, addIn};
  // Each entry is workbook, first sheet, last sheet. Cases pick them by position: 0 is the sheet
  // with a blank in its name, 1 spans Sheet1 to Q3, 2 is deleted, and 3 reaches the add-in names
  // without a sheet.
  c.externSheets = {{0, 1, 1}, {0, 0, 2}, {0, 0xFFFF, 0xFFFF}, {1, 0xFFFE, 0xFFFE}};
  c.names = {"Rate", "_xlfn.CONCAT"};
  return c;
}

TEST(BiffFormulaTest, TokenStreamsToText) {
  struct Case {
    const char* name;
    std::string tokens, extra;
    int32_t row = 0, col = 0;
    const char* text;
  };
  // Bytes that include zeros need an explicit length or the integer helpers, since a plain literal
  // ends at its first zero. In the first case, row 10 with offset -1 gives index 9, shown as 10,
  // and column 3 plus 1 gives E.
  const std::vector<Case> cases = {
      {"offsets count from the cell", ref(0x2C, 0xFFFF, 0x01, true, true), "", 10, 3, "E10"},
      {"offsets wrap around the sheet", ref(0x2C, 0xFFFE, 0xFF, true, true), "", 0, 0, "IV65535"},
      {"absolute parts of an offset reference stay", ref(0x2C, 4, 2, false, true), "", 10, 3, "F$5"},
      {"offset area", "\x2D" + u16(0) + u16(1) + u16(0xC000) + u16(0xC001), "", 5, 5, "F6:G7"},
      {"3-D reference to a sheet with a blank", "\x3A" + u16(0) + u16(2) + u16(0xC001), "", 0, 0,
       "'Two Words'!B3"},
      {"3-D area over sheets", "\x3B" + u16(1) + u16(0) + u16(1) + u16(0) + u16(0), "", 0, 0,
       "Sheet1:Q3!$A$1:$A$2"},
      {"reference to a deleted sheet", "\x3A" + u16(2) + u16(0) + u16(0xC000), "", 0, 0, "#REF!"},
      {"reference errors", "\x2A" + u32(0) + "\x2B" + u32(0) + u32(0) + "\x03", "", 0, 0, "#REF!+#REF!"},
      {"defined name, prefix dropped", "\x23" + u32(1) + "\x23" + u32(2) + "\x03", "", 0, 0, "Rate+CONCAT"},
      {"add-in function through its name",
       "\x39" + u16(3) + u32(1) + integer(1) + integer(0) + "\x06" + str("x") + funcVar(3, 255), "", 0, 0,
       "IFERROR(1/0,\"x\")"},
      {"missing argument", integer(1) + std::string("\x16") + funcVar(2, 4), "", 0, 0, "SUM(1,)"},
      {"union inside a call keeps its parentheses",
       ref(0x24, 0, 0, true, true) + ref(0x24, 0, 1, true, true) + "\x10" + funcVar(1, 4), "", 0, 0,
       "SUM((A1,B1))"},
      {"space and jump attributes",
       integer(1) + integer(2) + "\x19\x40" + u16(0x0200) + "\x03" + "\x19\x08" + u16(0), "", 0, 0, "1  +2"},
      {"CHOOSE's jump table is skipped",
       integer(2) + "\x19\x04" + u16(1) + u16(0) + u16(0) + integer(7) + "\x19\x08" + u16(0) + integer(8) +
           funcVar(3, 100),
       "", 0, 0, "CHOOSE(2,7,8)"},
      {"cached areas before an array constant",
       "\x26" + u32(0) + u16(3) + ref(0x24, 0, 0, true, true) + "\x40" + std::string(7, '\0') + "\x03",
       u16(1) + std::string(8, '\0') + std::string("\x01\x01\x00", 3) + "\x01" + f64(1.5) + "\x02" + u16(1) +
           std::string(1, '\0') + "q" + "\x04\x01" + std::string(7, '\0') + "\x10\x2A" + std::string(7, '\0'),
       0, 0, "A1+{1.5,\"q\";TRUE,#N/A}"},
      {"precedence the parser needs", integer(1) + integer(2) + "\x08" + integer(3) + "\x0B", "", 0, 0,
       "(1&2)=3"},
      {"right operands of one level", integer(1) + integer(2) + integer(3) + "\x04\x04", "", 0, 0, "1-(2-3)"},
      {"numbers without exponents", num(1.5e-7) + num(2e21) + "\x03" + num(-0.25) + "\x03", "", 0, 0,
       "0.00000015+2000000000000000000000+-0.25"},
      {"texts escaped for the parser", str("a\"b\\"), "", 0, 0, R"("a\"b\\")"},
  };
  const FormulaContext ctx = context();
  for (const Case& c : cases) {
    try {
      EXPECT_EQ(decodeFormula(c.tokens, c.extra, c.row, c.col, ctx), c.text) << c.name;
    } catch (const std::exception& e) {
      // Turns an exception into a failure of this case, so the rest of the table still runs.
      ADD_FAILURE() << c.name << ": " << e.what();
    }
  }
}

TEST(BiffFormulaTest, UndecodableStreamsSayWhy) {
  std::string deep = integer(1);
  // Each minus adds one level to the same operand, so the last of the 257 goes past the limit of
  // 256 while the stack holds a single entry.
  for (int i = 0; i < kMaxFormulaNesting + 1; ++i) deep += "\x13";
  struct Case {
    const char* name;
    std::string tokens, extra;
    const char* why;
  };
  // The array case asks for 256 by 256 values, exactly the count limit, so it is the check against
  // the remaining bytes that rejects it.
  const std::vector<Case> cases = {
      {"operator without operands", integer(1) + "\x03", "", "missing operands"},
      {"call with more arguments than operands", integer(1) + funcVar(5, 4), "", "missing operands"},
      {"operands left over", integer(1) + integer(2), "", "operands left over"},
      {"number cut short", "\x1F" + std::string(3, '\0'), "", "token stream ends early"},
      {"text longer than the stream",
       "\x17\x40\x00"
       "ab",
       "", "token stream ends early"},
      {"unknown function", "\x41" + u16(9999), "", "unknown function 9999"},
      {"name past the table", "\x23" + u32(9), "", "name out of range"},
      {"sheet reference past the table", "\x3A" + u16(40) + u16(0) + u16(0), "",
       "sheet reference out of range"},
      {"array constant larger than its data", "\x40" + std::string(7, '\0'), std::string("\xFF\xFF\x00", 3),
       "array constant larger than its record"},
      {"nesting past the limit", deep, "", "nested too deeply"},
      {"table formula", "\x02" + u32(0), "", "shared or table formula inside a formula"},
      {"empty stream", "", "", "empty formula"},
  };
  const FormulaContext ctx = context();
  for (const Case& c : cases) {
    // Only FormulaDecodeError is caught, which also pins the type that callers have to handle.
    try {
      const std::string text = decodeFormula(c.tokens, c.extra, 0, 0, ctx);
      ADD_FAILURE() << c.name << " decoded as " << text;
    } catch (const FormulaDecodeError& e) {
      EXPECT_EQ(std::string(e.what()), c.why) << c.name;
    }
  }
}

}  // namespace
}  // namespace vg::biff
