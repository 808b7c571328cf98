/*
 * Feeds workbook packages to the foreign workbook reader and compares the resulting sheets,
 * formulas, styles and error messages with expected ones. Some input is a fixture file; the rest
 * is built in memory, where sheetXml wraps a fragment, packageWith zips it into a minimal package
 * and the reader gets the bytes. For input that unpacks to gigabytes, deflateRepeated builds the
 * compressed stream piece by piece and withSheetPart swaps it in for the sheet part through
 * libzip. Date cells become timestamps of the local zone, so the tests that compare timestamps pin
 * the zone before they convert anything.
 */
#include "core/files/workbook_import.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zip.h>
#include <zlib.h>

#include <cstring>

#include "core/files/style_mapping.h"
#include "core/files/xls/xls_test_support.h"
#include "core/files/xlsx_reader.h"
#include "core/files/zip_archive.h"
#include "core/support/test_data.h"
#include "core/support/zone_test_support.h"

namespace vg {
namespace {

// Rows and columns count from 0, so (1, 3) is D2. A position the sheet does not store gives a null
// pointer, which the spill check below accepts as an empty cell.
const Cell* cellAt(const Sheet& sheet, int row, int col) { return sheet.cells.find(packKey(row, col)); }

// Records a test failure for a missing cell or style and then falls back to a default style, so
// that the test goes on to its other checks instead of reading through a null pointer.
CellStyle styleOf(const ImportedWorkbook& wb, const Cell* cell) {
  EXPECT_TRUE(cell && cell->styleIndex());
  return cell && cell->styleIndex() ? wb.styles[*cell->styleIndex()] : CellStyle{};
}

// A package with the given worksheet XML as its only sheet "S".
std::string packageWith(const std::string& sheetXml, const std::string& sharedStrings = {},
                        const std::string& styles = {}) {
  // Two relationship files lead from the package root to the sheet: the root one names
  // xl/workbook.xml, and rId1 beside the workbook leads to worksheets/sheet1.xml. The ids and
  // targets have to agree across these parts.
  ZipWriter zip;
  zip.add(
      "_rels/.rels",
      R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)");
  zip.add(
      "xl/workbook.xml",
      R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)");
  zip.add(
      "xl/_rels/workbook.xml.rels",
      R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)");
  zip.add("xl/worksheets/sheet1.xml", sheetXml);
  // An empty argument leaves its part out, so a test can have a package with no shared string
  // table at all. Neither optional part gets a relationship entry, so a test that passes one
  // counts on its path being enough.
  if (!sharedStrings.empty()) zip.add("xl/sharedStrings.xml", sharedStrings);
  if (!styles.empty()) zip.add("xl/styles.xml", styles);
  return zip.finish();
}

// The fragment goes in unchecked, so a caller can pass broken or deeply nested content and still
// have the right root element and namespace around it.
std::string sheetXml(const std::string& inner) {
  return R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)" + inner +
         "</worksheet>";
}

TEST(WorkbookImportTest, LibreOfficeWorkbookComesInWithValuesFormulasStylesAndSizes) {
  // Has to be in force before the file is read, because the read itself turns day serials into
  // local timestamps.
  ZoneScope zone("UTC");
  const std::string bytes = testing::readTestData("tests/fixtures/spreadsheets/styled.xlsx");
  const ImportedWorkbook wb = readForeignWorkbook(bytes);
  // Stops the test on a wrong count, since the lines below index both sheets.
  ASSERT_EQ(wb.sheets.size(), 2u);
  const Sheet& s = wb.sheets[0];
  EXPECT_EQ(s.name, "Sales");
  EXPECT_EQ(wb.sheets[1].name, "Empty");
  EXPECT_EQ(wb.sheets[1].cells.size(), 0u);

  EXPECT_EQ(cellAt(s, 0, 0)->value, CellValue("Region"));
  const CellStyle head = styleOf(wb, cellAt(s, 0, 0));
  // LibreOffice writes the 2.49 pt line as "thick" and the font it substituted for Arial.
  EXPECT_EQ(
      styleKey(head),
      R"({"bold":true,"italic":true,"fontSize":14,"fontFamily":"DejaVu Sans","textColor":"#1F4E79","bgColor":"#FFFF00","align":"center","valign":"middle","borderBottom":{"width":2,"color":"#1F4E79","style":"solid"}})");
  EXPECT_EQ(cellAt(s, 1, 0)->value, CellValue("North & \"East\""));
  const CellStyle thin = styleOf(wb, cellAt(s, 1, 0));
  EXPECT_EQ(thin.wrap, true);
  EXPECT_EQ(thin.borderTop->style, "dashed");
  EXPECT_EQ(thin.borderBottom->style, "dotted");
  EXPECT_EQ(thin.borderRight->color, "#FF0000");

  // Dates are serials under a date format; they come in as that local day's timestamp.
  EXPECT_EQ(cellAt(s, 1, 1)->value, CellValue(localtime::fromLocal(2024, 2, 1)));
  EXPECT_EQ(styleOf(wb, cellAt(s, 1, 1)).numberFormat, "yyyy\\-mm\\-dd");
  EXPECT_EQ(cellAt(s, 1, 2)->value, CellValue(1234.5));
  EXPECT_EQ(styleOf(wb, cellAt(s, 1, 2)).numberFormat, "#,##0.00");

  // Formulas keep no cached value; the array formula's other cell comes in empty so the result spills.
  EXPECT_EQ(cellAt(s, 1, 3)->formula(), "C2*2");
  EXPECT_TRUE(cellAt(s, 1, 3)->value.isEmpty());
  EXPECT_EQ(cellAt(s, 3, 3)->formula(), "1/0");
  EXPECT_EQ(cellAt(s, 4, 2)->formula(), "C2:C3*10");
  EXPECT_TRUE(!cellAt(s, 5, 2) || cellAt(s, 5, 2)->value.isEmpty());
  EXPECT_EQ(cellAt(s, 3, 0)->value, CellValue(true));
  // A styled empty cell keeps its fill.
  EXPECT_EQ(styleOf(wb, cellAt(s, 3, 1)).bgColor, "#C6EFCE");

  ASSERT_TRUE(s.mergedCells);
  EXPECT_EQ(*s.mergedCells, (std::vector<MergedRange>{{4, 0, 4, 1}}));
  EXPECT_EQ(s.columns.at(0).width, 111);  // 15.87 characters
  EXPECT_EQ(s.columns.at(3).width, 71);
  // At 96 pixels to 72 points, 28.8 pt is 38.4, which arrives as the whole number 38.
  EXPECT_EQ(s.rows.at(0).height, 38);  // 28.8 pt
  EXPECT_FALSE(s.rows.count(1));       // an automatic height is not a size of its own
  // Every distinct style once.
  for (size_t i = 0; i < wb.styles.size(); ++i) {
    for (size_t j = i + 1; j < wb.styles.size(); ++j)
      EXPECT_NE(styleKey(wb.styles[i]), styleKey(wb.styles[j]));
  }
}

TEST(WorkbookImportTest, SerialsAndTimestampsMeetAtTheSameLocalDateTime) {
  struct Case {
    double serial;
    int y, m, d, h, mi;
  };
  // Months count from 0 here, so {2024, 2, 1} is 1 March 2024, and .75 of a day is 18:00. Serials
  // 59 and 61 are 28 February and 1 March 1900: they lie one real day apart, because the 1900
  // system gives 60 to a 29 February that never was.
  const Case cases[] = {
      {45352, 2024, 2, 1, 0, 0}, {45352.75, 2024, 2, 1, 18, 0}, {61, 1900, 2, 1, 0, 0},
      {59, 1900, 1, 28, 0, 0},   {1, 1900, 0, 1, 0, 0},         {45599.5, 2024, 10, 3, 12, 0},
  };
  // New York adds a day that is not 24 hours long: on 3 November 2024 the clocks go back, so noon
  // comes 13 hours after midnight, yet its serial must still end in .5.
  for (const char* tz : {"UTC", "America/New_York"}) {
    ZoneScope zone(tz);
    for (const Case& c : cases) {
      const double ms = localtime::fromLocal(c.y, c.m, c.d, c.h, c.mi);
      EXPECT_EQ(timestampFromSerial(c.serial), ms) << tz << " " << c.serial;
      // A millisecond is about 1.2e-8 of a day, so this tolerance allows for floating-point
      // rounding but not for an error of a single millisecond.
      EXPECT_NEAR(serialFromTimestamp(ms), c.serial, 1e-9) << tz << " " << c.serial;
    }
    // The 1904 system counts from 0, so serial 0 is 1 January 1904 itself.
    EXPECT_EQ(timestampFromSerial(0, true), localtime::fromLocal(1904, 0, 1));
  }
}

TEST(WorkbookImportTest, StyleRecordsMapToCellStyles) {
  struct Case {
    RawStyle raw;
    bool exact;
    const char* json;  // "" for no style
  };
  // Each of these helpers fills in one part of an otherwise empty record, so the expected JSON
  // shows the effect of that part alone.
  auto font = [](RawFont f) {
    RawStyle r;
    r.font = f;
    return r;
  };
  auto side = [](std::string style, std::optional<std::string> color) {
    RawStyle r;
    // The border is optional and has to exist before its top side can be set.
    r.border.emplace();
    r.border->top = RawBorderSide{std::move(style), std::move(color)};
    return r;
  };
  auto fill = [](std::optional<std::string> pattern, std::string rgb) {
    RawStyle r;
    r.fill = RawFill{std::move(pattern), std::move(rgb)};
    return r;
  };
  auto fmtId = [](int id) {
    RawStyle r;
    r.numFmtId = id;
    return r;
  };
  RawFont colored;
  colored.color = "FF1F4E79";
  // Eight-digit colours lose their first two digits, so FF1F4E79 becomes #1F4E79, and a side
  // without a colour comes out black. The flag decides about a fill that names no pattern: it is
  // kept when the flag is set and dropped when it is not, while a solid fill is kept even without
  // it.
  const Case cases[] = {
      {font(colored), true, R"({"textColor":"#1F4E79"})"},
      {side("medium", "FF000000"), true, R"({"borderTop":{"width":1,"color":"#000000","style":"solid"}})"},
      {side("thick", std::nullopt), true, R"({"borderTop":{"width":2,"color":"#000000","style":"solid"}})"},
      {side("dashed", "FF00FF00"), true, R"({"borderTop":{"width":1,"color":"#00FF00","style":"dashed"}})"},
      {fmtId(14), true, R"({"numberFormat":"mm/dd/yy"})"},
      {fmtId(12), true, ""},
      {fill(std::nullopt, "FFFFFF00"), true, R"({"bgColor":"#FFFF00"})"},
      {fill(std::nullopt, "FFFFFF00"), false, ""},
      {fill(std::string("solid"), "FFFFFF00"), false, R"({"bgColor":"#FFFF00"})"},
      {RawStyle{}, true, ""},
  };
  for (const Case& c : cases) {
    const auto style = cellStyleFromXlsx(c.raw, c.exact);
    EXPECT_EQ(style ? styleKey(*style) : "", c.json);
  }
}

TEST(WorkbookImportTest, BadPackagesAreRefusedWithTheirReason) {
  struct Case {
    std::string bytes;
    std::string message;  // prefix
  };
  // A protected package is a compound file holding the encryption header and the encrypted package.
  const std::string encrypted = xlstest::compound({{"EncryptionInfo", "info"}, {"EncryptedPackage", "data"}});
  // Entity b stands for two copies of a, eight characters in all. So small an expansion could not
  // trip a size limit; the expected message shows that the document type declaration alone is
  // refused.
  const std::string bomb =
      R"(<?xml version="1.0"?><!DOCTYPE x [<!ENTITY a "aaaa"><!ENTITY b "&a;&a;">]><worksheet>&b;</worksheet>)";
  // Each package breaks one rule: XFE is the column just past XFD, the last one the format has,
  // and string index 3 points into a table that the package does not contain.
  const Case cases[] = {
      {"just some text", std::string(kNotASpreadsheet)},
      {encrypted, std::string(kPasswordProtected)},
      {packageWith(bomb), "The workbook is damaged (xl/worksheets/sheet1.xml: document type"},
      {packageWith(sheetXml(R"(<sheetData><row r="1"><c r="XFE1"><v>1</v></c></row></sheetData>)")),
       "The workbook is damaged (xl/worksheets/sheet1.xml: bad cell address"},
      {packageWith(sheetXml(R"(<sheetData><row r="1"><c r="A1" t="s"><v>3</v></c></row></sheetData>)")),
       "The workbook is damaged (xl/worksheets/sheet1.xml: bad shared string index"},
      {packageWith(sheetXml(R"(<sheetData><row r="1"><c r="A1"><v>1.2.3</v></c></row></sheetData>)")),
       "The workbook is damaged (xl/worksheets/sheet1.xml: malformed number"},
      {packageWith(sheetXml(std::string(300, '\0').replace(0, 300,
                                                           [] {
                                                             // These 300 opening tags replace the whole run of
                                                             // 300 placeholder characters. They are never closed,
                                                             // so the expected message also shows that the depth
                                                             // limit is reached before the missing end tags are
                                                             // noticed.
                                                             std::string s;
                                                             for (int i = 0; i < 300; ++i) s += "<a>";
                                                             return s;
                                                           }()))),
       "The workbook is damaged (xl/worksheets/sheet1.xml: elements nested too deeply"},
  };
  for (const Case& c : cases) {
    try {
      readForeignWorkbook(c.bytes);
      ADD_FAILURE() << c.message;
    } catch (const ForeignFileError& e) {
      // Only the start is compared, because a message can go on with details after the reason. An
      // exception of another type is not caught here and fails the test.
      EXPECT_TRUE(std::string(e.what()).starts_with(c.message)) << e.what();
    }
  }
}

// A deflated entry handed to libzip as it is, with the sizes and checksum we declare.
struct RawDeflated {
  // A bare deflate stream without zlib header or trailer, which is the form a zip entry stores.
  std::string bytes;
  // Goes into the archive unverified, so a test can set it to something other than the true
  // unpacked size.
  uint64_t declaredSize = 0;
  uint32_t crc = 0;
  size_t pos = 0;
};

// The libzip callback that serves one RawDeflated as an entry. libzip calls it while the archive
// is being closed, so the state must live until zip_close has returned.
zip_int64_t rawDeflatedSource(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* raw = static_cast<RawDeflated*>(state);
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      raw->pos = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      // At the end of the data this is 0, which libzip takes as the end of the entry.
      const size_t n = std::min<size_t>(len, raw->bytes.size() - raw->pos);
      std::memcpy(data, raw->bytes.data() + raw->pos, n);
      raw->pos += n;
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->size = raw->declaredSize;
      st->comp_size = raw->bytes.size();
      // Declaring the data as already deflated lets libzip copy it as it stands; otherwise it
      // would compress the stream a second time and the declared size would no longer be ours.
      st->comp_method = ZIP_CM_DEFLATE;
      st->encryption_method = ZIP_EM_NONE;
      st->crc = raw->crc;
      st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC |
                  ZIP_STAT_ENCRYPTION_METHOD;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_CLOSE:
    // Nothing is released here, because the state is a local object of the caller.
    case ZIP_SOURCE_FREE:
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      // libzip asks which commands the source can answer. Seeking is not among them, so the data
      // is read from front to back, and -1 ends the list.
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_FREE, -1);
    default:
      return -1;
  }
}

// The sheet part `head` + `repeats` x `filler` + `tail`, deflated without ever holding it: the filler
// is deflated once after a full flush (so its blocks stand alone) and its output repeated.
RawDeflated deflateRepeated(const std::string& head, const std::string& filler, size_t repeats,
                            const std::string& tail) {
  // The negative window size asks zlib for a bare deflate stream, as zip entries need.
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
  auto run = [&](const std::string& in, int flush) {
    // The input is compressed in a single call, so the buffer must hold the whole output, with
    // some extra room for the flush marker. The check that no input is left would catch a buffer
    // that is too small.
    std::string out(deflateBound(&z, in.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_NE(deflate(&z, flush), Z_STREAM_ERROR);
    EXPECT_EQ(z.avail_in, 0u);
    out.resize(out.size() - z.avail_out);
    return out;
  };
  RawDeflated raw;
  // A full flush ends on a byte boundary and forgets the earlier data. The filler's output
  // therefore refers to nothing before it and can be pasted any number of times.
  raw.bytes = run(head, Z_FULL_FLUSH);
  const std::string block = run(filler, Z_FULL_FLUSH);
  // Only the tail is finished, so the joined stream has a single final block, at its very end.
  const std::string end = run(tail, Z_FINISH);
  deflateEnd(&z);
  auto crcOf = [](const std::string& s) {
    return crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size()));
  };
  // The checksum of the whole is combined from the checksums and lengths of the pieces, so the 2
  // GiB are never hashed byte by byte.
  uLong crc = crcOf(head);
  const uLong fillerCrc = crcOf(filler);
  raw.bytes.reserve(raw.bytes.size() + block.size() * repeats + end.size());
  for (size_t i = 0; i < repeats; ++i) {
    raw.bytes += block;
    crc = crc32_combine(crc, fillerCrc, static_cast<z_off_t>(filler.size()));
  }
  raw.bytes += end;
  raw.crc = static_cast<uint32_t>(crc32_combine(crc, crcOf(tail), static_cast<z_off_t>(tail.size())));
  raw.declaredSize = head.size() + filler.size() * repeats + tail.size();
  return raw;
}

// `package` with its sheet part replaced by `raw`, copied into the archive as it is.
std::string withSheetPart(const std::string& package, RawDeflated raw) {
  zip_error_t error;
  zip_error_init(&error);
  // libzip owns the bytes it rewrites in place.
  void* copy = std::malloc(package.size());
  std::memcpy(copy, package.data(), package.size());
  // The 1 hands the copy to libzip, which releases it with free, so it has to come from malloc.
  zip_source_t* buffer = zip_source_buffer_create(copy, package.size(), 1, &error);
  zip_t* archive = zip_open_from_source(buffer, 0, &error);
  EXPECT_TRUE(archive);
  // Opening the archive takes over the reference to the source. This second one keeps the buffer
  // alive after zip_close, so that the rewritten archive can be read back.
  zip_source_keep(buffer);
  zip_source_t* entry = zip_source_function(archive, rawDeflatedSource, &raw);
  EXPECT_EQ(zip_file_replace(archive, zip_name_locate(archive, "xl/worksheets/sheet1.xml", 0), entry, 0), 0);
  // The new archive is written only now, and this is when the callback reads from raw.
  EXPECT_EQ(zip_close(archive), 0) << zip_strerror(archive);
  zip_stat_t info;
  zip_stat_init(&info);
  std::string out;
  if (zip_source_stat(buffer, &info) == 0 && zip_source_open(buffer) == 0) {
    // The size is asked for after closing, as the rewritten package differs in length from the one
    // passed in.
    out.resize(info.size);
    EXPECT_EQ(zip_source_read(buffer, out.data(), out.size()), static_cast<zip_int64_t>(out.size()));
    zip_source_close(buffer);
  }
  // Drops the reference kept above, and the package bytes go with it.
  zip_source_free(buffer);
  zip_error_fini(&error);
  return out;
}

// Linux reports the peak in KiB. It covers the whole life of the process and never falls, so a
// reading also includes what earlier tests used.
long peakResidentMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

TEST(WorkbookImportTest, SheetPartUnpackingToTwoGigabytesIsRefusedInBoundedMemory) {
  // 2 GiB of XML in a package of a few MB, its size declared honestly (refused before inflating) or
  // as a few bytes (refused as the inflated bytes pass the budget); the filler sits between rows or
  // inside one cell's value.
  struct Case {
    const char* what;
    std::string head, tail;
    bool lie;
    std::string message;
  };
  const std::string open =
      R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
  const std::string close = "</sheetData></worksheet>";
  const Case cases[] = {
      {"honest size", open, close, false, std::string(kUnpackedTooLarge)},
      {"lying size, whitespace between rows", open, close, true, std::string(kUnpackedTooLarge)},
      {"lying size, one huge value", open + R"(<row r="1"><c r="A1"><v>1)", "</v></c></row>" + close, true,
       "The workbook is damaged (xl/worksheets/sheet1.xml: text too long)."},
  };
  // 1 MiB of spaces, repeated 2048 times, makes 2 GiB.
  const std::string spaces(1 << 20, ' ');
  for (const Case& c : cases) {
    RawDeflated raw = deflateRepeated(c.head, spaces, 2048, c.tail);
    // Only the size is falsified; the checksum still matches the real content.
    if (c.lie) raw.declaredSize = 4096;
    const std::string bytes = withSheetPart(packageWith(sheetXml("")), std::move(raw));
    ASSERT_LT(bytes.size(), 8u << 20) << c.what;
    try {
      readForeignWorkbook(bytes);
      ADD_FAILURE() << c.what;
    } catch (const ForeignFileError& e) {
      // The whole message has to match here, which tells the limit on unpacked bytes from the
      // limit on a single text.
      EXPECT_EQ(e.what(), c.message) << c.what;
    }
    // Whatever ran before in this process, its peak stays far below the unpacked gigabyte.
    EXPECT_LT(peakResidentMiB(), 400) << c.what;
  }
}

TEST(WorkbookImportTest, CellsPastTheBudgetStopTheReadWhateverTheDimensionSays) {
  // A declared range over the budget is refused before any cell is read; a small declaration over
  // many cells is refused as the cells arrive.
  const std::string huge = packageWith(sheetXml(R"(<dimension ref="A1:XFD1048576"/><sheetData/>)"));
  // The declared range is 16,384 columns by 1,048,576 rows, about 17 billion cells, though the
  // sheet holds none.
  try {
    readForeignWorkbook(huge);
    ADD_FAILURE();
  } catch (const WorkbookBudgetError& e) {
    EXPECT_STREQ(e.what(), "This workbook has too many cells to import (over 5,000,000).");
  }
  std::string rows;
  for (int r = 1; r <= 101; ++r) {
    rows += "<row r=\"" + std::to_string(r) + "\">";
    // The cells carry no address, so each takes the column after the one before it. 101 rows of
    // 100 cells make 10,100.
    for (int c = 0; c < 100; ++c) rows += "<c><v>1</v></c>";
    rows += "</row>";
  }
  const std::string lying =
      packageWith(sheetXml(R"(<dimension ref="A1"/><sheetData>)" + rows + "</sheetData>"));
  // The same package is refused at 10,000 and accepted at 10,100, so a count equal to the limit
  // still passes.
  EXPECT_THROW(readForeignWorkbook(lying, 10'000), WorkbookBudgetError);
  EXPECT_EQ(readForeignWorkbook(lying, 10'100).sheets[0].cells.size(), 10'100u);
}

TEST(WorkbookImportTest, SharedFormulasInlineStringsAndCellsWithoutAddresses) {
  // The two runs join into one text, while the phonetic part must stay out: the cell reads "Rich
  // text", without the x.
  const std::string sst =
      R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><r><t>Rich </t></r><r><t>text</t></r><rPh><t>x</t></rPh></si></sst>)";
  // The first three cells have no address and land in A1, B1 and C1. C3 holds only the index of
  // the shared formula, so its text must be derived from C1, two rows up.
  const std::string bytes = packageWith(
      sheetXml(
          R"(<sheetData><row r="1"><c t="s"><v>0</v></c><c t="inlineStr"><is><t>in_x000A_line</t></is></c>)"
          R"(<c><f t="shared" ref="C1:C3" si="0">_xlfn.CONCAT(A1,$B$1)</f><v>1</v></c></row>)"
          R"(<row r="3"><c r="C3"><f t="shared" si="0"/></c></row></sheetData>)"),
      sst);
  const ImportedWorkbook wb = readForeignWorkbook(bytes);
  const Sheet& s = wb.sheets[0];
  EXPECT_EQ(cellAt(s, 0, 0)->value, CellValue("Rich text"));
  EXPECT_EQ(cellAt(s, 0, 1)->value, CellValue("in\nline"));
  EXPECT_EQ(cellAt(s, 0, 2)->formula(), "CONCAT(A1,$B$1)");
  // Moving two rows down turns A1 into A3, while the absolute $B$1 stays. The _xlfn. prefix is
  // gone in both cells.
  EXPECT_EQ(cellAt(s, 2, 2)->formula(), "CONCAT(A3,$B$1)");
}

TEST(WorkbookImportTest, WorkbookDatasetTakesTheFirstSheetWithSerials) {
  const std::string bytes = testing::readTestData("tests/fixtures/spreadsheets/styled.xlsx");
  const WorkbookDataset d = readWorkbookDataset(bytes, "styled.xlsx");
  EXPECT_EQ(d.dataset.headers, (std::vector<std::string>{"Region", "Date", "Amount", "Double"}));
  ASSERT_GE(d.dataset.rows.size(), 1u);
  // Row 0 of the dataset is the sheet's second row, as the first became the headers. The date that
  // the workbook import turns into a timestamp stays the plain serial here.
  EXPECT_EQ(d.dataset.rows[0][1], CellValue(45352.0));
  EXPECT_EQ(d.dataset.rows[0][2], CellValue(1234.5));
  EXPECT_FALSE(d.vbaProject);
}

}  // namespace
}  // namespace vg
