#include "core/charts/svg_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "core/support/utf.h"

namespace vg {
namespace {

constexpr std::array<std::string_view, 14> kTagNames = {
    "svg", "g", "rect", "line", "polyline", "polygon", "path", "circle", "ellipse", "text", "title", "defs",
    "linearGradient", "stop"};

// Each attribute as it is written before its value: ' name="'.
constexpr std::array<std::string_view, 35> kAttrPrefixes = {
    R"( xmlns=")",
    R"( viewBox=")",
    R"( x=")",
    R"( y=")",
    R"( x1=")",
    R"( y1=")",
    R"( x2=")",
    R"( y2=")",
    R"( width=")",
    R"( height=")",
    R"( rx=")",
    R"( ry=")",
    R"( cx=")",
    R"( cy=")",
    R"( r=")",
    R"( d=")",
    R"( points=")",
    R"( fill=")",
    R"( stroke=")",
    R"( stroke-width=")",
    R"( stroke-dasharray=")",
    R"( stroke-linecap=")",
    R"( stroke-linejoin=")",
    R"( opacity=")",
    R"( fill-opacity=")",
    R"( stroke-opacity=")",
    R"( transform=")",
    R"( text-anchor=")",
    R"( dominant-baseline=")",
    R"( font-size=")",
    R"( font-weight=")",
    R"( font-family=")",
    R"( id=")",
    R"( offset=")",
    R"( stop-color=")"};

// Coordinates beyond this are no drawing anyone can see; the bound keeps the integer arithmetic exact.
constexpr double kMaxCoordinate = 1e12;

void appendReplacement(std::string& out) { out += "\xEF\xBF\xBD"; }

}  // namespace

std::string_view svgTagName(SvgTag tag) { return kTagNames[static_cast<std::size_t>(tag)]; }
std::string_view svgAttrName(SvgAttr attr) {
  const std::string_view prefix = kAttrPrefixes[static_cast<std::size_t>(attr)];
  return prefix.substr(1, prefix.size() - 3);
}

namespace {

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes `value` with at most two decimals at `to`; answers the end. At most 17 characters. Hundredths
// are rounded half away from zero; this runs for every number of every drawing, so no library calls.
char* writeNumber(char* to, double value) {
  if (!std::isfinite(value)) value = 0;
  if (value > kMaxCoordinate) value = kMaxCoordinate;
  if (value < -kMaxCoordinate) value = -kMaxCoordinate;
  const double scaled = value * 100;
  // |scaled| <= 1e14, so the integer part is exact and so is the fraction left over.
  auto hundredths = static_cast<int64_t>(scaled);
  const double rest = scaled - static_cast<double>(hundredths);
  if (rest >= 0.5) ++hundredths;
  if (rest <= -0.5) --hundredths;
  if (hundredths == 0) {
    *to++ = '0';
    return to;
  }
  uint64_t magnitude = hundredths < 0 ? static_cast<uint64_t>(-hundredths) : static_cast<uint64_t>(hundredths);
  if (hundredths < 0) *to++ = '-';
  uint64_t whole = magnitude / 100;
  const auto fraction = static_cast<unsigned>(magnitude - whole * 100);
  if (whole < 100) {
    // Most coordinates: one or two digits from the table.
    const char* pair = kDigitPairs + 2 * whole;
    *to = pair[whole < 10 ? 1 : 0];
    to[1] = pair[1];
    to += whole < 10 ? 1 : 2;
  } else {
    std::size_t digits = 3;
    for (uint64_t left = whole / 1000; left > 0; left /= 10) ++digits;
    char* digit = to + digits;
    to = digit;
    do {
      *--digit = static_cast<char>('0' + whole % 10);
      whole /= 10;
    } while (whole);
  }
  if (fraction) {
    to[0] = '.';
    to[1] = kDigitPairs[2 * fraction];
    to[2] = kDigitPairs[2 * fraction + 1];
    to += fraction % 10 ? 3 : 2;
  }
  return to;
}

// A fixed text padded to a whole block, so it is copied with one fixed-size move and `size` counts.
struct Piece {
  char text[24] = {};
  uint8_t size = 0;
};

constexpr Piece makePiece(std::string_view before, std::string_view text, std::string_view after) {
  Piece piece;
  for (const std::string_view part : {before, text, after})
    for (const char c : part) piece.text[piece.size++] = c;
  return piece;
}

char* copyPiece(char* to, const Piece& piece) {
  std::memcpy(to, piece.text, sizeof piece.text);
  return to + piece.size;
}

template <std::size_t N>
constexpr std::array<Piece, N> makePieces(const std::array<std::string_view, N>& texts, std::string_view before,
                                          std::string_view after) {
  std::array<Piece, N> pieces;
  for (std::size_t i = 0; i < N; ++i) pieces[i] = makePiece(before, texts[i], after);
  return pieces;
}

constexpr auto kOpenPieces = makePieces(kTagNames, "<", "");
constexpr auto kClosePieces = makePieces(kTagNames, "</", ">");
constexpr auto kAttrPieces = makePieces(kAttrPrefixes, "", "");

// Room any one number takes: writeNumber writes at most 17 characters, SvgNumber copies 24.
constexpr std::size_t kNumberRoom = 24;

// An attribute value that needs no escaping, short enough to go through the pending text.
bool plainValue(std::string_view value) {
  if (value.size() > 64) return false;
  for (const char c : value) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u > 0x7e || c == '&' || c == '<' || c == '>' || c == '"' || c == '\'') return false;
  }
  return true;
}

}  // namespace

