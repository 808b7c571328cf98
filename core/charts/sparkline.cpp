#include "core/charts/sparkline.h"

#include <algorithm>
#include <cmath>
#include <iterator>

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
  const double barWidth = std::max(1.0, slot - 1);
  const Extent e = extentOf(data.values);
  const double half = (height - 2) / 2;
  for (std::size_t i = 0; i < n; ++i) {
    const double v = data.values[i];
    const double x = 1 + static_cast<double>(i) * slot;
    double y, h;
    std::string_view color = data.color;
    if (winLoss) {
      // Wins fill the upper half, losses the lower half, zeros sit on the middle line.
      h = half;
      y = v > 0 ? 1 : v < 0 ? height / 2 : height / 2 - half / 2;
      color = v > 0 ? "#10b981" : v < 0 ? "#ef4444" : "#9ca3af";
    } else {
      h = (v - e.lo) / e.span * (height - 2);
      y = height - 1 - h;
    }
    svg.open(SvgTag::kRect).num(SvgAttr::kX, x).num(SvgAttr::kY, y).num(SvgAttr::kWidth, barWidth);
    svg.num(SvgAttr::kHeight, h).num(SvgAttr::kRx, 0.5).color(SvgAttr::kFill, color);
    svg.num(SvgAttr::kOpacity, winLoss ? 0.9 : 0.8).close();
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

void polyline(SvgWriter& svg, const std::vector<Point>& points, std::string_view color) {
  svg.open(SvgTag::kPolyline).beginList(SvgAttr::kPoints);
  for (const Point& p : points) svg.point(p.x, p.y);
  svg.endList().attr(SvgAttr::kFill, "none").color(SvgAttr::kStroke, color).num(SvgAttr::kStrokeWidth, 1.2);
  svg.close();
}

}  // namespace

std::optional<SparklineData> readSparkline(std::string_view payload) {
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
  std::string out;
  SvgWriter svg(out);
  openSvgDocument(svg, width, height);
  svg.end();
  const std::size_t n = data.values.size();
  if (n > 0) {
    if (data.type == "bar") {
      bars(svg, data, width, height, false);
    } else if (data.type == "winloss" || data.type == "win-loss") {
      bars(svg, data, width, height, true);
    } else {
      const std::vector<Point> points = linePoints(data.values, width, height);
      if (data.type == "area") {
        svg.open(SvgTag::kPath).beginList(SvgAttr::kD);
        for (std::size_t i = 0; i < points.size(); ++i) svg.command(i ? 'L' : 'M', points[i].x, points[i].y);
        svg.command('L', points.back().x, height - 1).command('L', points.front().x, height - 1).closePath();
        svg.endList().color(SvgAttr::kFill, data.color).num(SvgAttr::kFillOpacity, 0.2).close();
        polyline(svg, points, data.color);
      } else {
        polyline(svg, points, data.color);
        if (n <= 20) {
          for (const Point& p : points) {
            svg.open(SvgTag::kCircle).num(SvgAttr::kCx, p.x).num(SvgAttr::kCy, p.y).num(SvgAttr::kR, 1.5);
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
