#include "core/model/workbook_stream_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "core/model/addressing.h"
#include "core/model/json_events.h"

namespace vg::detail {
namespace {

// JSON values outside the cell objects; a file needs only a few per sheet and per record.
constexpr std::size_t kMaxTreeValues = 20'000'000;
// Objects this large get a hash index of their member names.
constexpr std::size_t kIndexedObjectSize = 16;

using Members = std::vector<std::pair<const std::string, Json>>;

Members& membersOf(Json& object) { return static_cast<Members&>(object.get_ref<Json::object_t&>()); }

// The members of one cell entry as they are read.
struct RawCell {
  enum class Style { Absent, Index, NamesNothing };
  CellValue value;
  std::optional<std::string> formula, comment, hyperlink, imageUrl;
  Style style = Style::Absent;
  int32_t styleIndex = 0;
  bool unlocked = false;

  void reset() { *this = RawCell(); }

  Cell build() {
    Cell cell(std::move(value));
    if (formula && !formula->empty()) cell.setFormula(std::move(formula));
    if (style == Style::Index) cell.setStyleIndex(styleIndex);
    if (style == Style::NamesNothing) cell.setStyleIndex(kStyleIndexNamesNothing);
    if (comment) cell.setComment(std::move(comment));
    if (hyperlink) cell.setHyperlink(std::move(hyperlink));
    if (imageUrl) cell.setImageUrl(std::move(imageUrl));
    if (unlocked) cell.setLocked(false);
    return cell;
  }
};

class Builder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  // `braces`: how many "{" the text holds, an upper bound on the cell entries still to come.
  Builder(StreamedWorkbook& out, int maxDepth, std::size_t maxSheets, std::size_t maxCells,
          std::size_t braces, const CellWindow* window)
      : out_(out), maxDepth_(maxDepth), maxSheets_(maxSheets), maxCells_(maxCells), braces_(braces),
        window_(window) {}

  bool null() { return scalar(Json(nullptr)); }
  bool boolean(bool v) { return scalar(Json(v)); }
  bool number_integer(number_integer_t v) {
    if (cellNumber(static_cast<double>(v))) return true;
    return scalar(Json(v));
  }
  bool number_unsigned(number_unsigned_t v) {
    if (cellNumber(static_cast<double>(v))) return true;
    return scalar(Json(v));
  }
  bool number_float(number_float_t v, const string_t&) {
    if (cellNumber(v)) return true;
    return scalar(Json(v));
  }
  bool string(string_t& v) {
    if (cellText(v)) return true;
    return scalar(Json(std::move(v)));
  }
  bool binary(binary_t&) { return syntaxError(); }

  bool key(string_t& name) {
    Frame& f = stack_.back();
    if (f.kind == Kind::CellEntry) {
      member_ = memberOf(name);
    } else if (f.kind != Kind::Skip) {
      f.key = std::move(name);
    }
    return true;
  }

