// The one producer of chart drawings as SVG text. Only the elements and attributes named by SvgTag and
// SvgAttr can be written, so a drawing can hold nothing else; every attribute value and every text is
// escaped, colours pass isDrawableColor (anything else is written as "none"), and numbers are written with
// at most two decimals (non-finite ones as 0). Renderers write into one writer; the texts they take from
// cells, series names and chart records never become markup. Not thread-safe; one writer per drawing.
// The text of an element collects in the writer and reaches the output string a whole tag at a time:
// after end(), close(), closeTag() and text(), at out(), and when the writer goes away.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/support/css_color.h"

namespace vg {

enum class SvgTag : uint8_t {
  kSvg,
  kG,
  kRect,
  kLine,
  kPolyline,
  kPolygon,
  kPath,
  kCircle,
  kEllipse,
  kText,
  kTitle,
  kDefs,
  kLinearGradient,
  kStop,
};

enum class SvgAttr : uint8_t {
  kXmlns,
  kViewBox,
  kX,
  kY,
  kX1,
  kY1,
  kX2,
  kY2,
  kWidth,
  kHeight,
  kRx,
  kRy,
  kCx,
  kCy,
  kR,
  kD,
  kPoints,
  kFill,
  kStroke,
  kStrokeWidth,
  kStrokeDasharray,
  kStrokeLinecap,
  kStrokeLinejoin,
  kOpacity,
  kFillOpacity,
  kStrokeOpacity,
  kTransform,
  kTextAnchor,
  kDominantBaseline,
  kFontSize,
  kFontWeight,
  kFontFamily,
  kId,
  kOffset,
  kStopColor,
};

std::string_view svgTagName(SvgTag tag);
std::string_view svgAttrName(SvgAttr attr);


// `value` rounded to two decimals, without trailing zeros ("12.5", "-3", "0.07"); non-finite gives "0".
void appendSvgNumber(std::string& out, double value);

// `text` with & < > " ' escaped and characters XML cannot carry replaced by U+FFFD.
void appendSvgEscaped(std::string& out, std::string_view text);

// A number as num() and point() write it, formatted once for a drawing that writes it at many places.
class SvgNumber {
 public:
  explicit SvgNumber(double value);
  std::string_view text() const { return {text_, size_}; }

 private:
  friend class SvgWriter;
  char text_[24];
  uint8_t size_;
};

class SvgWriter;
// "<svg xmlns=... width height viewBox": the opening of a drawing's document, left open for more
// attributes and end().
void openSvgDocument(SvgWriter& svg, double width, double height);

class SvgWriter {
 public:
  explicit SvgWriter(std::string& out) : out_(out) {}
  SvgWriter(const SvgWriter&) = delete;
  SvgWriter& operator=(const SvgWriter&) = delete;
  ~SvgWriter() { flush(); }

  // "<tag"; attributes follow, then end() for children or close() for none.
  SvgWriter& open(SvgTag tag);
  SvgWriter& num(SvgAttr attr, double value);
  SvgWriter& num(SvgAttr attr, const SvgNumber& value);
  // A colour attribute; a colour that is not drawable is written as "none".
  SvgWriter& color(SvgAttr attr, std::string_view color);
  // Any other attribute value (keywords, dash patterns, ids), escaped.
  SvgWriter& attr(SvgAttr attr, std::string_view value);
  // transform="rotate(degrees x y)" and transform="translate(x y)".
  SvgWriter& rotate(double degrees, double x, double y) { return transform("rotate", {degrees, x, y}); }
  SvgWriter& translate(double x, double y) { return transform("translate", {x, y}); }
  SvgWriter& end() {
    *room(1) = '>';
    ++used_;
    flush();
    return *this;
  }
  void close() {
    char* to = room(2);
    to[0] = '/';
    to[1] = '>';
    used_ += 2;
    flush();
  }
  void closeTag(SvgTag tag);
  // Character data of the open element, escaped.
  void text(std::string_view text) {
    flush();
    appendSvgEscaped(out_, text);
  }

  // Lists of numbers inside one attribute: points="x,y x,y" or d="M x y L x y ...". Between beginList and
  // endList only the list calls below may be used.
  SvgWriter& beginList(SvgAttr attr);
  SvgWriter& point(double x, double y);                  // "x,y "
  SvgWriter& point(const SvgNumber& x, const SvgNumber& y);
  SvgWriter& command(char letter, double x, double y);   // "Mx y", "Lx y"
  SvgWriter& dot(double x, double y);                    // "Mx yh0": a round-capped dot when stroked
  // "Arx ry 0 large sweep x y": an elliptical arc to (x, y); `clockwise` in screen coordinates.
  SvgWriter& arc(double rx, double ry, bool large, bool clockwise, double x, double y);
  SvgWriter& closePath();                                // "Z"
  SvgWriter& endList();

  // Room for `bytes` more, for a drawing that knows it writes much.
  void reserve(std::size_t bytes) { out_.reserve(out_.size() + used_ + bytes); }
  std::string& out() {
    flush();
    return out_;
  }

 private:
  static constexpr std::size_t kPendingSize = 1024;
  // Space for `bytes` (at most 256) more at the end of the pending text; the caller adds what it wrote
  // to used_.
  char* room(std::size_t bytes) {
    if (bytes > kPendingSize - used_) flush();
    return pending_ + used_;
  }
  void flush() {
    out_.append(pending_, used_);
    used_ = 0;
  }
  void name(SvgAttr attr);
  bool drawable(std::string_view color);
  SvgWriter& transform(std::string_view function, std::initializer_list<double> numbers);

  std::string& out_;
  std::size_t used_ = 0;
  // The last colour that passed isDrawableColor: a drawing uses few colours many times.
  uint8_t checkedSize_ = 0;
  char checked_[64];
  char pending_[kPendingSize];
};

}  // namespace vg
