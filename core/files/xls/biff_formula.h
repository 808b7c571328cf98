// BIFF8 parsed formulas (token streams in reverse Polish order) to formula text the program's parser
// reads back with the same meaning: constants, cell and area references (relative, absolute, and the
// offset forms of shared formulas), 3-D references through the workbook's EXTERNSHEET and SUPBOOK
// tables, defined and external names, array constants, operators with the parentheses the parser needs,
// and built-in functions by the file format's function table.
//
// Token streams are bounded by their record: every read is checked, the operand stack is checked, and
// nesting is limited. A formula that cannot be decoded is a FormulaDecodeError saying why; the caller
// keeps the cell's cached value. Pure; any thread.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vg::biff {

class FormulaDecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Deepest operator and function nesting a decoded formula may have.
inline constexpr int kMaxFormulaNesting = 256;

// What formulas refer to outside themselves, gathered from the workbook globals.
struct FormulaContext {
  std::vector<std::string> sheetNames;  // in workbook order
  struct Xti {
    uint16_t supBook = 0;
    uint16_t firstSheet = 0, lastSheet = 0;
  };
  std::vector<Xti> externSheets;
  struct SupBook {
    enum class Kind { kSelf, kAddIn, kExternal } kind = Kind::kSelf;
    std::string path;
    std::vector<std::string> sheets;
    std::vector<std::string> names;  // EXTERNNAME records after it
  };
  std::vector<SupBook> supBooks;
  std::vector<std::string> names;  // NAME records in order
};

// `tokens` is the formula's token stream, `extra` the data after it (array constants); (row, col) the
// cell the formula belongs to, which the offset references of shared formulas count from.
std::string decodeFormula(std::string_view tokens, std::string_view extra, int32_t row, int32_t col,
                          const FormulaContext& context);

// A sheet name as a reference's prefix needs it: quoted unless it is a plain name the parser reads bare.
std::string formulaSheetName(std::string_view name);

// The name of built-in function `index`, with its fixed number of arguments (-1: it takes a variable
// number); empty for an index the table does not have.
struct BuiltInFunction {
  std::string_view name;
  int fixedArguments = -1;
};
BuiltInFunction builtInFunction(uint16_t index);

}  // namespace vg::biff

namespace vg::biff {

// The text of a BIFF error code ("#DIV/0!" for 0x07); empty for an unknown code.
std::string_view errorCodeText(uint8_t code);

// A number as plain decimal digits (the parser reads no exponents); throws FormulaDecodeError for
// infinities and NaN.
std::string plainNumber(double value);

}  // namespace vg::biff
