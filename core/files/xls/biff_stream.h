// The record layer of a BIFF8 workbook stream: records one after another, each a type, a length of at
// most 8,224 bytes and its data, with the CONTINUE records that follow a record joined to it (the places
// where they began are kept, since a string's characters re-read their width there). A cursor reads a
// record's fields with every read bounded by the record.
//
// A record past its stream, an oversized one, or a read past a record's end is a ForeignFileError
// "The workbook is damaged (<record>: <why>)." naming the record. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vg::biff {

inline constexpr std::size_t kMaxRecordLength = 8'224;

// Record types this program reads.
enum : uint16_t {
  kFormula = 0x0006,
  kEof = 0x000A,
  kExternSheet = 0x0017,
  kName = 0x0018,
  kFilePass = 0x002F,
  kFont = 0x0031,
  kDateMode = 0x0022,
  kExternName = 0x0023,
  kContinue = 0x003C,
  kPane = 0x0041,
  kColInfo = 0x007D,
  kBoundSheet = 0x0085,
  kPalette = 0x0092,
  kStandardWidth = 0x0099,
  kMulRk = 0x00BD,
  kMulBlank = 0x00BE,
  kRString = 0x00D6,
  kXf = 0x00E0,
  kMergedCells = 0x00E5,
  kSst = 0x00FC,
  kLabelSst = 0x00FD,
  kSupBook = 0x01AE,
  kDimensions = 0x0200,
  kBlank = 0x0201,
  kNumber = 0x0203,
  kLabel = 0x0204,
  kBoolErr = 0x0205,
  kString = 0x0207,
  kRow = 0x0208,
  kArray = 0x0221,
  kWindow2 = 0x023E,
  kRk = 0x027E,
  kFormat = 0x041E,
  kShrFmla = 0x04BC,
  kBof = 0x0809,
};

// "LABELSST", "FORMULA", ... or "record 0x1234".
std::string recordName(uint16_t type);

[[noreturn]] void corrupt(std::string_view record, std::string_view why);
[[noreturn]] inline void corrupt(uint16_t type, std::string_view why) { corrupt(recordName(type), why); }

struct Record {
  uint16_t type = 0;
  std::size_t offset = 0;                             // of its header in the stream
  std::string_view data;                              // its data with any CONTINUE data after it
  const std::vector<uint32_t>* boundaries = nullptr;  // where in `data` each CONTINUE's data begins
};

class RecordStream {
 public:
  explicit RecordStream(std::string_view stream) : stream_(stream) {}
  std::size_t size() const { return stream_.size(); }
  // Where the next record starts.
  std::size_t position() const { return pos_; }
  // Moves to a record header at `offset`; false when it is outside the stream.
  bool seek(std::size_t offset);
  // The next record, or false at the end of the stream. The record's views stay valid until the next call.
  bool next(Record& record);

 private:
  std::string_view stream_;
  std::size_t pos_ = 0;
  std::string joined_;
  std::vector<uint32_t> boundaries_;
};

// Reads a record's fields in order; every read is checked against the record's length.
class Cursor {
 public:
  explicit Cursor(const Record& record) : record_(record), data_(record.data) {}
  std::size_t pos() const { return pos_; }
  std::size_t left() const { return data_.size() - pos_; }
  void need(std::size_t n) const {
    if (n > left()) corrupt(record_.type, "record too short");
  }
  void skip(std::size_t n) {
    need(n);
    pos_ += n;
  }
  uint8_t u8() {
    need(1);
    return static_cast<uint8_t>(data_[pos_++]);
  }
  uint16_t u16() {
    need(2);
    const auto* p = reinterpret_cast<const unsigned char*>(data_.data() + pos_);
    pos_ += 2;
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
  }
  uint32_t u32() {
    need(4);
    const auto* p = reinterpret_cast<const unsigned char*>(data_.data() + pos_);
    pos_ += 4;
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
  }
  double f64();
  std::string_view bytes(std::size_t n) {
    need(n);
    std::string_view out = data_.substr(pos_, n);
    pos_ += n;
    return out;
  }

  // Strings (UTF-8 out): XLUnicodeString (16-bit count), ShortXLUnicodeString (8-bit count), and the
  // count-less form whose count the caller read elsewhere. Rich runs and phonetic data are skipped.
  std::string unicodeString();
  std::string shortUnicodeString();
  std::string unicodeStringNoCch(std::size_t cch);
  void unicodeString(std::string& out);

  uint16_t type() const { return record_.type; }

 private:
  void characters(std::size_t cch, bool wide, std::string& out);
  const Record& record_;
  std::string_view data_;
  std::size_t pos_ = 0;
};

// An RK number: a 30-bit integer or the top of a double, either possibly divided by 100.
double rkValue(uint32_t rk);

}  // namespace vg::biff
