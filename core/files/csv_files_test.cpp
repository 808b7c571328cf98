#include "core/files/csv_files.h"

#include <gtest/gtest.h>

#include "core/app/app_state.h"
#include "core/app/file_test_fakes.h"
#include "core/app/memory_key_value_store.h"
#include "core/store/autosave.h"
#include "core/store/store_test_fixture.h"
#include "core/support/local_storage.h"
#include "core/support/manual_scheduler.h"
#include "core/support/memory_text_files.h"

namespace vg {
namespace {

using testing::at;
using testing::MemoryFiles;
using testing::ScriptedDialogs;

std::string repeatLines(size_t n, std::string_view line) {
  std::string out;
  for (size_t i = 0; i < n; ++i) (out += line) += '\n';
  return out;
}

class CsvFilesTest : public testing::StoreFixture {
 protected:
  CsvFilesTest() { app.attach(&state, nullptr); }

  void importFile(std::optional<std::string> path) {
    dialogs.answers.push_back(std::move(path));
    csv.importCSV();
    scheduler.runReady();
  }
  Json exportFile(std::optional<std::string> path, bool showFailure = false) {
    dialogs.answers.push_back(std::move(path));
    Json result;
    csv.exportCSV(showFailure, [&](Json r) { result = std::move(r); });
    scheduler.runReady();
    return result;
  }
  Json importUrl(const std::string& url) {
    Json result;
    csv.importCSVFromURL(url, [&](Json r) { result = std::move(r); });
    scheduler.runReady();
    return result;
  }
  CellValue activeValue(std::string_view a1) {
    const Cell* c = store.state().activeSheet()->cells.find(at(a1));
    return c ? c->value : CellValue();
  }

