#include "core/files/xls/xls_reader.h"

#include <map>

#include "core/files/compound_file.h"
#include "core/files/import_budget.h"
#include "core/files/xls/biff_cells.h"
#include "core/files/xls/biff_formula.h"
#include "core/files/xls/biff_stream.h"
#include "core/files/xls/biff_strings.h"
#include "core/files/xls/biff_styles.h"
#include "core/files/xlsx_reader.h"

namespace vg {
namespace {

using namespace biff;

constexpr uint16_t kBiff8 = 0x0600;
constexpr uint16_t kGlobalsStream = 0x0005;
constexpr uint16_t kWorksheetStream = 0x0010;
constexpr uint8_t kWorksheetSheet = 0;
constexpr uint16_t kSelfReference = 0x0401;
constexpr uint16_t kAddInReference = 0x3A01;
constexpr uint16_t kBuiltInName = 0x0020;

constexpr std::string_view kBuiltInNames[] = {
    "Consolidate_Area", "Auto_Open",       "Auto_Close",   "Extract",        "Database",
    "Criteria",         "Print_Area",      "Print_Titles", "Recorder",       "Data_Form",
    "Auto_Activate",    "Auto_Deactivate", "Sheet_Title",  "_FilterDatabase"};

struct SheetEntry {
  std::string name;
  uint32_t offset = 0;
  uint8_t kind = 0;
};

struct Globals {
  bool date1904 = false;
  StyleTables styles;
  std::vector<std::string> strings;
  std::vector<SheetEntry> sheets;
  FormulaContext formulas;
};

[[noreturn]] void versionUnsupported() { throw ForeignFileError(std::string(kXlsVersionUnsupported)); }

void checkBof(const Record& r, uint16_t expectedKind) {
  Cursor c(r);
  const uint16_t version = c.u16();
  const uint16_t kind = c.u16();
  if (version != kBiff8) versionUnsupported();
  if (kind != expectedKind) corrupt(r.type, "unexpected sub-stream");
}

std::string definedName(const Record& r) {
  Cursor c(r);
  const uint16_t flags = c.u16();
  c.u8();
  const std::size_t length = c.u8();
  c.skip(2 + 2 + 2 + 4);
  std::string name = c.unicodeStringNoCch(length);
  if ((flags & kBuiltInName) && !name.empty()) {
    const auto code = static_cast<unsigned char>(name[0]);
    if (code < std::size(kBuiltInNames)) return std::string(kBuiltInNames[code]);
  }
  return name;
}

FormulaContext::SupBook supBook(const Record& r) {
  Cursor c(r);
  FormulaContext::SupBook book;
  const uint16_t sheets = c.u16();
  const uint16_t marker = c.u16();
  if (marker == kSelfReference) return book;
  if (marker == kAddInReference) {
    book.kind = FormulaContext::SupBook::Kind::kAddIn;
    return book;
  }
  book.kind = FormulaContext::SupBook::Kind::kExternal;
  std::string path = c.unicodeStringNoCch(marker);
  // The path starts with its encoding marks.
  while (!path.empty() && static_cast<unsigned char>(path.front()) < 0x20) path.erase(path.begin());
  book.path = std::move(path);
  for (uint16_t i = 0; i < sheets && c.left() > 0; ++i) book.sheets.push_back(c.unicodeString());
  return book;
}

void externSheets(const Record& r, FormulaContext& f) {
  Cursor c(r);
  const std::size_t count = c.u16();
  if (count * 6 > c.left()) corrupt(r.type, "more entries than the record holds");
  f.externSheets.clear();
  f.externSheets.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    FormulaContext::Xti x;
    x.supBook = c.u16();
    x.firstSheet = c.u16();
    x.lastSheet = c.u16();
    f.externSheets.push_back(x);
  }
}

std::string externName(const Record& r) {
  Cursor c(r);
  c.skip(2 + 4);
  return c.shortUnicodeString();
}

Globals readGlobals(RecordStream& stream) {
  Globals g;
  Record r;
  if (!stream.next(r) || r.type != kBof) corrupt("BOF", "the workbook stream does not start with BOF");
  checkBof(r, kGlobalsStream);
  while (stream.next(r)) {
    switch (r.type) {
      case kEof:
        return g;
      case kFilePass:
        throw ForeignFileError(std::string(kPasswordProtected));
      case kDateMode: {
        Cursor c(r);
        g.date1904 = c.u16() != 0;
        break;
      }
      case kFont:
        g.styles.font(r);
        break;
      case kFormat:
        g.styles.format(r);
        break;
      case kXf:
        g.styles.xf(r);
        break;
      case kPalette:
        g.styles.palette(r);
        break;
      case kBoundSheet: {
        if (g.sheets.size() >= kMaxForeignSheets) corrupt(r.type, "too many sheets");
        Cursor c(r);
        SheetEntry e;
        e.offset = c.u32();
        c.u8();  // visibility: hidden sheets come in visible
        e.kind = c.u8();
        e.name = c.shortUnicodeString();
        g.formulas.sheetNames.push_back(e.name);
        g.sheets.push_back(std::move(e));
        break;
      }
      case kSst:
        g.strings = readSharedStrings(r);
        break;
      case kExternSheet:
        externSheets(r, g.formulas);
        break;
      case kSupBook:
        g.formulas.supBooks.push_back(supBook(r));
        break;
      case kExternName:
        if (!g.formulas.supBooks.empty()) {
          try {
            g.formulas.supBooks.back().names.push_back(externName(r));
          } catch (const ForeignFileError&) {
            g.formulas.supBooks.back().names.emplace_back();  // keeps the later names' positions
          }
        }
        break;
      case kName:
        g.formulas.names.push_back(definedName(r));
        break;
      default:
        break;
    }
  }
  corrupt("EOF", "the workbook globals do not end");
}

}  // namespace

