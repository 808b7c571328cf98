#include "core/model/layout_offsets.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace vg {
namespace {

// One direction of the grid: sizes that differ from the default, and the hidden indexes (rows only).
template <class Info>
struct Axis {
  const std::map<int32_t, Info>& sizes;
  const std::set<int32_t>* hidden;
  double defaultSize;

  double sizeOf(const Info& info) const {
    if constexpr (std::is_same_v<Info, RowInfo>) {
      return info.height;
    } else {
      return info.width;
    }
  }
  double size(int64_t i) const {
    if (i < INT32_MIN || i > INT32_MAX) return defaultSize;
    auto it = sizes.find(static_cast<int32_t>(i));
    return it == sizes.end() ? defaultSize : sizeOf(it->second);
  }
  bool isHidden(int64_t i) const {
    return hidden && i >= INT32_MIN && i <= INT32_MAX && hidden->contains(static_cast<int32_t>(i));
  }
};

// Adds `count` default sizes to `sum` with the same result as adding them one at a time: exact in one
// step while the sum is a whole number (the usual case), one by one otherwise as long as that stays cheap.
double addRun(double sum, double size, int64_t count) {
  constexpr int64_t kStepwiseLimit = 1'000'000;
  bool whole = std::floor(sum) == sum && std::floor(size) == size && std::fabs(sum) < 9e15;
  if (whole || count > kStepwiseLimit) return sum + size * static_cast<double>(count);
  for (int64_t i = 0; i < count; ++i) sum += size;
  return sum;
}

// Walks indexes from..to-1 in runs: between two indexes with their own size or a hidden mark, every
// index has the default size, so a run costs one step however long it is.
template <class Info, class Visit>
void walkRuns(const Axis<Info>& axis, int64_t from, int64_t to, Visit&& visit) {
  auto sizeIt = axis.sizes.lower_bound(static_cast<int32_t>(std::clamp<int64_t>(from, INT32_MIN, INT32_MAX)));
  std::set<int32_t>::const_iterator hidIt, hidEnd;
  if (axis.hidden) {
    hidIt = axis.hidden->lower_bound(static_cast<int32_t>(std::clamp<int64_t>(from, INT32_MIN, INT32_MAX)));
    hidEnd = axis.hidden->end();
  }
  int64_t i = from;
  while (i < to) {
    int64_t next = to;
    while (sizeIt != axis.sizes.end() && sizeIt->first < i) ++sizeIt;
    if (sizeIt != axis.sizes.end()) next = std::min<int64_t>(next, sizeIt->first);
    if (axis.hidden) {
      while (hidIt != hidEnd && *hidIt < i) ++hidIt;
      if (hidIt != hidEnd) next = std::min<int64_t>(next, *hidIt);
    }
    if (next > i) {
      // Visit returns false to stop the walk.
      if (!visit(i, next - i, axis.defaultSize, false)) return;
      i = next;
      continue;
    }
    bool hidden = axis.hidden && hidIt != hidEnd && *hidIt == i;
    double size =
        (sizeIt != axis.sizes.end() && sizeIt->first == i) ? axis.sizeOf(sizeIt->second) : axis.defaultSize;
    if (!visit(i, 1, size, hidden)) return;
    ++i;
  }
}

template <class Info>
void fillSums(const Axis<Info>& axis, std::vector<double>& sums, int32_t count) {
  sums.assign(static_cast<std::size_t>(count) + 1, 0.0);
  double sum = 0;
  for (int32_t i = 0; i < count; ++i) {
    sums[i] = sum;
    if (!axis.isHidden(i)) sum += axis.size(i);
  }
  sums[count] = sum;
}

template <class Info>
double offsetOf(const Axis<Info>& axis, const std::vector<double>& sums, int32_t tableSize, int64_t index) {
  if (index <= 0) return 0;
  if (index <= tableSize) return sums[static_cast<std::size_t>(index)];
  double sum = sums[static_cast<std::size_t>(tableSize)];
  walkRuns(axis, tableSize, index, [&](int64_t, int64_t count, double size, bool hidden) {
    if (!hidden) sum = addRun(sum, size, count);
    return true;
  });
  return sum;
}

template <class Info>
int32_t indexAt(const Axis<Info>& axis, const std::vector<double>& sums, int32_t tableSize, double y,
                int32_t limit) {
  int32_t t = std::min(limit, tableSize);
  int32_t answer = 0;
  if (t >= 0) {
    // Largest index in 0..t whose running sum is at most y.
    int32_t lo = 0, hi = t, found = -1;
    while (lo <= hi) {
      int32_t mid = lo + (hi - lo) / 2;
      if (sums[static_cast<std::size_t>(mid)] <= y) {
        found = mid;
        lo = mid + 1;
      } else {
        hi = mid - 1;
      }
    }
    answer = found < 0 ? 0 : found;
  }
  if (answer >= tableSize && limit > tableSize) {
    double sum = sums[static_cast<std::size_t>(tableSize)];
    std::optional<int64_t> hit;
    walkRuns(axis, tableSize, limit, [&](int64_t first, int64_t count, double size, bool hidden) {
      if (hidden) return true;
      if (count == 1) {
        sum += size;
        if (sum > y) hit = first;
        return !hit;
      }
      double end = addRun(sum, size, count);
      if (!(end > y)) {
        sum = end;
        return true;
      }
      // The first index of the run after which the running sum passes y.
      int64_t j = size > 0 ? static_cast<int64_t>(std::floor((y - sum) / size)) : 0;
      j = std::clamp<int64_t>(j, 0, count - 1);
      while (j > 0 && addRun(sum, size, j) > y) --j;
      while (j < count - 1 && !(addRun(sum, size, j + 1) > y)) ++j;
      hit = first + j;
      return false;
    });
    if (hit) answer = static_cast<int32_t>(*hit);
  }
  while (answer < limit && axis.isHidden(answer)) ++answer;
  return answer;
}

Axis<RowInfo> rowAxis(const Sheet& sheet) {
  return {sheet.rows, sheet.hiddenRows ? &*sheet.hiddenRows : nullptr, defaultRowHeight};
}

Axis<ColumnInfo> columnAxis(const Sheet& sheet) { return {sheet.columns, nullptr, defaultColumnWidth}; }

template <class Info>
int32_t countVisible(const Axis<Info>& axis, int32_t first, double extent, int32_t limit) {
  // Same as adding sizes one by one while the sum is below the extent, but a run of default sizes is
  // taken in one step, so a huge extent or limit costs no more than the explicit sizes and hidden rows.
  double sum = 0;
  int64_t count = 0;
  walkRuns(axis, first, limit, [&](int64_t, int64_t n, double size, bool hidden) {
    if (!(sum < extent)) return false;
    if (hidden) return true;
    if (n == 1) {
      sum += size;
      ++count;
      return true;
    }
    int64_t take = n;
    if (size > 0) {
      double need = std::ceil((extent - sum) / size);
      if (need < static_cast<double>(n)) take = std::max<int64_t>(1, static_cast<int64_t>(need));
      while (take > 1 && !(addRun(sum, size, take - 1) < extent)) --take;
      while (take < n && addRun(sum, size, take) < extent) ++take;
    }
    sum = addRun(sum, size, take);
    count += take;
    return take == n;
  });
  return static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX - 5));
}

}  // namespace

