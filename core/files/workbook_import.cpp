#include "core/files/workbook_import.h"

#include <cmath>
#include <map>
#include <unordered_map>

#include "core/app/app_state.h"
#include "core/app/file_flows.h"
#include "core/files/foreign_workbook.h"
#include "core/files/ods_reader.h"
#include "core/files/spreadsheetml_reader.h"
#include "core/files/style_mapping.h"
#include "core/files/xls/xls_reader.h"
#include "core/files/xlsx_reader.h"
#include "core/model/number_format.h"
#include "core/store/workbook_store.h"
#include "core/support/js_number.h"
#include "core/support/local_time.h"
#include "core/support/method_registry.h"

namespace vg {
namespace {

constexpr double kMsPerDay = 86'400'000;
constexpr int kMinImportedColumnWidth = 40;
constexpr int kMinImportedRowHeight = 16;
constexpr double kPixelsPerCharacter = 7;
constexpr double kPixelsPerPoint = 1.33;
// Most cells a sheet's declared range reserves room for before they arrive.
constexpr double kMaxReservedCells = 1 << 20;

std::string workbookCellsMessage() { return *checkWorkbookCells(importCellBudget + 1); }

// Counts cells against the budget as a reader reports them, per sheet over the larger of the range it
// declares and the range its cells really cover, so neither a huge declaration nor a small lying one
// gets past the budget.
class CellBudget {
 public:
  explicit CellBudget(double limit) : limit_(limit) {}
  void beginSheet() {
    extent_.reset();
    declared_.reset();
    cells_ = 0;
  }
  void declared(const ForeignRange& r) {
    declared_ = r;
    check(total_ + area(r));
  }
  void cell(int32_t row, int32_t col) {
    ++cells_;
    if (!extent_) {
      extent_ = ForeignRange{row, col, row, col};
    } else {
      extent_->firstRow = std::min(extent_->firstRow, row);
      extent_->firstCol = std::min(extent_->firstCol, col);
      extent_->lastRow = std::max(extent_->lastRow, row);
      extent_->lastCol = std::max(extent_->lastCol, col);
    }
    check(total_ + static_cast<double>(cells_));
  }
  // Cells the budget still allows (the current sheet's cells counted as they came).
  double left() const { return std::max(0.0, limit_ - total_ - cells_); }
  void endSheet() {
    std::optional<ForeignRange> used = extent_;
    if (declared_) {
      if (!used) {
        used = declared_;
      } else {
        used->firstRow = std::min(used->firstRow, declared_->firstRow);
        used->firstCol = std::min(used->firstCol, declared_->firstCol);
        used->lastRow = std::max(used->lastRow, declared_->lastRow);
        used->lastCol = std::max(used->lastCol, declared_->lastCol);
      }
    }
    if (used) total_ += area(*used);
    check(total_);
  }

 private:
  static double area(const ForeignRange& r) {
    return (static_cast<double>(r.lastRow) - r.firstRow + 1) *
           (static_cast<double>(r.lastCol) - r.firstCol + 1);
  }
  void check(double total) const {
    if (total > limit_) throw WorkbookBudgetError(workbookCellsMessage());
  }
  double limit_;
  double total_ = 0;
  std::optional<ForeignRange> extent_, declared_;
  double cells_ = 0;
};

// Builds the program's sheets straight from a reader: each foreign style becomes a style-table index
// once, cells are stored as they arrive.
class SheetBuilder final : public ForeignWorkbookSink {
 public:
  explicit SheetBuilder(double limit) : budget_(limit) {}
  ImportedWorkbook result;

