// Item labels per date grouping in several time zones, and the order of label tuples.
#include "core/analysis/pivot_labels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/support/local_time.h"
#include "core/support/zone_test_support.h"

namespace vg {
namespace {

struct LabelCase {
  CellValue value;
  DateGrouping grouping;
  const char* label;
};

// Expected texts checked in Node: new Date(Date.UTC(1899, 11, 30) + serial * 864e5).toISOString() for the
// serials; String(x) for the plain numbers.
TEST(PivotGroupLabel, SameInEveryZone) {
  const double serial = 45488;  // 2024-07-15, a Monday
  const LabelCase cases[] = {
      {CellValue(), DateGrouping::kNone, "(blank)"},
      {CellValue(), DateGrouping::kMonth, "(blank)"},
      {CellValue(1.5), DateGrouping::kNone, "1.5"},
      {CellValue(1e21), DateGrouping::kNone, "1e+21"},
      {CellValue("East"), DateGrouping::kNone, "East"},
      {CellValue(true), DateGrouping::kNone, "1"},
      {CellValue(serial), DateGrouping::kYear, "2024"},
      {CellValue(serial), DateGrouping::kQuarter, "Q3 2024"},
      {CellValue(serial), DateGrouping::kMonth, "2024-07"},
      {CellValue(serial), DateGrouping::kWeek, "2024-W29"},
      {CellValue(serial), DateGrouping::kDay, "2024-07-15"},
      {CellValue(serial + 0.75), DateGrouping::kDay, "2024-07-15"},  // a serial's time of day keeps its day
      // 1 January 2023 is a Sunday: the Saturday after it closes week 1, at any time of day.
      {CellValue(44933.0), DateGrouping::kWeek, "2023-W01"},
      {CellValue(44933.75), DateGrouping::kWeek, "2023-W01"},
      {CellValue(44934.0), DateGrouping::kWeek, "2023-W02"},
      {CellValue(45657.0), DateGrouping::kWeek, "2024-W53"},  // 31 December 2024
      {CellValue(45292.0), DateGrouping::kQuarter, "Q1 2024"},
      {CellValue("2024-07-15"), DateGrouping::kDay, "2024-07-15"},  // an ISO date names a UTC day
      {CellValue("7/15/2024"), DateGrouping::kMonth, "2024-07"},
      {CellValue("Jan 3 2025"), DateGrouping::kWeek, "2025-W01"},
      {CellValue("not a date"), DateGrouping::kMonth, "not a date"},
      {CellValue(""), DateGrouping::kYear, ""},
      // Too large for a date even as a timestamp: the plain text under every grouping.
      {CellValue(1e20), DateGrouping::kYear, "100000000000000000000"},
      {CellValue(-1e20), DateGrouping::kDay, "-100000000000000000000"},
  };
  for (const char* zone : kTestZones) {
    ZoneScope scope(zone);
    for (const LabelCase& c : cases) {
      EXPECT_EQ(pivotGroupLabel(c.value, c.grouping), c.label) << zone << " " << c.label;
    }
  }
}

// Timestamps in milliseconds are read in the local calendar: local midnight of a day labels that day
// wherever the workbook is opened.
TEST(PivotGroupLabel, TimestampsReadInTheLocalCalendar) {
  for (const char* zone : kTestZones) {
    ZoneScope scope(zone);
    const double newYear = localtime::fromLocal(2024, 0, 1);
    const double lateJune = localtime::fromLocal(2024, 5, 30, 23, 30);
    EXPECT_EQ(pivotGroupLabel(CellValue(newYear), DateGrouping::kDay), "2024-01-01") << zone;
    EXPECT_EQ(pivotGroupLabel(CellValue(newYear), DateGrouping::kWeek), "2024-W01") << zone;
    EXPECT_EQ(pivotGroupLabel(CellValue(lateJune), DateGrouping::kQuarter), "Q2 2024") << zone;
    EXPECT_EQ(pivotGroupLabel(CellValue(lateJune), DateGrouping::kMonth), "2024-06") << zone;
  }
}

// Expected values from Node: Math.round(x * 1e6) / 1e6.
TEST(RoundPivotValue, SixDecimalsHalvesUp) {
  const struct {
    double x, expected;
  } cases[] = {
      {1.0000004, 1.0},
      {1.0000005, 1.000001},
      {-0.0000025, -0.000002},  // halves go toward +infinity
      {0.0000025, 0.000003},
      {2.5e-7, 0.0},
      {1e15 + 0.5, 1e15 + 0.5},  // left alone
      {1e300, 1e300},            // no overflow to Infinity
  };
  for (const auto& c : cases) EXPECT_EQ(roundPivotValue(c.x), c.expected) << c.x;
  EXPECT_TRUE(std::isinf(roundPivotValue(std::numeric_limits<double>::infinity())));
  EXPECT_TRUE(std::isnan(roundPivotValue(std::nan(""))));
}

int order(const char* a, const char* b, DateGrouping grouping = DateGrouping::kNone) {
  return comparePivotLabels(pivotLabelKey(a, grouping), pivotLabelKey(b, grouping));
}

TEST(PivotLabelOrder, ByDateThenLeadingNumberThenCollation) {
  const struct {
    const char *a, *b;
    DateGrouping grouping;
    int expected;
  } cases[] = {
      {"9", "10", DateGrouping::kNone, -1},
      {"12 kg", "12 lb", DateGrouping::kNone, 0},  // the leading numbers decide, and they are equal
      {"-3", "2 apples", DateGrouping::kNone, -1},
      {"1e3", "999", DateGrouping::kNone, 1},
      {"Infinity", "5", DateGrouping::kNone, 1},
      {"-Infinity", "Infinity", DateGrouping::kNone, -1},
      {"Infinity", "Infinity kg", DateGrouping::kNone, 0},  // their difference is no number
      {"a2", "a10", DateGrouping::kNone, -1},               // digit runs by value
      {"apple", "Apple", DateGrouping::kNone, 0},           // case ignored
      {"éclair", "eclair", DateGrouping::kNone, 0},          // accents ignored
      {"(blank)", "East", DateGrouping::kNone, -1},
      {"East", "west", DateGrouping::kNone, -1},
      {"2024-11", "2024-02", DateGrouping::kNone, 0},  // without grouping, month texts are numbers 2024
      {"2024-11", "2024-02", DateGrouping::kMonth, 1},
      {"2023-12", "2024-01", DateGrouping::kMonth, -1},
      {"2024-W10", "2024-W09", DateGrouping::kWeek, 1},
      {"2024-01-31", "2024-02-01", DateGrouping::kDay, -1},
      {"Q1 2025", "Q2 2024", DateGrouping::kQuarter, 1},  // year first, then quarter
      {"Q4 2024", "Q1 2025", DateGrouping::kQuarter, -1},
      {"(blank)", "2024-01", DateGrouping::kMonth, -1},
      {"2024", "2023", DateGrouping::kYear, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(order(c.a, c.b, c.grouping), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(order(c.b, c.a, c.grouping), -c.expected) << c.b << " vs " << c.a;
  }
}

TEST(PivotLabelOrder, FirstDifferingPositionIsFinal) {
  const std::vector<std::vector<PivotLabelKey>> keys = {
      {pivotLabelKey("12 kg", DateGrouping::kNone), pivotLabelKey("12 lb", DateGrouping::kNone),
       pivotLabelKey("7", DateGrouping::kNone)},
      {pivotLabelKey("A", DateGrouping::kNone), pivotLabelKey("B", DateGrouping::kNone)},
  };
  const uint32_t kgB[] = {0, 1}, lbA[] = {1, 0}, sevenA[] = {2, 0}, kgA[] = {0, 0};
  // Equal at the first differing position: 0, although the second labels differ.
  EXPECT_EQ(comparePivotTuples(kgB, lbA, keys, {false, false}), 0);
  EXPECT_LT(comparePivotTuples(sevenA, kgB, keys, {false, false}), 0);
  EXPECT_GT(comparePivotTuples(sevenA, kgB, keys, {true, false}), 0);  // descending reverses
  // The same first label: the second position decides, with its own direction.
  EXPECT_LT(comparePivotTuples(kgA, kgB, keys, {true, false}), 0);
  EXPECT_GT(comparePivotTuples(kgA, kgB, keys, {false, true}), 0);
}

}  // namespace
}  // namespace vg
