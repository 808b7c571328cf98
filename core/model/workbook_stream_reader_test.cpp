#include <gtest/gtest.h>

#include <string>

#include "core/model/workbook_file.h"

namespace vg {
namespace {

std::string cellsObject(int count, int row) {
  std::string out = "{";
  for (int c = 0; c < count; ++c)
    out += (c ? "," : "") +
           ("\"" + std::to_string(row) + "," + std::to_string(c) + "\": {\"v\": " + std::to_string(c) + "}");
  return out + "}";
}

// The reader sizes each cell map from the objects left in the text, so a small sheet before a large one is
// first given room for both; what it keeps must not depend on that.
TEST(WorkbookStreamReader, SheetsOfEverySizeReadAsTheTreeReaderReadsThem) {
  const std::string text = R"({"sheets": [)"
                           R"({"id": "a", "cells": {"0,1": {"v": 1}, "0,0": 2, "0,1": {"v": 3}, "x": {}}},)"
                           R"({"id": "b", "cells": )" +
                           cellsObject(3000, 4) +
                           "},"
                           R"({"id": "c", "cells": )" +
                           cellsObject(5, 1) + R"(, "cells": {"9,9": {"f": "A1"}}}]})";
  auto streamed = parseWorkbook(text);
  auto tree = readWorkbookFile(Json::parse(text));
  ASSERT_TRUE(streamed.contents) << streamed.error;
  ASSERT_TRUE(tree.contents) << tree.error;
  EXPECT_EQ(serializeWorkbook(*streamed.contents), serializeWorkbook(*tree.contents));
  const auto& sheets = streamed.contents->sheets;
  ASSERT_EQ(sheets.size(), 3u);
  EXPECT_EQ(sheets[0].cells.size(), 2u);
  EXPECT_EQ(sheets[0].cells.begin()->key, packKey(0, 1));  // first place, last value
  EXPECT_EQ(sheets[0].cells.begin()->value.value, CellValue(3.0));
  EXPECT_EQ(sheets[1].cells.size(), 3000u);
  EXPECT_EQ(sheets[2].cells.size(), 1u);  // the repeated "cells" member replaces the first
}

}  // namespace
}  // namespace vg
