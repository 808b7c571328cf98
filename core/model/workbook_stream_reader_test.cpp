#include <gtest/gtest.h>

#include <string>

#include "core/model/workbook_file.h"
#include "core/model/workbook_file_pieces.h"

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

// The text handed over in pieces reads exactly as the whole text, whatever the pieces cut: a number, a
// key, an escape, a multi-byte character. The texts the streaming pass leaves to the tree reader give
// the same answers too.
TEST(WorkbookStreamReader, TextInPiecesReadsAsTheWholeText) {
  const std::string cells = R"({"0,0": {"v": 123456.75, "s": 0}, "0,1": {"v": "é€😀 \"q\" \u00e9\ud83d\ude00"},)"
                            R"( "1,0": {"f": "SUM(A1:B9)*2"}, "1,1": {"v": true, "c": "note"}, "x,y": {"v": -0},)"
                            R"( "2,2": {"v": 18446744073709551616}, "2,3": {"v": 1e-400}, "3,3": {"v": null}})";
  const std::string good = R"({"version": 1, "styles": [{"bold": true}], "sheets": [{"id": "s1", "name": "A", "cells": )" +
                           cells + R"(, "charts": {}}, {"id": "s2", "name": "B", "cells": )" + cellsObject(200, 7) +
                           R"(}], "activeSheetIndex": 1})";
  const std::string texts[] = {
      good,
      "\xEF\xBB\xBF" + good,                                 // byte order mark: JSON.parse refuses it
      R"({"sheets": [{"id": "a", "cells": {"0,0": {"v": "a)" + std::string(1, '\0') + R"("}}}]})",  // NUL
      R"({"sheets": [{"id": "a", "cells": {"0,0": {"v": 1e400}}}]})",  // Infinity: only the tree reader
      R"({"sheets": [{"id": "a", "cells": {"0,0": {"v": "\ud800"}}}]})",  // a lone surrogate
      R"({"sheets": [{"id": "a", "cells": {"0,0": {"v": 1}}}, ]})",     // syntax error
      R"({"version": 7, "sheets": []})",
      R"({"sheets": null})",
  };
  for (const std::string& text : texts) {
    const WorkbookParseResult whole = parseWorkbook(std::string_view(text));
    for (std::size_t pieceSize : {std::size_t{1}, std::size_t{3}, std::size_t{7}, std::size_t{1} << 20}) {
      StringTextPieces pieces(text, pieceSize);
      const WorkbookParseResult read = parseWorkbook(pieces);
      ASSERT_EQ(read.contents.has_value(), whole.contents.has_value()) << text << " in pieces of " << pieceSize;
      EXPECT_EQ(read.error, whole.error) << text;
      if (read.contents) {
        EXPECT_EQ(serializeWorkbook(*read.contents), serializeWorkbook(*whole.contents)) << text;
        EXPECT_EQ(read.contents->sheets[0].cells.size(), whole.contents->sheets[0].cells.size());
      }
    }
  }
}

// A source that fails part-way (a read error, text that is not UTF-8) answers its failure, even when what
// came before it is a whole workbook.
TEST(WorkbookStreamReader, ASourceFailureIsTheAnswer) {
  class Failing final : public TextPieces {
   public:
    Failing(std::string text, std::size_t failAfter) : text_(std::move(text)), failAfter_(failAfter) {}
    bool next(std::string& out) override {
      if (given_ == failAfter_) {
        failed_ = true;
        return false;
      }
      if (given_ >= text_.size()) return false;
      out += text_[given_++];
      return true;
    }
    void restart() override {
      given_ = 0;
      failed_ = false;
    }
    std::string failure() const override { return failed_ ? "stream did not contain valid UTF-8" : ""; }

   private:
    std::string text_;
    std::size_t failAfter_;
    std::size_t given_ = 0;
    bool failed_ = false;
  };
  const std::string text = R"({"sheets": [{"id": "a", "cells": {"0,0": {"v": 1}}}]}  )";
  for (std::size_t at : {std::size_t{0}, std::size_t{20}, text.size() - 1}) {
    Failing pieces(text, at);
    const WorkbookParseResult read = parseWorkbook(pieces);
    EXPECT_FALSE(read.contents) << at;
    EXPECT_EQ(read.error, "stream did not contain valid UTF-8") << at;
  }
}

}  // namespace
}  // namespace vg
