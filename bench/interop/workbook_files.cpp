// Our side of the interop scripts in this folder (bench/interop/*.sh): writes workbook files in the
// format their extension names (.xlsx, .ods, .xml) and lists how two workbook files differ once read in,
// one line per difference.
//   interop_workbook_files export <source> <out>...   the source read in, then written to each out
//   interop_workbook_files rows <n> <out>...           the file benchmarks' rows workbook (n rows of a
//                                                      text, an integer and a decimal)
//   interop_workbook_files compare <a> <b>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "bench/workbook_rows.h"
#include "core/files/ods_writer.h"
#include "core/files/spreadsheetml_writer.h"
#include "core/files/workbook_compare_test.h"
#include "core/files/workbook_import.h"
#include "core/files/xlsx_writer.h"

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const std::string& path, const std::vector<vg::Sheet>& sheets,
               const std::vector<vg::CellStyle>& styles) {
  const std::string ext = path.substr(path.rfind('.') + 1);
  std::string bytes;
  if (ext == "ods") {
    bytes = vg::writeOds(sheets, styles);
  } else if (ext == "xml") {
    bytes = vg::writeSpreadsheetMl(sheets, styles);
  } else if (ext == "xlsx") {
    bytes = vg::writeXlsx(sheets, styles);
  } else {
    throw std::invalid_argument("no writer for " + path);
  }
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vg;
  const std::string mode = argc > 1 ? argv[1] : "";
  try {
    if (mode == "export" && argc >= 4) {
      const ImportedWorkbook wb = readForeignWorkbook(readFile(argv[2]));
      for (int i = 3; i < argc; ++i) writeFile(argv[i], wb.sheets, wb.styles);
      return 0;
    }
    if (mode == "rows" && argc >= 4) {
      std::vector<Sheet> sheets;
      sheets.push_back(bench::makeRowsSheet(std::atoi(argv[2])));
      for (int i = 3; i < argc; ++i) writeFile(argv[i], sheets, {});
      return 0;
    }
    if (mode == "compare" && argc == 4) {
      const auto lines = testing::workbookDifferences(readForeignWorkbook(readFile(argv[2])),
                                                      readForeignWorkbook(readFile(argv[3])));
      for (const std::string& line : lines) std::cout << line << "\n";
      return 0;
    }
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  std::cerr << "usage: interop_workbook_files export <source> <out>... | rows <n> <out>... | compare <a> <b>\n";
  return 2;
}