SvgNumber::SvgNumber(double value) : size_(static_cast<uint8_t>(writeNumber(text_, value) - text_)) {}

void appendSvgNumber(std::string& out, double value) {
  char buffer[24];
  out.append(buffer, static_cast<std::size_t>(writeNumber(buffer, value) - buffer));
}

void appendSvgEscaped(std::string& out, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default:
          // XML carries no control characters but tab, line feed and carriage return.
          if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            appendReplacement(out);
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    const std::size_t start = i;
    const char32_t cp = utf::decodeNext(text, i);
    if (cp == 0xFFFE || cp == 0xFFFF || (cp == 0xFFFD && text.substr(start, i - start) != "\xEF\xBF\xBD")) {
      appendReplacement(out);
    } else {
      out.append(text.substr(start, i - start));
    }
  }
}

SvgWriter& SvgWriter::open(SvgTag tag) {
  used_ = static_cast<std::size_t>(copyPiece(room(sizeof(Piece)), kOpenPieces[static_cast<std::size_t>(tag)]) - pending_);
  return *this;
}

void SvgWriter::name(SvgAttr attr) {
  used_ = static_cast<std::size_t>(copyPiece(room(sizeof(Piece)), kAttrPieces[static_cast<std::size_t>(attr)]) - pending_);
}

SvgWriter& SvgWriter::num(SvgAttr attr, double value) {
  char* to = copyPiece(room(sizeof(Piece) + kNumberRoom + 1), kAttrPieces[static_cast<std::size_t>(attr)]);
  to = writeNumber(to, value);
  *to++ = '"';
  used_ = static_cast<std::size_t>(to - pending_);
  return *this;
}

SvgWriter& SvgWriter::num(SvgAttr attr, const SvgNumber& value) {
  char* to = copyPiece(room(sizeof(Piece) + kNumberRoom + 1), kAttrPieces[static_cast<std::size_t>(attr)]);
  std::memcpy(to, value.text_, sizeof value.text_);
  to += value.size_;
  *to++ = '"';
  used_ = static_cast<std::size_t>(to - pending_);
  return *this;
}

bool SvgWriter::drawable(std::string_view color) {
  if (!color.empty() && color.size() == checkedSize_ && std::memcmp(color.data(), checked_, checkedSize_) == 0)
    return true;
  if (!isDrawableColor(color)) return false;  // also refuses anything over 64 characters
  std::memcpy(checked_, color.data(), color.size());
  checkedSize_ = static_cast<uint8_t>(color.size());
  return true;
}

SvgWriter& SvgWriter::color(SvgAttr attr, std::string_view color) {
  char* to = copyPiece(room(sizeof(Piece) + sizeof checked_ + 1), kAttrPieces[static_cast<std::size_t>(attr)]);
  if (drawable(color)) {
    // only hex digits, letters, digits, blanks and , . % / ( ) pass
    std::memcpy(to, checked_, sizeof checked_);
    to += checkedSize_;
  } else {
    std::memcpy(to, "none", 4);
    to += 4;
  }
  *to++ = '"';
  used_ = static_cast<std::size_t>(to - pending_);
  return *this;
}