  void dateSystem(bool date1904) override { date1904_ = date1904; }
  void styles(std::vector<ForeignStyle> styles) override {
    styles_ = std::move(styles);
    mapped_.assign(styles_.size(), kUnmapped);
    isDate_.assign(styles_.size(), false);
  }
  void beginSheet(std::string name) override {
    if (result.sheets.size() >= kMaxForeignSheets)
      throw ForeignFileError("The workbook has too many sheets.");
    result.sheets.push_back(createSheet(std::string(), std::move(name)));
    sheet_ = &result.sheets.back();
    budget_.beginSheet();
    declaredCells_ = 0;
    roomFor_ = 0;
  }
  void declaredRange(const ForeignRange& range) override {
    budget_.declared(range);
    // Room for the cells the range says are coming, made with the next cell, within reason: a
    // declaration may lie.
    declaredCells_ = std::min(area(range), kMaxReservedCells);
  }
  void expectCells(double count) override {
    declaredCells_ = 0;
    makeRoom(count);
  }
  void cell(const ForeignCell& c) override {
    budget_.cell(c.row, c.col);
    if (declaredCells_ > 0) {
      makeRoom(declaredCells_);
      declaredCells_ = 0;
    }
    const std::optional<int32_t> style = styleIndex(c.style);
    const bool hasFormula = !c.formula.empty();
    if (c.type == ForeignCellType::kStub && !hasFormula && !style) return;
    Cell cell;
    if (hasFormula) {
      // The load's calculation gives the value; a cached result from the file is never kept.
      cell.setFormula(std::string(c.formula));
    } else {
      switch (c.type) {
        case ForeignCellType::kNumber:
          cell.value = c.style >= 0 && isDate_[static_cast<size_t>(c.style)]
                           ? CellValue(timestampFromSerial(c.number, date1904_))
                           : CellValue(c.number);
          break;
        case ForeignCellType::kBoolean:
          cell.value = CellValue(c.boolean);
          break;
        case ForeignCellType::kText:
        case ForeignCellType::kFormulaString:
        case ForeignCellType::kError:
          cell.value = CellValue(std::string(c.text));
          break;
        case ForeignCellType::kDate:
          cell.value = dateTextValue(c.text);
          break;
        case ForeignCellType::kStub:
          break;
      }
    }
    cell.setStyleIndex(style);
    // Indexed in one pass when the sheet ends (a key given twice keeps its first place, its last value).
    sheet_->cells.appendUnindexed(packKey(c.row, c.col), std::move(cell));
  }
  void columnWidth(int32_t first, int32_t last, double width, bool pixels) override {
    if (!(width > 0) || first < 0) return;
    const double px = pixels ? width : js::mathRound(width * kPixelsPerCharacter);
    for (int32_t col = first; col <= last; ++col) {
      sheet_->columns[col] = ColumnInfo{std::max<double>(px, kMinImportedColumnWidth)};
    }
  }
  void rowHeight(int32_t row, double height, bool pixels) override {
    const double px = pixels ? height : js::mathRound(height * kPixelsPerPoint);
    sheet_->rows[row] = RowInfo{std::max<double>(px, kMinImportedRowHeight)};
  }
  void merge(const ForeignRange& r) override {
    if (!sheet_->mergedCells) sheet_->mergedCells.emplace();
    sheet_->mergedCells->push_back({r.firstRow, r.firstCol, r.lastRow, r.lastCol});
  }
  void frozen(int32_t rows, int32_t cols) override {
    sheet_->frozenRows = rows;
    sheet_->frozenCols = cols;
  }
  void endSheet() override {
    sheet_->cells.indexAppended();
    budget_.endSheet();
  }
  void vbaProject(std::string bytes) override { result.vbaProject = std::move(bytes); }
  void note(std::string line) override {
    if (result.notes.size() < kMaxNotes) result.notes.push_back(std::move(line));
  }

 private:
  static constexpr int32_t kUnmapped = -2;
  static constexpr size_t kMaxNotes = 100;