double getColumnWidth(const Sheet& sheet, int64_t col) { return columnAxis(sheet).size(col); }

double getRowHeight(const Sheet& sheet, int64_t row) { return rowAxis(sheet).size(row); }

void LayoutCache::bumpLayoutVersion(const std::string& sheetId, LayoutKind kind) {
  if (kind != LayoutKind::Columns) ++rowsVersion_[sheetId];
  if (kind != LayoutKind::Rows) ++colsVersion_[sheetId];
}

void LayoutCache::clearLayoutCache() {
  tables_.clear();
  rowsVersion_.clear();
  colsVersion_.clear();
}

const LayoutOffsets& LayoutCache::getLayoutOffsets(const Sheet& sheet) {
  auto version = [](const std::unordered_map<std::string, int64_t>& m, const std::string& id) {
    auto it = m.find(id);
    return it == m.end() ? int64_t{0} : it->second;
  };
  int64_t rowsVersion = version(rowsVersion_, sheet.id);
  int64_t colsVersion = version(colsVersion_, sheet.id);
  std::size_t hiddenSize = sheet.hiddenRows ? sheet.hiddenRows->size() : 0;
  auto& slot = tables_[sheet.id];
  if (slot && slot->rowsVersion == rowsVersion && slot->colsVersion == colsVersion &&
      slot->hiddenRowsSize == hiddenSize)
    return *slot;
  if (!slot) slot = std::make_unique<LayoutOffsets>();
  fillSums(rowAxis(sheet), slot->rowSums, kLayoutRowCount);
  fillSums(columnAxis(sheet), slot->colSums, kLayoutColumnCount);
  slot->rowsVersion = rowsVersion;
  slot->colsVersion = colsVersion;
  slot->hiddenRowsSize = hiddenSize;
  return *slot;
}

double LayoutCache::rowTop(const Sheet& sheet, int64_t row) {
  return offsetOf(rowAxis(sheet), getLayoutOffsets(sheet).rowSums, kLayoutRowCount, row);
}

double LayoutCache::columnLeft(const Sheet& sheet, int64_t col) {
  return offsetOf(columnAxis(sheet), getLayoutOffsets(sheet).colSums, kLayoutColumnCount, col);
}

int32_t LayoutCache::rowAtOffset(const Sheet& sheet, double y, int32_t limit) {
  return indexAt(rowAxis(sheet), getLayoutOffsets(sheet).rowSums, kLayoutRowCount, y, limit);
}

int32_t LayoutCache::columnAtOffset(const Sheet& sheet, double x, int32_t limit) {
  return indexAt(columnAxis(sheet), getLayoutOffsets(sheet).colSums, kLayoutColumnCount, x, limit);
}

int32_t LayoutCache::visibleRowCount(const Sheet& sheet, int32_t firstRow, double height, int32_t limit) {
  return countVisible(rowAxis(sheet), firstRow, height, limit) + 5;
}

int32_t LayoutCache::visibleColumnCount(const Sheet& sheet, int32_t firstCol, double width, int32_t limit) {
  return countVisible(columnAxis(sheet), firstCol, width, limit) + 3;
}

}  // namespace vg