SvgWriter& SvgWriter::attr(SvgAttr attr, std::string_view value) {
  if (plainValue(value)) {
    char* to = copyPiece(room(sizeof(Piece) + 64 + 1), kAttrPieces[static_cast<std::size_t>(attr)]);
    std::memcpy(to, value.data(), value.size());
    to += value.size();
    *to++ = '"';
    used_ = static_cast<std::size_t>(to - pending_);
    return *this;
  }
  name(attr);
  flush();
  appendSvgEscaped(out_, value);
  *room(1) = '"';
  ++used_;
  return *this;
}

SvgWriter& SvgWriter::transform(std::string_view function, std::initializer_list<double> numbers) {
  name(SvgAttr::kTransform);
  char* to = room(function.size() + 1);
  std::memcpy(to, function.data(), function.size());
  to[function.size()] = '(';
  used_ += function.size() + 1;
  for (auto it = numbers.begin(); it != numbers.end(); ++it) {
    to = room(kNumberRoom + 1);
    if (it != numbers.begin()) *to++ = ' ';
    used_ = static_cast<std::size_t>(writeNumber(to, *it) - pending_);
  }
  to = room(2);
  to[0] = ')';
  to[1] = '"';
  used_ += 2;
  return *this;
}

void SvgWriter::closeTag(SvgTag tag) {
  used_ = static_cast<std::size_t>(copyPiece(room(sizeof(Piece)), kClosePieces[static_cast<std::size_t>(tag)]) - pending_);
  flush();
}

SvgWriter& SvgWriter::beginList(SvgAttr attr) {
  name(attr);
  return *this;
}

SvgWriter& SvgWriter::point(double x, double y) {
  char* to = writeNumber(room(2 * kNumberRoom + 2), x);
  *to++ = ',';
  to = writeNumber(to, y);
  *to++ = ' ';
  used_ = static_cast<std::size_t>(to - pending_);
  return *this;
}

SvgWriter& SvgWriter::point(const SvgNumber& x, const SvgNumber& y) {
  char* to = room(2 * kNumberRoom + 2);
  std::memcpy(to, x.text_, sizeof x.text_);
  to += x.size_;
  *to++ = ',';
  std::memcpy(to, y.text_, sizeof y.text_);
  to += y.size_;
  *to++ = ' ';
  used_ = static_cast<std::size_t>(to - pending_);
  return *this;
}

SvgWriter& SvgWriter::command(char letter, double x, double y) {
  char* to = room(2 * kNumberRoom + 2);
  *to++ = letter;
  to = writeNumber(to, x);
  *to++ = ' ';
  to = writeNumber(to, y);
  used_ = static_cast<std::size_t>(to - pending_);
  return *this;
}

SvgWriter& SvgWriter::dot(double x, double y) {
  char* to = room(2 * kNumberRoom + 4);
  *to++ = 'M';
  to = writeNumber(to, x);
  *to++ = ' ';
  to = writeNumber(to, y);
  *to++ = 'h';
  *to++ = '0';
  used_ = static_cast<std::size_t>(to - pending_);
  return *this;
}

SvgWriter& SvgWriter::arc(double rx, double ry, bool large, bool clockwise, double x, double y) {
  char* to = room(4 * kNumberRoom + 12);
  *to++ = 'A';
  to = writeNumber(to, rx);
  *to++ = ' ';
  to = writeNumber(to, ry);
  *to++ = ' ';
  *to++ = '0';
  *to++ = ' ';
  *to++ = large ? '1' : '0';
  *to++ = ' ';
  *to++ = clockwise ? '1' : '0';
  *to++ = ' ';
  to = writeNumber(to, x);
  *to++ = ' ';
  to = writeNumber(to, y);
  used_ = static_cast<std::size_t>(to - pending_);
  return *this;
}

SvgWriter& SvgWriter::closePath() {
  *room(1) = 'Z';
  ++used_;
  return *this;
}

SvgWriter& SvgWriter::endList() {
  if (used_ > 0) {
    if (pending_[used_ - 1] == ' ') --used_;
  } else if (!out_.empty() && out_.back() == ' ') {
    out_.pop_back();
  }
  *room(1) = '"';
  ++used_;
  return *this;
}

void openSvgDocument(SvgWriter& svg, double width, double height) {
  svg.open(SvgTag::kSvg).attr(SvgAttr::kXmlns, "http://www.w3.org/2000/svg");
  svg.num(SvgAttr::kWidth, width).num(SvgAttr::kHeight, height);
  std::string& out = svg.out();
  out += " viewBox=\"0 0 ";
  appendSvgNumber(out, width);
  out += ' ';
  appendSvgNumber(out, height);
  out += '"';
}

}  // namespace vg