  static double area(const ForeignRange& r) {
    return (static_cast<double>(r.lastRow) - r.firstRow + 1) * (static_cast<double>(r.lastCol) - r.firstCol + 1);
  }
  // Room in the sheet's cell map for `count` more cells, as far as the budget allows. Growing the map
  // one cell at a time would copy it whole at every doubling.
  void makeRoom(double count) {
    const double target = static_cast<double>(sheet_->cells.size()) + std::min(count, budget_.left());
    if (!(target > roomFor_)) return;
    roomFor_ = target;
    // Cells appended so far are indexed first: the map's reserve indexes only what is indexed.
    sheet_->cells.indexAppended();
    sheet_->cells.reserve(static_cast<std::size_t>(target));
  }

  std::optional<int32_t> styleIndex(int32_t foreign) {
    if (foreign < 0 || static_cast<size_t>(foreign) >= styles_.size()) return std::nullopt;
    int32_t& slot = mapped_[static_cast<size_t>(foreign)];
    if (slot == kUnmapped) {
      const ForeignStyle& f = styles_[static_cast<size_t>(foreign)];
      std::optional<CellStyle> style = cellStyleFromXlsx(f.raw, f.exact);
      if (!f.numberFormat.empty() && (!style || !style->numberFormat)) {
        if (!style) style.emplace();
        style->set<StyleMember::numberFormat>(f.numberFormat);
      }
      slot = style ? intern(*style) : -1;
      isDate_[static_cast<size_t>(foreign)] =
          style && style->numberFormat && isDateTimeFormat(*style->numberFormat);
    }
    return slot < 0 ? std::nullopt : std::optional<int32_t>(slot);
  }
  int32_t intern(const CellStyle& style) {
    const std::string key = styleKey(style);
    auto [it, fresh] = interned_.try_emplace(key, static_cast<int32_t>(result.styles.size()));
    if (fresh) result.styles.push_back(style);
    return it->second;
  }
  // An ISO date text ("2024-03-01" or with a time) as the timestamp of that local time; other texts stay.
  static CellValue dateTextValue(std::string_view text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    double s = 0;
    const std::string t(text.substr(0, 40));
    if (std::sscanf(t.c_str(), "%4d-%2d-%2dT%2d:%2d:%lf", &y, &mo, &d, &h, &mi, &s) >= 3 ||
        std::sscanf(t.c_str(), "%4d-%2d-%2d", &y, &mo, &d) == 3) {
      const double ms = localtime::fromLocal(y, mo - 1, d, h, mi, 0, js::mathRound(s * 1000));
      if (std::isfinite(ms)) return CellValue(ms);
    }
    return CellValue(std::string(text));
  }

  Sheet* sheet_ = nullptr;
  double declaredCells_ = 0;  // room the declared range asks for, made with the next cell
  double roomFor_ = 0;        // cells the sheet's map has room for
  bool date1904_ = false;
  std::vector<ForeignStyle> styles_;
  std::vector<int32_t> mapped_;
  std::vector<bool> isDate_;
  std::unordered_map<std::string, int32_t> interned_;
  CellBudget budget_;
};

// The first sheet's values as rows; the other sheets are only counted.
class DatasetBuilder final : public ForeignWorkbookSink {
 public:
  DatasetBuilder() : budget_(importCellBudget) {}
  std::vector<std::vector<CellValue>> grid;
  std::optional<std::string> vba;

  void beginSheet(std::string) override {
    ++sheets_;
    budget_.beginSheet();
  }
  void declaredRange(const ForeignRange& range) override { budget_.declared(range); }
  void cell(const ForeignCell& c) override {
    budget_.cell(c.row, c.col);
    if (sheets_ != 1) return;
    CellValue v;
    switch (c.type) {
      case ForeignCellType::kNumber:
        v = CellValue(c.number);
        break;
      case ForeignCellType::kBoolean:
        v = CellValue(c.boolean);
        break;
      case ForeignCellType::kStub:
        return;
      default:
        v = CellValue(std::string(c.text));
    }
    if (grid.size() <= static_cast<size_t>(c.row)) grid.resize(static_cast<size_t>(c.row) + 1);
    auto& row = grid[static_cast<size_t>(c.row)];
    if (row.size() <= static_cast<size_t>(c.col)) row.resize(static_cast<size_t>(c.col) + 1);
    row[static_cast<size_t>(c.col)] = normalizeDatasetValue(v);
  }
  void endSheet() override { budget_.endSheet(); }
  void vbaProject(std::string bytes) override { vba = std::move(bytes); }