  ManualScheduler scheduler{clock};
  MemoryKeyValueStore state;
  AppState app;
  MemoryFiles files;
  ScriptedDialogs dialogs;
  std::vector<std::string> log;
  // What the fake web answers for an address: its text, or a failure (no text).
  std::map<std::string, std::pair<std::optional<std::string>, std::string>> web;
  CsvFiles csv{app,
               store,
               files,
               dialogs,
               scheduler,
               [this](const std::string& line) { log.push_back(line); },
               [this](const std::string& url, auto answer) {
                 auto it = web.find(url);
                 if (it == web.end()) return answer(std::nullopt, "Failed to fetch URL: no route");
                 answer(it->second.first, it->second.second);
               }};
};

TEST_F(CsvFilesTest, ImportAddsANamedActiveSheet) {
  struct Case {
    std::string path, text;
    std::string sheetName;
    std::vector<std::pair<std::string, CellValue>> cells;
  };
  const std::vector<Case> cases = {
      {"/d/Sales.2024.csv", "Name,Qty\nA,1", "Sales.2024", {{"A1", "Name"}, {"B2", 1.0}}},
      {"/d/Sales.2024.csv", "Name,Qty\nA,1", "Sales.2024 (2)", {{"A1", "Name"}}},
      {"/d/tabs.tsv", "a,b\tc\n1\t2", "tabs", {{"A1", "a,b"}, {"B1", "c"}, {"B2", 2.0}}},
      {"/d/semi.txt", "a;b;c\n1;2;3", "semi", {{"C1", "c"}, {"C2", 3.0}}},
      {"/d/bars.txt", "a|b,c", "bars", {{"A1", "a|b"}, {"B1", "c"}}},
  };
  app.applyFileState({.filePath = std::optional<std::string>("/d/book.vgw"), .fileName = "book.vgw"});
  for (const Case& c : cases) {
    files.texts[c.path] = c.text;
    importFile(c.path);
    EXPECT_EQ(store.state().activeSheet()->name, c.sheetName);
    for (const auto& [a1, value] : c.cells) EXPECT_EQ(activeValue(a1), value) << c.path << " " << a1;
  }
  EXPECT_EQ(store.state().sheets.size(), cases.size() + 1);
  EXPECT_EQ(store.state().selection.active.row, 0);
  EXPECT_EQ(store.state().selection.active.col, 0);
  EXPECT_TRUE(app.isDirty());
  EXPECT_FALSE(app.flag("showWelcomeScreen"));
  EXPECT_EQ(app.filePath(), std::optional<std::string>("/d/book.vgw"));
  EXPECT_TRUE(log.empty());
}

TEST_F(CsvFilesTest, ImportFailuresAreLoggedAndShown) {
  files.texts["/d/huge.csv"] = repeatLines(5'000'001, "1");
  files.tooLarge.insert("/d/giant.csv");
  importFile(std::nullopt);  // dismissed: nothing at all
  importFile("/d/huge.csv");
  importFile("/d/missing.csv");
  importFile("/d/giant.csv");
  EXPECT_EQ(store.state().sheets.size(), 1u);
  EXPECT_FALSE(app.isDirty());
  const std::vector<std::string> expectedLog = {
      "Import CSV error: This file has too many cells to import (over 5,000,000).",
      "Import CSV error: No such file or directory (os error 2)",
      "Import CSV error: This file is too large to import (over 1 GB).",
  };
  EXPECT_EQ(log, expectedLog);
  std::vector<std::string> messages;
  for (const auto& [kind, text] : dialogs.asked)
    if (kind == "message") messages.push_back(text);
  const std::vector<std::string> expectedMessages = {
      "warning Import cancelled: This file has too many cells to import (over 5,000,000).",
      "error Import failed: No such file or directory (os error 2)",
      "error Import failed: This file is too large to import (over 1 GB).",
  };
  EXPECT_EQ(messages, expectedMessages);
}

TEST_F(CsvFilesTest, ExportWritesTheActiveSheet) {
  type("C3", "x");
  type("A1", "5");
  type("B1", "=A1*2");
  type("A2", "a \"quoted\", text");
  app.applyFileState({.fileName = "Budget.vgw"});
  EXPECT_EQ(exportFile("/out/budget.csv"), (Json{{"ok", true}}));
  EXPECT_EQ(files.texts["/out/budget.csv"], "5,10,\n\"a \"\"quoted\"\", text\",,\n,,x");
  EXPECT_EQ(dialogs.asked.back(), (std::pair<std::string, std::string>{"save", "Budget.csv"}));

  app.applyFileState({.fileName = "Untitled"});
  EXPECT_EQ(exportFile(std::nullopt), (Json{{"ok", false}, {"error", "Export cancelled"}}));
  EXPECT_EQ(dialogs.asked.back().second, "Untitled.csv");
  EXPECT_TRUE(log.empty());

  const Json denied{{"ok", false}, {"error", "Permission denied (os error 13)"}};
  EXPECT_EQ(exportFile("/readonly/a.csv"), denied);
  EXPECT_EQ(dialogs.asked.back().first, "save");  // nothing shown unless asked for
  EXPECT_EQ(exportFile("/readonly/a.csv", true), denied);
  EXPECT_EQ(dialogs.asked.back().second, "error Export failed: Permission denied (os error 13)");
  EXPECT_EQ(log, std::vector<std::string>(2, "Export CSV error: Permission denied (os error 13)"));
}

TEST_F(CsvFilesTest, UrlImport) {
  web["https://data.example/report.csv?x=1"] = {"Region,Sales\nWest,1200", ""};
  web["https://data.example/data.tsv"] = {"a\tb\n1\t2", ""};
  web["https://data.example/"] = {"only", ""};
  web["https://data.example/big.csv"] = {std::string(maxImportBytes + 1, 'x'), ""};
  web["https://data.example/wide.csv"] = {repeatLines(4996, std::string(1000, ',')),
                                          ""};  // 5,000,996 empty fields
  web["http://127.0.0.1/x.csv"] = {std::nullopt,
                                   "Refusing \"127.0.0.1\" — import URLs may not target private or "
                                   "otherwise non-public addresses"};
  app.toggle("toggleImportURL");
  EXPECT_EQ(importUrl("https://data.example/report.csv?x=1"), (Json{{"ok", true}, {"sheetName", "report"}}));
  EXPECT_EQ(activeValue("B2"), CellValue(1200.0));
  EXPECT_FALSE(app.flag("showImportURL"));
  EXPECT_TRUE(app.isDirty());
  EXPECT_EQ(importUrl("https://data.example/data.tsv"), (Json{{"ok", true}, {"sheetName", "data"}}));
  EXPECT_EQ(activeValue("B2"), CellValue(2.0));
  EXPECT_EQ(importUrl("https://data.example/"), (Json{{"ok", true}, {"sheetName", "URL Import"}}));
  EXPECT_EQ(importUrl("https://data.example/report.csv?x=1"),
            (Json{{"ok", true}, {"sheetName", "report (2)"}}));
  EXPECT_TRUE(log.empty());

  const std::vector<std::pair<std::string, std::string>> failures = {
      {"https://data.example/big.csv", "That file is too large to import (limit is 8 MiB)."},
      {"https://data.example/wide.csv", "This file has too many cells to import (over 5,000,000)."},
      {"http://127.0.0.1/x.csv",
       "Refusing \"127.0.0.1\" — import URLs may not target private or otherwise non-public addresses"},
      {"https://nowhere.example/a.csv", "Failed to fetch URL: no route"},
  };
  const size_t sheets = store.state().sheets.size();
  for (const auto& [url, error] : failures) {
    EXPECT_EQ(importUrl(url), (Json{{"ok", false}, {"error", error}})) << url;
    EXPECT_EQ(log.back(), "Import CSV from URL error: " + error);
  }
  EXPECT_EQ(store.state().sheets.size(), sheets);
}

TEST(SheetNames, FromPathsAndAddresses) {
  EXPECT_EQ(sheetNameFromPath("/home/u/Sales.2024.csv"), "Sales.2024");
  EXPECT_EQ(sheetNameFromPath("C:\\data\\q1.tsv"), "q1");
  EXPECT_EQ(sheetNameFromUrl("https://h/dir/report.csv?x=1"), "report");
  EXPECT_EQ(sheetNameFromUrl("https://h/dir/"), "URL Import");
  EXPECT_EQ(sheetNameFromUrl("https://h/a%20b.csv"), "a%20b");  // names are not decoded
  EXPECT_EQ(csvFileNameFor("Book.v2.vgw"), "Book.v2.csv");
  EXPECT_EQ(csvFileNameFor("Untitled"), "Untitled.csv");
}

// The open flow takes CSV, TSV and text files as one untitled sheet through the same reader.
class OpenTextFileTest : public CsvFilesTest {
 protected:
  OpenTextFileTest() {
    app.attachLocalStorage(&local);
    flows.setTextDataReader(readTextDataFile);
  }
  void open(std::string path) {
    dialogs.answers.push_back(std::move(path));
    flows.openFile();
    scheduler.runReady();
  }
  MemoryTextFiles localFiles;
  LocalStorage local{localFiles, scheduler};
  WorkbookAutosave autosave{store, local, scheduler, clock};
  FileFlows flows{app,       store, autosave,
                  local,     files, dialogs,
                  scheduler, clock, [this](const std::string& line) { log.push_back(line); }};
};

TEST_F(OpenTextFileTest, ReplacesTheWorkbook) {
  files.texts["/d/q1.tsv"] = "a,b\tc\n1\t2";
  files.texts["/d/wide.csv"] = repeatLines(5'000'001, "1");
  open("/d/q1.tsv");
  ASSERT_EQ(store.state().sheets.size(), 1u);
  EXPECT_EQ(store.state().sheets[0].name, "q1");
  EXPECT_EQ(activeValue("A1"), CellValue("a,b"));
  EXPECT_EQ(activeValue("B2"), CellValue(2.0));
  EXPECT_EQ(app.fileName(), "q1");
  EXPECT_EQ(app.filePath(), std::nullopt);
  EXPECT_TRUE(app.isDirty());
  EXPECT_TRUE(app.settings()["recentFiles"].empty());

  open("/d/wide.csv");
  EXPECT_EQ(log, std::vector<std::string>{
                     "Open file error: This file has too many cells to import (over 5,000,000)."});
  EXPECT_EQ(store.state().sheets[0].name, "q1");
}

}  // namespace
}  // namespace vg
