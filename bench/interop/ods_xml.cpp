// Our side of bench/interop/ods_xml.sh: writes a workbook file out as .ods and .xml, and lists how two
// workbook files differ once read in, one line per difference.
//   interop_ods_xml export <source> <out.ods> <out.xml>
//   interop_ods_xml compare <a> <b>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "core/files/ods_writer.h"
#include "core/files/spreadsheetml_writer.h"
#include "core/files/workbook_compare_test.h"
#include "core/files/workbook_import.h"

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vg;
  const std::string mode = argc > 1 ? argv[1] : "";
  try {
    if (mode == "export" && argc == 5) {
      const ImportedWorkbook wb = readForeignWorkbook(readFile(argv[2]));
      std::ofstream(argv[3], std::ios::binary) << writeOds(wb.sheets, wb.styles);
      std::ofstream(argv[4], std::ios::binary) << writeSpreadsheetMl(wb.sheets, wb.styles);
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
  std::cerr << "usage: interop_ods_xml export <source> <out.ods> <out.xml> | compare <a> <b>\n";
  return 2;
}