  bool start_object(std::size_t) { return open(true); }
  bool start_array(std::size_t) { return open(false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return syntaxError();
  }

  Json takeRoot() { return std::move(root_); }

 private:
  enum class Kind { Object, Array, Root, Sheets, SheetEntry, Cells, CellEntry, Skip };
  enum class Member { Value, Formula, Style, Comment, Hyperlink, Image, Locked, Other };

  struct Frame {
    explicit Frame(Kind k, Json* t = nullptr, std::string name = {}, std::size_t sheetIndex = 0)
        : kind(k), target(t), key(std::move(name)), sheet(sheetIndex) {}
    Kind kind;
    Json* target = nullptr;
    std::string key;
    std::unique_ptr<std::unordered_map<std::string, std::size_t>> index;
    std::size_t sheet = 0;
  };

  static Member memberOf(const std::string& name) {
    if (name == "v") return Member::Value;
    if (name == "f") return Member::Formula;
    if (name == "s") return Member::Style;
    if (name == "c") return Member::Comment;
    if (name == "h") return Member::Hyperlink;
    if (name == "img") return Member::Image;
    if (name == "l") return Member::Locked;
    return Member::Other;
  }

  bool syntaxError() {
    out_.status = StreamedWorkbook::Status::SyntaxError;
    return false;
  }

  bool limit(std::string message) {
    out_.status = StreamedWorkbook::Status::LimitExceeded;
    out_.limitError = std::move(message);
    return false;
  }

  bool countTreeValue() {
    if (++treeValues_ > kMaxTreeValues) return limit("Workbook file is too large to open");
    return true;
  }

  // Stores a member of a tree object: a repeated name replaces the earlier value in its place.
  Json& putMember(Frame& f, Json value) {
    Members& members = membersOf(*f.target);
    if (f.index) {
      auto [it, added] = f.index->try_emplace(f.key, members.size());
      if (!added) {
        members[it->second].second = std::move(value);
        return members[it->second].second;
      }
    } else {
      for (auto& m : members) {
        if (m.first == f.key) {
          m.second = std::move(value);
          return m.second;
        }
      }
    }
    members.emplace_back(f.key, std::move(value));
    if (!f.index && members.size() >= kIndexedObjectSize) {
      f.index = std::make_unique<std::unordered_map<std::string, std::size_t>>();
      for (std::size_t i = 0; i < members.size(); ++i) f.index->emplace(members[i].first, i);
    }
    return members.back().second;
  }

  void eraseMember(Frame& f, const std::string& name) {
    if (f.target->erase(name) > 0) f.index.reset();
    if (!f.index && membersOf(*f.target).size() >= kIndexedObjectSize) {
      Members& members = membersOf(*f.target);
      f.index = std::make_unique<std::unordered_map<std::string, std::size_t>>();
      for (std::size_t i = 0; i < members.size(); ++i) f.index->emplace(members[i].first, i);
    }
  }

  // Puts a tree value where the current frame expects its next value.
  Json* place(Json value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Frame& f = stack_.back();
    if (f.kind == Kind::Array || f.kind == Kind::Sheets) {
      f.target->push_back(std::move(value));
      return &f.target->back();
    }
    return &putMember(f, std::move(value));
  }

  StreamedCells& cellsOf(std::size_t sheet) { return out_.sheetCells[sheet]; }

  // The value of a cell entry's "v" (the common case), without a JSON value in between.
  bool cellNumber(double v) {
    if (stack_.empty() || stack_.back().kind != Kind::CellEntry || member_ != Member::Value) return false;
    raw_.value = CellValue(v);
    return true;
  }

  // The text of a cell entry's "f" or "v", copied out of the reader's buffer without a JSON value in
  // between (the buffer keeps its room for the next text).
  bool cellText(const std::string& v) {
    if (stack_.empty() || stack_.back().kind != Kind::CellEntry) return false;
    switch (member_) {
      case Member::Formula:
        raw_.formula.emplace(v);
        return true;
      case Member::Value:
        raw_.value = CellValue(v);
        return true;
      default:
        return false;
    }
  }

  bool storeCell(std::size_t sheet, const std::string& key, Cell cell) {
    StreamedCells& target = cellsOf(sheet);
    if (window_) {
      const auto at = parseCellKey(key);
      if (!at || at->row < window_->row0 || at->row > window_->row1 || at->col < window_->col0 ||
          at->col > window_->col1) {
        return true;
      }
    }
    if (auto packed = parsePackedKey(key)) {
      // Indexed when the object closes; a repeated key then keeps its first place and takes the last
      // value, as in an object read by JSON.parse.
      target.cells.appendUnindexed(*packed, std::move(cell));
      ++out_.cellCount;
    } else {
      auto& index = strayIndex_[sheet];
      auto [it, added] = index.try_emplace(key, target.strays.size());
      if (added) {
        ++out_.cellCount;
        target.strays.emplace_back(key, std::move(cell));
      } else {
        target.strays[it->second].second = std::move(cell);
      }
    }
    if (out_.cellCount > maxCells_) {
      return limit("Workbook file has too many cells (limit " + std::to_string(maxCells_) + ")");
    }
    return true;
  }

  void resetCells(std::size_t sheet, bool present) {
    StreamedCells& c = cellsOf(sheet);
    out_.cellCount -= c.cells.size() + c.strays.size();
    c = StreamedCells();
    c.present = present;
    strayIndex_.erase(sheet);
  }

  void resetSheets() {
    out_.sheetCells.clear();
    strayIndex_.clear();
    out_.cellCount = 0;
  }

  void assignMember(Json&& v) {
    // A repeated member replaces the earlier one, whatever the types.
    switch (member_) {
      case Member::Value:
        if (v.is_number()) {
          raw_.value = CellValue(v.get<double>());
        } else if (v.is_string()) {
          raw_.value = CellValue(std::move(v.get_ref<std::string&>()));
        } else if (v.is_boolean()) {
          raw_.value = CellValue(v.get<bool>());
        } else {
          raw_.value = CellValue();
        }
        break;
      case Member::Formula:
        raw_.formula =
            v.is_string() ? std::optional<std::string>(std::move(v.get_ref<std::string&>())) : std::nullopt;
        break;
      case Member::Style: {
        raw_.style = RawCell::Style::NamesNothing;
        if (v.is_number()) {
          double d = v.get<double>();
          if (std::isfinite(d) && std::trunc(d) == d && d >= 0 && d < kStyleIndexNamesNothing) {
            raw_.style = RawCell::Style::Index;
            raw_.styleIndex = static_cast<int32_t>(d);
          }
        }
        break;
      }
      case Member::Comment:
        raw_.comment =
            v.is_string() ? std::optional<std::string>(std::move(v.get_ref<std::string&>())) : std::nullopt;
        break;
      case Member::Hyperlink:
        raw_.hyperlink =
            v.is_string() ? std::optional<std::string>(std::move(v.get_ref<std::string&>())) : std::nullopt;
        break;
      case Member::Image:
        raw_.imageUrl =
            v.is_string() ? std::optional<std::string>(std::move(v.get_ref<std::string&>())) : std::nullopt;
        break;
      case Member::Locked:
        raw_.unlocked = v.is_boolean() && !v.get<bool>();
        break;
      case Member::Other:
        break;
    }
  }

  bool scalar(Json v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return true;
    }
    Frame& f = stack_.back();
    switch (f.kind) {
      case Kind::Skip:
        return true;
      case Kind::CellEntry:
        assignMember(std::move(v));
        return true;
      case Kind::Cells:
        // A cell entry that is not an object is an empty record.
        return storeCell(f.sheet, f.key, Cell());
      case Kind::Sheets:
        if (f.target->size() >= maxSheets_) return tooManySheets();
        out_.sheetCells.emplace_back();
        break;
      case Kind::Root:
        if (f.key == "sheets") resetSheets();
        break;
      case Kind::SheetEntry:
        if (f.key == "cells") resetCells(f.sheet, false);
        break;
      default:
        break;
    }
    if (!countTreeValue()) return false;
    place(std::move(v));
    return true;
  }

