#include "core/charts/sparkline.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>

#include "core/charts/svg_writer.h"
#include "core/support/json.h"

namespace vg {
namespace {

// Cells scrolled past keep their drawings up to this many; then the cache starts over.
constexpr std::size_t kMaxCachedCells = 20'000;

struct Extent {
  double lo = 0;
  double span = 1;
};

Extent extentOf(const std::vector<double>& values) {
  const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
  const double span = *hi - *lo;
  return {*lo, span == 0 ? 1 : span};
}

void bars(SvgWriter& svg, const SparklineData& data, double width, double height, bool winLoss) {
  const std::size_t n = data.values.size();
  const double slot = (width - 2) / static_cast<double>(n);
  const Extent e = extentOf(data.values);
  const double half = (height - 2) / 2;
  // What every bar shares is written from one formatted number.
  const SvgNumber barWidth(std::max(1.0, slot - 1)), corner(0.5), opacity(winLoss ? 0.9 : 0.8),
      halfHeight(half);
  for (std::size_t i = 0; i < n; ++i) {
    const double v = data.values[i];
    svg.open(SvgTag::kRect).num(SvgAttr::kX, 1 + static_cast<double>(i) * slot);
    std::string_view color = data.color;
    if (winLoss) {
      // Wins fill the upper half, losses the lower half, zeros sit on the middle line.
      svg.num(SvgAttr::kY, v > 0 ? 1 : v < 0 ? height / 2 : height / 2 - half / 2);
      svg.num(SvgAttr::kWidth, barWidth).num(SvgAttr::kHeight, halfHeight);
      color = v > 0 ? "#10b981" : v < 0 ? "#ef4444" : "#9ca3af";
    } else {
      const double h = (v - e.lo) / e.span * (height - 2);
      svg.num(SvgAttr::kY, height - 1 - h).num(SvgAttr::kWidth, barWidth).num(SvgAttr::kHeight, h);
    }
    svg.num(SvgAttr::kRx, corner).color(SvgAttr::kFill, color).num(SvgAttr::kOpacity, opacity).close();
  }
}

struct Point {
  double x;
  double y;
};

// The points of a line; with more values than twice the inner width, per pixel column only its first,
// lowest, highest and last points, in their order.
std::vector<Point> linePoints(const std::vector<double>& values, double width, double height) {
  const std::size_t n = values.size();
  const Extent e = extentOf(values);
  const double step = (width - 2) / static_cast<double>(std::max<std::size_t>(n - 1, 1));
  auto pointAt = [&](std::size_t i) {
    return Point{1 + static_cast<double>(i) * step, height - 1 - (values[i] - e.lo) / e.span * (height - 2)};
  };
  std::vector<Point> out;
  if (static_cast<double>(n) <= 2 * width) {
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back(pointAt(i));
    return out;
  }
  std::size_t i = 0;
  while (i < n) {
    const auto column = static_cast<int64_t>(std::floor(pointAt(i).x));
    std::size_t end = i + 1, low = i, high = i;
    while (end < n && static_cast<int64_t>(std::floor(pointAt(end).x)) == column) {
      if (values[end] < values[low]) low = end;
      if (values[end] > values[high]) high = end;
      ++end;
    }
    std::size_t picks[4] = {i, std::min(low, high), std::max(low, high), end - 1};
    for (std::size_t k = 0; k < 4; ++k)
      if (k == 0 || picks[k] != picks[k - 1]) out.push_back(pointAt(picks[k]));
    i = end;
  }
  return out;
}

// The points of a line, each coordinate formatted once for the line and its dots.
struct FormattedPoint {
  SvgNumber x;
  SvgNumber y;
};

std::vector<FormattedPoint> formatted(const std::vector<Point>& points) {
  std::vector<FormattedPoint> out;
  out.reserve(points.size());
  for (const Point& p : points) out.push_back({SvgNumber(p.x), SvgNumber(p.y)});
  return out;
}

void polyline(SvgWriter& svg, const std::vector<FormattedPoint>& points, std::string_view color) {
  svg.open(SvgTag::kPolyline).beginList(SvgAttr::kPoints);
  for (const FormattedPoint& p : points) svg.point(p.x, p.y);
  svg.endList().attr(SvgAttr::kFill, "none").color(SvgAttr::kStroke, color).num(SvgAttr::kStrokeWidth, 1.2);
  svg.close();
}

}  // namespace

namespace {

// The text exactly as SPARKLINE writes it: {"values":[...],"type":"...","color":"..."} with no blanks,
// entries that are JSON numbers or null, and texts of printable ASCII without escapes. Read here
// directly, without building a JSON value per cell; any other text (none when it is not this shape) goes
// to the general reader, which gives the same data for this shape.
class WrittenShapeReader {
 public:
  explicit WrittenShapeReader(std::string_view text) : s_(text) {}

