/*
 * Cuts a workbook stream into records and decodes the two number forms their fields use.
 * RecordStream::next checks a header against the stream and hands out a view of the data; only
 * when CONTINUE records follow does it copy the pieces into joined_ and note in boundaries_ where
 * each began. Both buffers are reused by the next call, so a record has to be consumed before the
 * stream moves on.
 */
#include "core/files/xls/biff_stream.h"

#include <cstring>

#include "core/files/xlsx_reader.h"

namespace vg::biff {

std::string recordName(uint16_t type) {
  switch (type) {
    case kFormula:
      return "FORMULA";
    case kEof:
      return "EOF";
    case kExternSheet:
      return "EXTERNSHEET";
    case kName:
      return "NAME";
    case kFilePass:
      return "FILEPASS";
    case kFont:
      return "FONT";
    case kDateMode:
      return "DATEMODE";
    case kExternName:
      return "EXTERNNAME";
    case kContinue:
      return "CONTINUE";
    case kPane:
      return "PANE";
    case kColInfo:
      return "COLINFO";
    case kBoundSheet:
      return "BOUNDSHEET8";
    case kPalette:
      return "PALETTE";
    case kStandardWidth:
      return "STANDARDWIDTH";
    case kMulRk:
      return "MULRK";
    case kMulBlank:
      return "MULBLANK";
    case kRString:
      return "RSTRING";
    case kXf:
      return "XF";
    case kMergedCells:
      return "MERGEDCELLS";
    case kSst:
      return "SST";
    case kLabelSst:
      return "LABELSST";
    case kSupBook:
      return "SUPBOOK";
    case kDimensions:
      return "DIMENSIONS";
    case kBlank:
      return "BLANK";
    case kNumber:
      return "NUMBER";
    case kLabel:
      return "LABEL";
    case kBoolErr:
      return "BOOLERR";
    case kString:
      return "STRING";
    case kRow:
      return "ROW";
    case kArray:
      return "ARRAY";
    case kWindow2:
      return "WINDOW2";
    case kRk:
      return "RK";
    case kFormat:
      return "FORMAT";
    case kShrFmla:
      return "SHRFMLA";
    case kBof:
      return "BOF";
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "record 0x";
  // Takes four bits at a time from the top and keeps leading zeros, so 0x005C ends in 005C.
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(type >> shift) & 0xF];
  return out;
}

void corrupt(std::string_view record, std::string_view why) {
  throw ForeignFileError("The workbook is damaged (" + std::string(record) + ": " + std::string(why) + ").");
}

bool RecordStream::seek(std::size_t offset) {
  // A refused offset, including one equal to the size, leaves the position as it was.
  if (offset >= stream_.size()) return false;
  pos_ = offset;
  return true;
}

namespace {
// Does no bounds check: the caller must know that two bytes exist at `at`.
uint16_t readU16(std::string_view s, std::size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) |
                               (static_cast<unsigned char>(s[at + 1]) << 8));
}
}  // namespace

bool RecordStream::next(Record& record) {
  // Padding after the last record (streams are rounded up to whole sectors) is not a record.
  if (pos_ + 4 > stream_.size()) return false;
  // The header is little-endian: bytes 09 08 10 00 give type 0x0809, BOF, and length 16.
  const uint16_t type = readU16(stream_, pos_);
  const std::size_t length = readU16(stream_, pos_ + 2);
  if (type == 0 && length == 0) return false;
  if (length > kMaxRecordLength) corrupt(type, "record longer than 8,224 bytes");
  if (pos_ + 4 + length > stream_.size()) corrupt(type, "record past the end of its stream");
  record.type = type;
  record.offset = pos_;
  record.data = stream_.substr(pos_ + 4, length);
  record.boundaries = nullptr;
  pos_ += 4 + length;
  // CONTINUE records carry the rest of the record before them.
  if (pos_ + 4 <= stream_.size() && readU16(stream_, pos_) == kContinue) {
    // The pieces are parted by four-byte headers in the stream, so one view cannot span them and
    // they are copied.
    joined_.assign(record.data);
    boundaries_.clear();
    while (pos_ + 4 <= stream_.size() && readU16(stream_, pos_) == kContinue) {
      const std::size_t more = readU16(stream_, pos_ + 2);
      if (more > kMaxRecordLength) corrupt(kContinue, "record longer than 8,224 bytes");
      if (pos_ + 4 + more > stream_.size()) corrupt(kContinue, "record past the end of its stream");
      // Noted before the append: 100 bytes followed by pieces of 50 and 20 give boundaries 100 and
      // 150.
      boundaries_.push_back(static_cast<uint32_t>(joined_.size()));
      joined_.append(stream_.substr(pos_ + 4, more));
      pos_ += 4 + more;
    }
    // Set only after the loop, because an append may move the buffer and leave an earlier view
    // dangling.
    record.data = joined_;
    record.boundaries = &boundaries_;
  }
  return true;
}

double Cursor::f64() {
  need(8);
  double v = 0;
  uint64_t bits = 0;
  // Starts at the last byte so that the first ends up lowest, whatever the byte order of the
  // machine.
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | static_cast<unsigned char>(data_[pos_ + i]);
  std::memcpy(&v, &bits, sizeof v);
  pos_ += 8;
  return v;
}

double rkValue(uint32_t rk) {
  double v = 0;
  // Bit 1 selects the integer form and bit 0 the division: 403 is 100 with both bits set, so it
  // gives 1.0. The signed cast keeps negatives, so 0xFFFFFFFE is -1.
  if (rk & 2) {
    v = static_cast<double>(static_cast<int32_t>(rk) >> 2);
  } else {
    // The two flag bits are cleared and the rest become the top of the double: 0x3FF00000 gives
    // 1.0.
    const uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&v, &bits, sizeof v);
  }
  return (rk & 1) ? v / 100 : v;
}

}  // namespace vg::biff