  bool tooManySheets() {
    return limit("Workbook file has too many sheets (limit " + std::to_string(maxSheets_) + ")");
  }

  bool open(bool object) {
    if (static_cast<int>(stack_.size()) >= maxDepth_) return syntaxError();
    if (object) ++objectsOpened_;
    Kind parent = stack_.empty() ? Kind::Object : stack_.back().kind;
    if (stack_.empty()) {
      Json* target = place(object ? Json::object() : Json::array());
      stack_.emplace_back(object ? Kind::Root : Kind::Array, target);
      return true;
    }
    Frame& f = stack_.back();
    switch (parent) {
      case Kind::Skip:
        stack_.emplace_back(Kind::Skip);
        return true;
      case Kind::CellEntry:
        assignMember(Json());
        stack_.emplace_back(Kind::Skip);
        return true;
      case Kind::Cells:
        if (!object) {
          if (!storeCell(f.sheet, f.key, Cell())) return false;
          stack_.emplace_back(Kind::Skip);
          return true;
        }
        {
          // The entry's name stays in the cells frame below: the entry's own member names go to member_.
          raw_.reset();
          member_ = Member::Other;
          std::size_t sheet = f.sheet;
          stack_.emplace_back(Kind::CellEntry, nullptr, std::string(), sheet);
        }
        return true;
      case Kind::SheetEntry:
        if (f.key == "cells") {
          eraseMember(f, "cells");
          resetCells(f.sheet, object);
          if (object) {
            std::size_t sheet = f.sheet;
            reserveCells(sheet);
            stack_.emplace_back(Kind::Cells, nullptr, std::string(), sheet);
            return true;
          }
        }
        break;
      case Kind::Sheets:
        if (f.target->size() >= maxSheets_) return tooManySheets();
        out_.sheetCells.emplace_back();
        if (object) {
          if (!countTreeValue()) return false;
          std::size_t sheet = f.target->size();
          Json* target = place(Json::object());
          stack_.emplace_back(Kind::SheetEntry, target, std::string(), sheet);
          return true;
        }
        break;
      case Kind::Root:
        if (f.key == "sheets") {
          resetSheets();
          if (!object) {
            if (!countTreeValue()) return false;
            Json* target = place(Json::array());
            stack_.emplace_back(Kind::Sheets, target);
            return true;
          }
        }
        break;
      default:
        break;
    }
    if (!countTreeValue()) return false;
    Json* target = place(object ? Json::object() : Json::array());
    stack_.emplace_back(object ? Kind::Object : Kind::Array, target);
    return true;
  }