  std::optional<SparklineData> read() {
    SparklineData data;
    if (!take(R"({"values":[)")) return std::nullopt;
    if (!take("]")) {
      do {
        if (data.values.size() == kMaxSparklineValues) return std::nullopt;
        double v;
        if (!number(v)) return std::nullopt;
        data.values.push_back(v);
      } while (take(","));
      if (!take("]")) return std::nullopt;
    }
    if (!take(R"(,"type":)") || !text(data.type) || !take(R"(,"color":)") || !text(data.color) ||
        !take("}") || pos_ != s_.size())
      return std::nullopt;
    if (!isDrawableColor(data.color)) data.color = kDefaultSparklineColor;
    return data;
  }

 private:
  bool take(std::string_view word) {
    if (s_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  bool digit() const { return pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9'; }
  bool digits() {
    if (!digit()) return false;
    while (digit()) ++pos_;
    return true;
  }

  // A JSON number literal (or null, which counts 0) as the general reader reads it; a literal beyond the
  // range of doubles or below their normal range is left to that reader.
  bool number(double& v) {
    if (take("null")) {
      v = 0;
      return true;
    }
    const std::size_t start = pos_;
    take("-");
    if (take("0")) {
      if (digit()) return false;
    } else if (!digits()) {
      return false;
    }
    bool integral = true;
    if (take(".")) {
      integral = false;
      if (!digits()) return false;
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      integral = false;
      ++pos_;
      if (!take("+")) take("-");
      if (!digits()) return false;
    }
    if (!exactQuotient(start, v)) {
      const auto [end, error] = std::from_chars(s_.data() + start, s_.data() + pos_, v);
      if (error != std::errc() || end != s_.data() + pos_) return false;
    }
    if (v != 0 && std::fabs(v) < std::numeric_limits<double>::min()) return false;
    if (v == 0) {
      // Only a literal of zeros is 0; the general reader keeps an integer 0 unsigned (0, not -0).
      for (std::size_t i = start; i < pos_ && s_[i] != 'e' && s_[i] != 'E'; ++i)
        if (s_[i] >= '1' && s_[i] <= '9') return false;
      if (integral && s_[start] != '-') v = 0;
    }
    return true;
  }

  // A literal without exponent of at most 15 digits is its digits as a whole number (exact in a double)
  // divided by an exact power of ten: one correctly rounded division gives what from_chars gives.
  bool exactQuotient(std::size_t start, double& v) const {
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    uint64_t digits = 0;
    std::size_t count = 0, decimals = 0;
    bool fraction = false;
    for (std::size_t i = start; i < pos_; ++i) {
      const char c = s_[i];
      if (c == '.') {
        fraction = true;
      } else if (c == 'e' || c == 'E') {
        return false;
      } else if (c != '-') {
        if (++count > 15) return false;
        digits = digits * 10 + static_cast<uint64_t>(c - '0');
        if (fraction) ++decimals;
      }
    }
    v = static_cast<double>(digits) / kPowers[decimals];
    if (s_[start] == '-') v = -v;
    return true;
  }

  bool text(std::string& out) {
    if (!take("\"")) return false;
    const std::size_t start = pos_;
    while (pos_ < s_.size() && s_[pos_] != '"') {
      const auto c = static_cast<unsigned char>(s_[pos_]);
      if (c < 0x20 || c > 0x7e || c == '\\') return false;
      ++pos_;
    }
    if (pos_ == s_.size()) return false;
    out.assign(s_.substr(start, pos_ - start));
    ++pos_;
    return true;
  }

  std::string_view s_;
  std::size_t pos_ = 0;
};

}  // namespace

std::optional<SparklineData> readSparkline(std::string_view payload) {
  if (std::optional<SparklineData> written = WrittenShapeReader(payload).read()) return written;
  JsonParseOptions options;
  options.maxDepth = 16;
  options.maxValues = kMaxSparklineValues + 64;
  JsonParseResult parsed = parseJson(payload, options);
  if (!parsed.value || !parsed.value->is_object()) return std::nullopt;
  const Json& object = *parsed.value;
  const auto values = object.find("values");
  if (values == object.end() || !values->is_array() || values->size() > kMaxSparklineValues) return std::nullopt;
  SparklineData data;
  data.values.reserve(values->size());
  for (const Json& v : *values) {
    const double number = v.is_number() ? v.get<double>() : 0;
    data.values.push_back(std::isfinite(number) ? number : 0);
  }
  const auto type = object.find("type");
  data.type = type != object.end() && type->is_string() ? type->get<std::string>() : "line";
  const auto color = object.find("color");
  data.color = color != object.end() && color->is_string() && isDrawableColor(color->get<std::string>())
                   ? color->get<std::string>()
                   : std::string(kDefaultSparklineColor);
  return data;
}

std::string renderSparkline(const SparklineData& data, double width, double height) {
  if (!(width >= 3) || !(height >= 3)) return {};
  const std::size_t n = data.values.size();
  std::string out;
  // About 100 bytes a mark; a long line keeps at most four points per pixel column.
  out.reserve(200 + 100 * std::min<std::size_t>(n, 4 * static_cast<std::size_t>(std::min(width, 1e5))));
  SvgWriter svg(out);
  openSvgDocument(svg, width, height);
  svg.end();
  if (n > 0) {
    if (data.type == "bar") {
      bars(svg, data, width, height, false);
    } else if (data.type == "winloss" || data.type == "win-loss") {
      bars(svg, data, width, height, true);
    } else {
      const std::vector<Point> points = linePoints(data.values, width, height);
      const std::vector<FormattedPoint> texts = formatted(points);
      if (data.type == "area") {
        svg.open(SvgTag::kPath).beginList(SvgAttr::kD);
        for (std::size_t i = 0; i < points.size(); ++i) svg.command(i ? 'L' : 'M', points[i].x, points[i].y);
        svg.command('L', points.back().x, height - 1).command('L', points.front().x, height - 1).closePath();
        svg.endList().color(SvgAttr::kFill, data.color).num(SvgAttr::kFillOpacity, 0.2).close();
        polyline(svg, texts, data.color);
      } else {
        polyline(svg, texts, data.color);
        if (n <= 20) {
          const SvgNumber radius(1.5);
          for (const FormattedPoint& p : texts) {
            svg.open(SvgTag::kCircle).num(SvgAttr::kCx, p.x).num(SvgAttr::kCy, p.y).num(SvgAttr::kR, radius);
            svg.color(SvgAttr::kFill, data.color).close();
          }
        }
      }
    }
  }
  svg.closeTag(SvgTag::kSvg);
  return out;
}

std::string sparklineFormulaText(std::string_view range, std::string_view type, std::string_view color) {
  std::string out = "=SPARKLINE(";
  out.append(range).append(", \"").append(type).append("\", \"").append(color).append("\")");
  return out;
}

std::string sparklinePreview(std::string_view type, std::string_view color, bool showPoints) {
  static constexpr double kSample[] = {5, 8, 12, 7, 15, 10, 18, 14, 20, 16};
  constexpr double kWidth = 120, kHeight = 40, kLo = 5, kSpan = 15;
  std::string out;
  SvgWriter svg(out);
  openSvgDocument(svg, kWidth, kHeight);
  svg.end();
  auto height = [&](double v) { return (v - kLo) / kSpan * kHeight; };
  if (type == "bar") {
    for (std::size_t i = 0; i < std::size(kSample); ++i) {
      const double h = height(kSample[i]);
      svg.open(SvgTag::kRect).num(SvgAttr::kX, static_cast<double>(i) * 12).num(SvgAttr::kY, kHeight - h);
      svg.num(SvgAttr::kWidth, 11).num(SvgAttr::kHeight, h).color(SvgAttr::kFill, color).close();
    }
  } else if (type == "win-loss") {
    for (std::size_t i = 0; i < std::size(kSample); ++i) {
      svg.open(SvgTag::kRect).num(SvgAttr::kX, static_cast<double>(i) * 12).num(SvgAttr::kY, 18);
      svg.num(SvgAttr::kWidth, 11).num(SvgAttr::kHeight, 4);
      svg.color(SvgAttr::kFill, kSample[i] > 10 ? "#10b981" : "#ef4444").close();
    }
  } else {
    auto x = [](std::size_t i) { return static_cast<double>(i) / 9 * kWidth; };
    svg.open(SvgTag::kPolyline).beginList(SvgAttr::kPoints);
    for (std::size_t i = 0; i < std::size(kSample); ++i) svg.point(x(i), kHeight - height(kSample[i]));
    svg.endList().attr(SvgAttr::kFill, "none").color(SvgAttr::kStroke, color).num(SvgAttr::kStrokeWidth, 2);
    svg.close();
    if (showPoints) {
      for (std::size_t i = 0; i < std::size(kSample); ++i) {
        svg.open(SvgTag::kCircle).num(SvgAttr::kCx, x(i)).num(SvgAttr::kCy, kHeight - height(kSample[i]));
        svg.num(SvgAttr::kR, 2).color(SvgAttr::kFill, color).close();
      }
    }
  }
  svg.closeTag(SvgTag::kSvg);
  return out;
}

const std::string* SparklineCache::drawing(uint64_t cellKey, std::string_view value, double width, double height) {
  auto found = entries_.find(cellKey);
  if (found != entries_.end() && found->second.width == width && found->second.height == height &&
      found->second.value == value)
    return found->second.svg ? &*found->second.svg : nullptr;
  if (found == entries_.end() && entries_.size() >= kMaxCachedCells) entries_.clear();
  Entry& entry = entries_[cellKey];
  entry.value.assign(value);
  entry.width = width;
  entry.height = height;
  entry.svg.reset();
  if (value.starts_with(kSparklineMark)) {
    if (std::optional<SparklineData> data = readSparkline(value.substr(kSparklineMark.size())))
      entry.svg = renderSparkline(*data, width, height);
  }
  return entry.svg ? &*entry.svg : nullptr;
}

}  // namespace vg
