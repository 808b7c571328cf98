// In-cell charts. A cell whose value is a text starting with kSparklineMark carries the JSON of a
// SparklineData after the mark (what the SPARKLINE function writes); the grid draws it in place of the
// text with renderSparkline. The payload is any text a user or a file can put in a cell, so it is read
// bounded: more than kMaxSparklineValues values, or anything not of the expected shape, draws nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vg {

inline constexpr std::string_view kSparklineMark = "__SPARK__";
inline constexpr std::size_t kMaxSparklineValues = 100'000;
inline constexpr std::string_view kDefaultSparklineColor = "#16a06d";

struct SparklineData {
  std::vector<double> values;
  std::string type;   // "bar", "winloss"/"win-loss", "area"; anything else draws a line
  std::string color;  // drawable; an undrawable one reads as kDefaultSparklineColor
};

// The data of the text after the mark: none when it is not a JSON object whose `values` is a list of at
// most kMaxSparklineValues entries. Entries that are not finite numbers read as 0; a `type` or `color`
// that is not a text reads as "line" or the default colour.
std::optional<SparklineData> readSparkline(std::string_view payload);

// The drawing as an SVG document of width x height px with a 1 px margin inside; no values draw an empty
// document, a box under 3 px in either direction gives "". Lines of more values than twice the width keep,
// per pixel column, its first, lowest, highest and last point (the same pixels, a bounded text).
std::string renderSparkline(const SparklineData& data, double width, double height);

// What the Sparkline Generator writes: =SPARKLINE(range, "type", "color") with the range exactly as typed.
std::string sparklineFormulaText(std::string_view range, std::string_view type, std::string_view color);

// The generator's 120 x 40 px preview of the fixed sample 5, 8, 12, 7, 15, 10, 18, 14, 20, 16: a line
// ("line", dots with `showPoints`), bars ("bar") or win/loss bars ("win-loss", above 10 green).
std::string sparklinePreview(std::string_view type, std::string_view color, bool showPoints);

// The drawings of the cells of one sheet, kept per cell by value text and box size, so painting a window
// again costs a lookup. Core thread only.
class SparklineCache {
 public:
  // The drawing of a cell's value text (with the mark) in a width x height box; none when the payload is
  // unreadable.
  const std::string* drawing(uint64_t cellKey, std::string_view value, double width, double height);
  void clear() { entries_.clear(); }

 private:
  struct Entry {
    std::string value;
    double width = 0;
    double height = 0;
    std::optional<std::string> svg;
  };
  std::unordered_map<uint64_t, Entry> entries_;
};

}  // namespace vg