  bool close() {
    const Kind kind = stack_.back().kind;
    const std::size_t sheet = stack_.back().sheet;
    stack_.pop_back();
    if (kind == Kind::CellEntry) return storeCell(sheet, stack_.back().key, raw_.build());
    if (kind == Kind::Cells) fitCells(sheet);
    return true;
  }

  // Sizes a sheet's cell map once, for at most as many entries as the text has "{" left (a cell entry is
  // an object), instead of letting it grow step by step.
  void reserveCells(std::size_t sheet) {
    const std::size_t left = braces_ > objectsOpened_ ? braces_ - objectsOpened_ : 0;
    reserved_ = std::min(left, maxCells_ + 1);
    if (window_) {
      const auto rows = static_cast<uint64_t>(static_cast<int64_t>(window_->row1) - window_->row0 + 1);
      const auto cols = static_cast<uint64_t>(static_cast<int64_t>(window_->col1) - window_->col0 + 1);
      if (rows <= reserved_ && cols <= reserved_ && rows * cols < reserved_) reserved_ = rows * cols;
    }
    cellsOf(sheet).cells.reserve(reserved_);
  }

  // Indexes the sheet's cells. A sheet followed by larger ones was given room for theirs too; it gives
  // that back.
  void fitCells(std::size_t sheet) {
    OrderedCellMap<Cell>& cells = cellsOf(sheet).cells;
    cells.indexAppended();
    if (reserved_ <= 2 * cells.size() + 1024) return;
    OrderedCellMap<Cell> fit;
    fit.reserve(cells.size());
    for (auto& entry : cells) fit.set(entry.key, std::move(entry.value));
    cells = std::move(fit);
  }

  StreamedWorkbook& out_;
  int maxDepth_;
  std::size_t maxSheets_;
  std::size_t maxCells_;
  std::vector<Frame> stack_;
  std::size_t braces_;
  const CellWindow* window_;
  std::size_t objectsOpened_ = 0;
  std::size_t reserved_ = 0;  // room given to the open cell object
  Json root_;
  RawCell raw_;
  Member member_ = Member::Other;
  std::size_t treeValues_ = 0;
  std::unordered_map<std::size_t, std::unordered_map<std::string, std::size_t>> strayIndex_;
};

// Checks syntax and depth and keeps the top-level "version" when it is a number.
class Prober {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  explicit Prober(int maxDepth) : maxDepth_(maxDepth) {}