bool looksLikePlainBiff(std::string_view bytes) {
  if (bytes.size() < 8) return false;
  const auto u8 = [&](std::size_t i) { return static_cast<uint8_t>(bytes[i]); };
  const uint16_t type = static_cast<uint16_t>(u8(0) | (u8(1) << 8));
  const uint16_t length = static_cast<uint16_t>(u8(2) | (u8(3) << 8));
  // BOF of BIFF2, 3, 4 (and of a BIFF5 or 8 stream saved without its container).
  return (type == 0x0009 || type == 0x0209 || type == 0x0409 || type == 0x0809) && length >= 4 &&
         length <= 20;
}

void readXls(std::string_view bytes, ForeignWorkbookSink& sink) {
  std::string workbook;
  std::string vba;
  try {
    CompoundFile file(bytes);
    if (file.hasStream("EncryptionInfo") || file.hasStream("EncryptedPackage"))
      throw ForeignFileError(std::string(kPasswordProtected));
    if (file.hasStream("Workbook")) {
      workbook = file.readStream("Workbook", maxWorkbookBytes);
    } else if (file.hasStream("Book")) {
      versionUnsupported();
    } else {
      throw ForeignFileError(std::string(kNotASpreadsheet));
    }
    if (file.hasStorage("_VBA_PROJECT_CUR")) {
      try {
        vba = file.copyStorage("_VBA_PROJECT_CUR", maxWorkbookBytes);
      } catch (const CompoundFileError& e) {
        sink.note(std::string("VBA project left out (") + e.what() + ")");
      }
    }
  } catch (const CompoundFileError& e) {
    throw ForeignFileError(std::string(kUnreadableCompoundFile) + e.what());
  }

  RecordStream stream(workbook);
  Globals g = readGlobals(stream);
  sink.dateSystem(g.date1904);
  const std::size_t styleCount = g.styles.xfCount();
  sink.styles(g.styles.styles());
  ReadBudget budget;
  // Sheets' sub-streams do not overlap, so the stream is read at most once however the sheets point.
  std::map<std::size_t, std::size_t> read;  // start -> end
  for (const SheetEntry& entry : g.sheets) {
    sink.beginSheet(entry.name);
    if (entry.kind == kWorksheetSheet) {
      Record r;
      if (!stream.seek(entry.offset) || !stream.next(r) || r.type != kBof)
        corrupt("BOUNDSHEET8", "sheet offset outside the workbook stream");
      if (auto after = read.upper_bound(entry.offset);
          after != read.begin() && std::prev(after)->second > entry.offset) {
        corrupt("BOUNDSHEET8", "sheets overlap");
      }
      Cursor c(r);
      if (c.u16() != kBiff8) versionUnsupported();
      // Dialog and macro sheets saved as worksheets come in empty.
      if (c.u16() == kWorksheetStream) {
        readWorksheet(stream, sink, g.strings, styleCount, g.formulas, budget);
        const std::size_t end = stream.position();
        if (auto after = read.upper_bound(entry.offset); after != read.end() && after->first < end)
          corrupt("BOUNDSHEET8", "sheets overlap");
        read[entry.offset] = end;
      }
    }
    sink.endSheet();
  }
  if (!vba.empty()) sink.vbaProject(std::move(vba));
}

}  // namespace vg
