// The charts floating over the active sheet, as the page's chart layer draws them. `drawings` answers one
// entry per chart of the active sheet, in the order of the sheet's chart map:
//   {id, title ("Chart" when empty), x, y, width, drawWidth, drawHeight, legendPosition,
//    legend: [{name, color}] (empty when no legend is shown), options, svg, version}
// where options are the record's display options as the options panel shows them (defaults filled in).
// The drawing area is as high as the chart's size and as wide, or 120 px narrower beside a left or right
// legend. Each chart's drawing is kept with what it was made from (the record, a hash of the data read
// from the cells, the size): it is made again only when one of them changed, and then its version moves.
// So an edit outside every chart's ranges draws nothing anew, and the page replaces only frames whose
// version moved. Core thread only, like the store.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/charts/chart.h"
#include "core/charts/chart_drawing.h"
#include "core/store/workbook_store.h"

namespace vg {

// The width of the legend column beside a left or right legend.
inline constexpr double kSideLegendWidth = 120;
// The axis label size of drawings and of the options panel when the record sets none.
inline constexpr double kDefaultAxisLabelSize = 9;

class ChartLayer {
 public:
  // The active sheet's drawings. With `onlyMoved`, an entry whose version is the one the last call
  // answered leaves out its svg (the page still holds it).
  Json drawings(const WorkbookState& state, bool onlyMoved = false);

  // How many drawings have been made since the layer was created (for tests and measurements).
  uint64_t drawnCount() const { return drawn_; }

 private:
  struct Entry {
    Json record;
    uint64_t dataHash = 0;
    double drawWidth = 0;
    double drawHeight = 0;
    Json legend;
    std::string svg;
    uint64_t version = 0;
  };
  std::string sheetId_;
  std::unordered_map<std::string, Entry> entries_;
  std::unordered_map<std::string, uint64_t> answered_;
  ChartIndexCache indexes_;
  uint64_t nextVersion_ = 1;
  uint64_t drawn_ = 0;
};

}  // namespace vg