  bool null() { return value(std::nullopt); }
  bool boolean(bool) { return value(std::nullopt); }
  bool number_integer(number_integer_t v) { return value(static_cast<double>(v)); }
  bool number_unsigned(number_unsigned_t v) { return value(static_cast<double>(v)); }
  bool number_float(number_float_t v, const string_t&) { return value(v); }
  bool string(string_t&) { return value(std::nullopt); }
  bool binary(binary_t&) { return false; }
  bool key(string_t& name) {
    if (depth_ == 1 && rootIsObject_) versionKey_ = name == "version";
    return true;
  }
  bool start_object(std::size_t) { return open(true); }
  bool start_array(std::size_t) { return open(false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  VersionProbe result;

 private:
  bool value(std::optional<double> number) {
    if (depth_ == 1 && rootIsObject_ && versionKey_) result.version = number;
    return true;
  }
  bool open(bool object) {
    if (depth_ == 0) rootIsObject_ = object;
    // A container as the version's value is not a number either.
    if (depth_ == 1 && rootIsObject_ && versionKey_) result.version.reset();
    versionKey_ = false;
    return ++depth_ <= maxDepth_;
  }
  bool close() {
    --depth_;
    versionKey_ = false;
    return true;
  }

  int maxDepth_;
  int depth_ = 0;
  bool rootIsObject_ = false;
  bool versionKey_ = false;
};

// Texts the underlying reader would read differently from JSON.parse: it skips a leading byte order mark
// and takes a NUL byte for the end of the text. Those go to the tree reader, which refuses them with
// JSON.parse's messages.
bool readsAsJsonParseWould(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) return false;
  return std::memchr(text.data(), '\0', text.size()) == nullptr;
}

}  // namespace

StreamedWorkbook streamWorkbookText(std::string_view text, int maxDepth, std::size_t maxSheets,
                                    std::size_t maxCells, const CellWindow* window) {
  StreamedWorkbook out;
  if (!readsAsJsonParseWould(text)) {
    out.status = StreamedWorkbook::Status::SyntaxError;
    return out;
  }
  const auto braces = static_cast<std::size_t>(std::count(text.begin(), text.end(), '{'));
  Builder builder(out, maxDepth, maxSheets, maxCells, braces, window);
  bool ok = readJsonEvents(text, builder);
  if (!ok && out.status == StreamedWorkbook::Status::Ok) out.status = StreamedWorkbook::Status::SyntaxError;
  if (out.status == StreamedWorkbook::Status::Ok) out.file = builder.takeRoot();
  return out;
}

TextCensus takeCensus(TextPieces& text) {
  TextCensus census;
  std::string piece;
  std::string head;  // the first bytes, for the byte order mark
  while (text.next(piece)) {
    if (head.size() < 3) head.append(piece, 0, 3 - head.size());
    census.bytes += piece.size();
    census.braces += static_cast<std::size_t>(std::count(piece.begin(), piece.end(), '{'));
    if (std::memchr(piece.data(), '\0', piece.size())) census.wholeTextOnly = true;
    piece.clear();
  }
  if (head.starts_with("\xEF\xBB\xBF")) census.wholeTextOnly = true;
  return census;
}

StreamedWorkbook streamWorkbookPieces(TextPieces& text, const TextCensus& census, int maxDepth,
                                      std::size_t maxSheets, std::size_t maxCells) {
  StreamedWorkbook out;
  Builder builder(out, maxDepth, maxSheets, maxCells, census.braces, nullptr);
  bool ok = readJsonEvents([&text](std::string& window) { return text.next(window); }, builder);
  if (!ok && out.status == StreamedWorkbook::Status::Ok) out.status = StreamedWorkbook::Status::SyntaxError;
  if (out.status == StreamedWorkbook::Status::Ok) out.file = builder.takeRoot();
  return out;
}

std::optional<VersionProbe> probeWorkbookVersion(std::string_view text, int maxDepth) {
  if (!readsAsJsonParseWould(text)) return std::nullopt;
  Prober prober(maxDepth);
  if (!Json::sax_parse(text.data(), text.data() + text.size(), &prober)) return std::nullopt;
  return prober.result;
}

}  // namespace vg::detail