 private:
  int sheets_ = 0;
  CellBudget budget_;
};

void readAnyWorkbook(std::string_view bytes, ForeignWorkbookSink& sink) {
  if (auto size = checkWorkbookSize(static_cast<double>(bytes.size()))) throw WorkbookBudgetError(*size);
  switch (sniffForeignFormat(bytes)) {
    case ForeignFormat::kXlsx:
      readXlsx(bytes, sink);
      return;
    case ForeignFormat::kOds:
      readOds(bytes, sink);
      return;
    case ForeignFormat::kXml:
      readSpreadsheetMl(bytes, sink);
      return;
    case ForeignFormat::kCompound:  // an .xls workbook, or an encrypted package
      readXls(bytes, sink);
      return;
    default:
      if (isSpreadsheetMl(bytes)) return readSpreadsheetMl(bytes, sink);
      if (looksLikePlainBiff(bytes)) throw ForeignFileError(std::string(kXlsVersionUnsupported));
      throw ForeignFileError(std::string(kNotASpreadsheet));
  }
}

std::vector<FileFilter> workbookOpenFilters() {
  return {{"Spreadsheet", {"xlsx", "xlsm", "xls", "ods", "xml"}}};
}

struct ParsedWorkbook {
  std::optional<ImportedWorkbook> workbook;
  std::string error;
  bool refused = false;  // by size or cells: shown as "Import cancelled"
};

}  // namespace

double timestampFromSerial(double serial, bool date1904) {
  if (!std::isfinite(serial)) return serial;
  const double totalMs = js::mathRound(serial * kMsPerDay);
  const double days = std::floor(totalMs / kMsPerDay);
  const double ms = totalMs - days * kMsPerDay;
  if (date1904) return localtime::fromLocal(1904, 0, 1 + days, 0, 0, 0, ms);
  // Serial 60 is the 29th of February 1900 the format counts but the calendar never had.
  return localtime::fromLocal(1899, 11, (days < 61 ? 31 : 30) + days, 0, 0, 0, ms);
}

double serialFromTimestamp(double ms) {
  if (!std::isfinite(ms)) return ms;
  const localtime::Fields f = localtime::toLocal(ms);
  const double days = static_cast<double>(localtime::daysFromCivil(f.year, f.month + 1, f.day) -
                                          localtime::daysFromCivil(1899, 12, 30));
  const double time = ((f.hours * 60.0 + f.minutes) * 60.0 + f.seconds) * 1000.0 + f.milliseconds;
  const double serial = days + time / kMsPerDay;
  return days < 61 ? serial - 1 : serial;
}

bool isDateTimeFormat(std::string_view code) {
  // Colour and condition brackets hold letters that are not date parts; elapsed-time brackets are.
  std::string plain;
  plain.reserve(code.size());
  for (size_t i = 0; i < code.size(); ++i) {
    if (code[i] == '[') {
      const size_t close = code.find(']', i);
      if (close == std::string_view::npos) break;
      const std::string_view inside = code.substr(i + 1, close - i - 1);
      if (!inside.empty() && inside.find_first_not_of("hHmMsS") == std::string_view::npos)
        plain.append(inside);
      i = close;
      continue;
    }
    plain += code[i];
  }
  return isDateFormat(plain);
}

ImportedWorkbook readForeignWorkbook(std::string_view bytes, double cellLimit) {
  SheetBuilder builder(cellLimit);
  readAnyWorkbook(bytes, builder);
  return std::move(builder.result);
}

WorkbookDataset readWorkbookDataset(std::string_view bytes, std::string sourceName) {
  DatasetBuilder builder;
  readAnyWorkbook(bytes, builder);
  WorkbookDataset out;
  out.vbaProject = std::move(builder.vba);
  out.dataset.sourceName = std::move(sourceName);
  size_t width = 0;
  for (const auto& row : builder.grid) width = std::max(width, row.size());
  if (!builder.grid.empty()) {
    auto& head = builder.grid.front();
    for (size_t i = 0; i < head.size(); ++i) {
      out.dataset.headers.push_back(head[i].isEmpty() ? "Column " + std::to_string(i + 1)
                                                      : datasetValueText(head[i]));
    }
    for (size_t r = 1; r < builder.grid.size(); ++r) out.dataset.rows.push_back(std::move(builder.grid[r]));
  }
  return out;
}

WorkbookImport::WorkbookImport(AppState& app, WorkbookStore& store, FileService& files,
                               DialogService& dialogs, Scheduler& scheduler, Log log)
    : app_(app),
      store_(store),
      files_(files),
      dialogs_(dialogs),
      scheduler_(scheduler),
      log_(std::move(log)) {}

WorkbookImport::~WorkbookImport() { *alive_ = false; }

void WorkbookImport::importWorkbookFile(std::function<void(std::optional<std::string>)> done) {
  auto alive = alive_;
  dialogs_.showOpen(
      workbookOpenFilters(), [this, alive, done = std::move(done)](std::optional<std::string> path) {
        if (!*alive) return;
        if (!path) {
          done(std::nullopt);
          return;
        }
        FileService* files = &files_;
        scheduler_.offload(
            [files, path = *path]() -> ParsedWorkbook {
              ParsedWorkbook out;
              try {
                FileBytes read = files->readBytes(path, maxWorkbookBytes);
                if (read.tooLarge) {
                  out.error = *checkWorkbookSize(static_cast<double>(maxWorkbookBytes) + 1);
                  out.refused = true;
                } else if (!read.bytes) {
                  out.error = read.error;
                } else {
                  out.workbook = readForeignWorkbook(*read.bytes);
                }
              } catch (const WorkbookBudgetError& e) {
                out.error = e.what();
                out.refused = true;
              } catch (const std::exception& e) {
                out.error = e.what();
              }
              return out;
            },
            [this, alive, path = *path, done](ParsedWorkbook parsed) {
              if (!*alive) return;
              if (parsed.workbook && parsed.workbook->sheets.empty()) {
                parsed.workbook.reset();
                parsed.error = "The workbook has no sheets.";
              }
              if (!parsed.workbook) {
                log_("importXlsx error: " + parsed.error);
                dialogs_.showMessage(parsed.refused ? "Import cancelled" : "Import failed", parsed.error,
                                     "warning", [] {});
                done(std::nullopt);
                return;
              }
              for (const std::string& note : parsed.workbook->notes) log_("importXlsx: " + note);
              for (Sheet& sheet : parsed.workbook->sheets) sheet.id = store_.sheetIds().newSheetId();
              store_.loadSheets(std::move(parsed.workbook->sheets), std::move(parsed.workbook->styles), 0);
              done(lastPathPart(path));
            });
      });
}

void WorkbookImport::importXLSX(std::function<void(std::optional<std::string>)> done) {
  auto alive = alive_;
  importWorkbookFile([this, alive, done = std::move(done)](std::optional<std::string> name) {
    if (!*alive) return;
    if (name) {
      AppState::FileStateUpdate u;
      u.filePath = std::optional<std::string>();
      u.fileName = *name;
      u.dirty = true;
      u.showWelcomeScreen = false;
      app_.applyFileState(std::move(u));
    }
    if (done) done(name);
  });
}

void WorkbookImport::installMethods(MethodRegistry& registry) {
  registry.addAsync("importXLSX", [this](const Json&, MethodReply reply) {
    importXLSX([reply](std::optional<std::string> name) {
      reply(MethodResult::success(name ? Json(*name) : Json()));
    });
  });
}

}  // namespace vg
