// Builders for the XLS tests: BIFF8 records, a workbook stream with one worksheet, and compound files
// written with libgsf, so a test states exactly the records it is about.
#pragma once

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vg::xlstest {

inline std::string u16(uint32_t v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
inline std::string u32(uint32_t v) { return u16(v & 0xFFFF) + u16(v >> 16); }
inline std::string f64(double v) {
  uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof v);
  return u32(static_cast<uint32_t>(bits)) + u32(static_cast<uint32_t>(bits >> 32));
}

struct Biff {
  std::string bytes;
  Biff& rec(uint16_t type, const std::string& data) { return raw(type, data.size(), data); }
  // A record whose header states `length`, whatever follows.
  Biff& raw(uint16_t type, std::size_t length, const std::string& data) {
    bytes += u16(type) + u16(static_cast<uint32_t>(length)) + data;
    return *this;
  }
};

inline std::string bof(uint16_t version, uint16_t kind, uint16_t type = 0x0809) {
  return u16(type) + u16(16) + u16(version) + u16(kind) + std::string(12, '\0');
}
inline std::string cell(uint16_t row, uint16_t col, uint16_t xf) { return u16(row) + u16(col) + u16(xf); }
inline std::string font(const std::string& name, uint16_t twips, bool bold) {
  return u16(twips) + u16(0) + u16(0x7FFF) + u16(bold ? 700 : 400) + u16(0) + std::string(4, '\0') +
         static_cast<char>(name.size()) + '\0' + name;
}
// An XF with its font, format and alignment byte (bottom alignment by default); no borders or fill.
inline std::string xf(uint16_t fontIndex, uint16_t format, uint8_t align = 0x20) {
  return u16(fontIndex) + u16(format) + u16(0) + static_cast<char>(align) + std::string(3, '\0') + u32(0) +
         u32(0) + u16(0x40 | (0x41 << 7));
}

// Workbook globals (BOF, the given records, one BOUNDSHEET8 "Sheet1", EOF), then the worksheet (BOF, the
// given records, EOF). `sheetOffset` replaces the sheet's real offset when given.
// `sheets` BOUNDSHEET8 records all name that one worksheet.
inline std::string workbookStream(const Biff& globals, const Biff& sheet, int64_t sheetOffset = -1,
                                  int sheets = 1) {
  const std::string head = bof(0x0600, 0x0005) + globals.bytes;
  const std::string boundSheetTail = u16(0) + std::string(1, '\x06') + '\0' + "Sheet1";
  const std::size_t boundSheetSize = 4 + 4 + boundSheetTail.size();
  const std::size_t offset = head.size() + boundSheetSize * static_cast<std::size_t>(sheets) + 4;
  Biff out;
  out.bytes = head;
  for (int i = 0; i < sheets; ++i) {
    out.rec(0x0085,
            u32(sheetOffset >= 0 ? static_cast<uint32_t>(sheetOffset) : static_cast<uint32_t>(offset)) +
                boundSheetTail);
  }
  out.rec(0x000A, "");
  out.bytes += bof(0x0600, 0x0010) + sheet.bytes;
  out.rec(0x000A, "");
  return out.bytes;
}

// A compound file of the given streams; "Storage/Stream" paths make the storages.
inline std::string compound(const std::vector<std::pair<std::string, std::string>>& streams) {
  GsfOutput* memory = gsf_output_memory_new();
  GsfOutfile* root = gsf_outfile_msole_new(memory);
  std::map<std::string, GsfOutfile*> storages;
  for (const auto& [path, data] : streams) {
    GsfOutfile* parent = root;
    std::string prefix;
    std::size_t start = 0;
    for (std::size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1) {
      prefix = path.substr(0, slash);
      auto it = storages.find(prefix);
      if (it == storages.end()) {
        GsfOutput* dir = gsf_outfile_new_child(parent, path.substr(start, slash - start).c_str(), TRUE);
        it = storages.emplace(prefix, GSF_OUTFILE(dir)).first;
      }
      parent = it->second;
    }
    GsfOutput* stream = gsf_outfile_new_child(parent, path.substr(start).c_str(), FALSE);
    gsf_output_write(stream, data.size(), reinterpret_cast<const guint8*>(data.data()));
    gsf_output_close(stream);
    g_object_unref(stream);
  }
  // Inner storages close before the ones holding them.
  for (auto it = storages.rbegin(); it != storages.rend(); ++it) {
    gsf_output_close(GSF_OUTPUT(it->second));
    g_object_unref(it->second);
  }
  gsf_output_close(GSF_OUTPUT(root));
  g_object_unref(root);
  const guint8* data = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory));
  std::string out(reinterpret_cast<const char*>(data), static_cast<std::size_t>(gsf_output_size(memory)));
  g_object_unref(memory);
  return out;
}

inline std::string workbook(const Biff& globals, const Biff& sheet, int64_t sheetOffset = -1) {
  return compound({{"Workbook", workbookStream(globals, sheet, sheetOffset)}});
}

}  // namespace vg::xlstest
