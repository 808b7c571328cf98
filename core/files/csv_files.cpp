#include "core/files/csv_files.h"

#include "core/app/app_state.h"
#include "core/model/addressing.h"
#include "core/store/workbook_store.h"
#include "core/support/method_registry.h"

namespace vg {
namespace {

Json failure(const std::string& error) { return Json{{"ok", false}, {"error", error}}; }

const std::vector<FileFilter>& csvOpenFilters() {
  static const std::vector<FileFilter> filters{{"CSV", {"csv", "tsv", "txt"}}};
  return filters;
}

const std::vector<FileFilter>& csvSaveFilters() {
  static const std::vector<FileFilter> filters{{"CSV", {"csv"}}};
  return filters;
}

const Sheet* activeSheetOf(const WorkbookState& state) {
  for (const Sheet& sheet : state.sheets)
    if (sheet.id == state.activeSheetId) return &sheet;
  return nullptr;
}

// What a worker answers after parsing: the cells, or the failure.
struct ParsedText {
  std::optional<ParsedCells> parsed;
  std::string error;
  bool overBudget = false;
};

ParsedText parseText(std::string_view text, char delimiter) {
  try {
    return {parseCSVCells(text, delimiter, importCellBudget), {}, false};
  } catch (const ImportCellBudgetError& e) {
    return {std::nullopt, e.what(), true};
  } catch (const std::exception& e) {
    return {std::nullopt, e.what(), false};
  }
}

}  // namespace

FileText readSpreadsheetText(FileService& files, const std::string& path) {
  FileText read = files.readText(path);
  if (read.tooLarge || (read.text && read.text->size() > kMaxTextImportBytes)) {
    return {std::nullopt, std::string(kTextFileTooLarge), true};
  }
  return read;
}

std::string writeSpreadsheetText(FileService& files, const std::string& path, std::string_view contents) {
  return files.writeText(path, contents);
}

std::string sheetNameFromPath(std::string_view path) { return fileStem(std::string(path)); }

std::string sheetNameFromUrl(std::string_view url) {
  std::string_view tail = url.substr(url.rfind('/') == std::string_view::npos ? 0 : url.rfind('/') + 1);
  if (const size_t dot = tail.rfind('.'); dot != std::string_view::npos) tail = tail.substr(0, dot);
  return tail.empty() ? std::string(kUrlSheetFallback) : std::string(tail);
}

std::string csvFileNameFor(std::string_view fileName) {
  const size_t dot = fileName.rfind('.');
  return std::string(dot == std::string_view::npos ? fileName : fileName.substr(0, dot)) + ".csv";
}

TextDataCells readTextDataFile(FileService& files, const std::string& path) {
  FileText read = readSpreadsheetText(files, path);
  if (!read.text) return {std::nullopt, read.error};
  ParsedText parsed = parseText(*read.text, chooseDelimiter(path, *read.text));
  if (!parsed.parsed) return {std::nullopt, parsed.error};
  return {std::move(parsed.parsed->cells), {}};
}

CsvFiles::CsvFiles(AppState& app, WorkbookStore& store, FileService& files, DialogService& dialogs,
                   Scheduler& scheduler, Log log, FetchUrlText fetch)
    : app_(app),
      store_(store),
      files_(files),
      dialogs_(dialogs),
      scheduler_(scheduler),
      log_(std::move(log)),
      fetch_(std::move(fetch)) {}

CsvFiles::~CsvFiles() { *alive_ = false; }

void CsvFiles::importCSVFile(std::function<void(ImportedFile)> done) {
  auto alive = alive_;
  dialogs_.showOpen(csvOpenFilters(), [this, alive, done = std::move(done)](std::optional<std::string> path) {
    if (!*alive) return;
    if (!path) {
      done({});
      return;
    }
    FileService* files = &files_;
    scheduler_.offload(
        [files, path = *path]() -> ParsedText {
          FileText read = readSpreadsheetText(*files, path);
          if (!read.text) return {std::nullopt, read.error, false};
          return parseText(*read.text, chooseDelimiter(path, *read.text));
        },
        [this, alive, path = *path, done](ParsedText parsed) {
          if (!*alive) return;
          ImportedFile out;
          if (!parsed.parsed) {
            out.error = std::move(parsed.error);
            out.overBudget = parsed.overBudget;
            done(std::move(out));
            return;
          }
          out.fileName = sheetNameFromPath(path);
          out.sheet = store_.sheetIds().createSheetFromCells(std::move(parsed.parsed->cells), out.fileName);
          done(std::move(out));
        });
  });
}

void CsvFiles::exportCSVFile(const Sheet& sheet, const std::string& fileName,
                             std::function<void(std::optional<std::string>, std::string)> done) {
  // The cells as they are now; the text is written from this copy off the core thread.
  auto cells = std::make_shared<OrderedCellMap<Cell>>(sheet.cells);
  auto styles = std::make_shared<std::vector<CellStyle>>(store_.state().styles);
  const int32_t lastRow = maxUsedRow(sheet), lastCol = maxUsedColumn(sheet);
  auto alive = alive_;
  dialogs_.showSave(csvSaveFilters(), csvFileNameFor(fileName),
                    [this, alive, cells, styles, lastRow, lastCol,
                     done = std::move(done)](std::optional<std::string> path) {
                      if (!*alive) return;
                      if (!path) {
                        done(std::nullopt, {});
                        return;
                      }
                      FileService* files = &files_;
                      scheduler_.offload(
                          [files, cells, styles, lastRow, lastCol, path = *path]() -> std::string {
                            try {
                              return files->writeTextStreamed(
                                  path, [&](const FileService::PieceWriter& write) {
                                    writeCSV(*cells, lastRow, lastCol, styles.get(), write);
                                    return std::string();
                                  });
                            } catch (const std::exception& e) {
                              return e.what();
                            }
                          },
                          [alive, path = *path, done](std::string error) {
                            if (!*alive) return;
                            if (!error.empty()) {
                              done(std::nullopt, std::move(error));
                              return;
                            }
                            done(path, {});
                          });
                    });
}

void CsvFiles::addSheet(Sheet sheet) { store_.addImportedSheet(std::move(sheet)); }

void CsvFiles::importCSV(std::function<void()> done) {
  auto alive = alive_;
  importCSVFile([this, alive, done = std::move(done)](ImportedFile imported) {
    if (!*alive) return;
    if (!imported.error.empty()) {
      log_("Import CSV error: " + imported.error);
      dialogs_.showMessage(imported.overBudget ? "Import cancelled" : "Import failed", imported.error,
                           imported.overBudget ? "warning" : "error", [] {});
    } else if (imported.sheet) {
      addSheet(std::move(*imported.sheet));
      AppState::FileStateUpdate u;
      u.dirty = true;
      u.showWelcomeScreen = false;
      app_.applyFileState(std::move(u));
    }
    if (done) done();
  });
}

void CsvFiles::exportCSV(bool showFailure, Answer answer) {
  const Sheet* sheet = activeSheetOf(store_.state());
  if (!sheet) {
    answer(failure("no active sheet"));
    return;
  }
  auto alive = alive_;
  exportCSVFile(*sheet, app_.fileName(),
                [this, alive, showFailure, answer = std::move(answer)](std::optional<std::string> path,
                                                                       std::string error) {
                  if (!*alive) return;
                  if (path) {
                    answer(Json{{"ok", true}});
                    return;
                  }
                  if (error.empty()) {
                    answer(failure(std::string(kExportCancelled)));
                    return;
                  }
                  log_("Export CSV error: " + error);
                  if (showFailure) dialogs_.showMessage("Export failed", error, "error", [] {});
                  answer(failure(error));
                });
}

void CsvFiles::importCSVFromURL(const std::string& url, Answer answer) {
  auto alive = alive_;
  auto fail = [this, answer](const std::string& error) {
    log_("Import CSV from URL error: " + error);
    answer(failure(error));
  };
  if (!fetch_) {
    fail("Fetching web text is not available in this build.");
    return;
  }
  fetch_(url, [this, alive, url, answer, fail](std::optional<std::string> text, std::string error) {
    if (!*alive) return;
    if (!text) {
      fail(error);
      return;
    }
    if (text->size() > maxImportBytes) {
      fail(std::string(kUrlTextTooLarge));
      return;
    }
    auto body = std::make_shared<std::string>(std::move(*text));
    scheduler_.offload(
        [body, url]() { return parseText(*body, chooseDelimiter(url, *body, DelimitedSource::kUrl)); },
        [this, alive, url, answer, fail](ParsedText parsed) {
          if (!*alive) return;
          if (!parsed.parsed) {
            fail(parsed.error);
            return;
          }
          Sheet sheet =
              store_.sheetIds().createSheetFromCells(std::move(parsed.parsed->cells), sheetNameFromUrl(url));
          const std::string name = store_.addImportedSheet(std::move(sheet));
          app_.setDirty(true);
          if (app_.flag("showImportURL")) app_.toggle("toggleImportURL");
          answer(Json{{"ok", true}, {"sheetName", name}});
        });
  });
}

void CsvFiles::installMethods(MethodRegistry& registry) {
  registry.addAsync("importCSV", [this](const Json&, MethodReply reply) {
    importCSV([reply] { reply(MethodResult::success()); });
  });
  registry.addAsync("exportCSV", [this](const Json& params, MethodReply reply) {
    const bool show = params.is_object() && params.value("showFailure", Json(false)) == Json(true);
    exportCSV(show, [reply](Json result) { reply(MethodResult::success(std::move(result))); });
  });
  registry.addAsync("importCSVFromURL", [this](const Json& params, MethodReply reply) {
    const Json url = params.is_object() ? params.value("url", Json()) : Json();
    if (!url.is_string()) {
      reply(MethodResult::failure("url must be a text"));
      return;
    }
    importCSVFromURL(url.get<std::string>(),
                     [reply](Json result) { reply(MethodResult::success(std::move(result))); });
  });
}

}  // namespace vg
