// The file and import routes end to end: HTTP request, bridge, the core thread's dispatcher, the real
// workbook store, app state and file flows (files in memory, dialogs scripted), on a free loopback port.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "core/app/app_state.h"
#include "core/app/file_flows.h"
#include "core/app/file_test_fakes.h"
#include "core/automation/api_dispatcher.h"
#include "core/automation/api_method_frame.h"
#include "core/files/csv_files.h"
#include "core/files/file_api_methods.h"
#include "core/files/vba_project_fixture.h"
#include "core/store/autosave.h"
#include "core/store/workbook_store.h"
#include "core/support/clock.h"
#include "core/support/local_storage.h"
#include "core/support/manual_scheduler.h"
#include "core/support/memory_text_files.h"
#include "host/api_server.h"
#include "host/api_test_client.h"
#include "host/api_token.h"
#include "host/bridge_state.h"
#include "host/core_loop.h"

namespace vg {
namespace {

// Packs three bytes into 24 bits and writes them as four 6-bit letters: "ABC" gives "QUJD". A rest
// of one or two bytes is padded to four characters, so "A" gives "QQ==" and "AB" gives "QUI=".
std::string base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Written as i + 2 < size because size() - 2 would wrap around for texts shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts to unsigned char keep bytes from 0x80 up from spreading their sign bit over the
    // other two.
    const uint32_t n = static_cast<unsigned char>(bytes[i]) << 16 |
                       static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int s : {18, 12, 6, 0}) out.push_back(kAlphabet[(n >> s) & 63]);
  }
  if (i < bytes.size()) {
    uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out += i + 1 < bytes.size() ? std::string(1, kAlphabet[(n >> 6) & 63]) + "=" : std::string("==");
  }
  return out;
}

// Holds the whole chain from HTTP server to app state. The order of the members matters: later
// ones take references to earlier ones, and destruction runs in reverse, so the server goes first,
// then the core loop, then what the loop's tasks use.
class ApiFilesTest : public ::testing::Test {
 protected:
  static constexpr std::chrono::milliseconds kWait{2000};

  ApiFilesTest() {
    // The methods are registered before the server is created, so no request can meet a
    // half-filled registry.
    api::Installer in(registry, store, app);
    api::installFileApiMethods(in, flows, csv);
    ApiState state;
    state.bridge = bridge;
    // Queues the work for the core loop and returns without waiting; the answer reaches the
    // waiting request through the bridge. The payload is captured by value because the task can
    // run after this call has returned.
    state.emitter = [this](const std::string& payload) -> std::optional<std::string> {
      core.post([this, payload] { answerBridgeRequest(registry, payload, bridge); });
      return std::nullopt;
    };
    ApiServerOptions options;
    // Port 0 lets the system choose, so test runs side by side do not collide; send() asks the
    // server for the number it got.
    options.port = 0;
    options.threads = 2;
    options.replyWait = kWait;
    server = std::make_unique<ApiServer>(std::move(state), std::move(options));
  }
  // Stops the server while the loop, the registry and the bridge still exist, since its emitter
  // posts tasks that use them.
  ~ApiFilesTest() override { server->stop(); }

  testing::HttpReply send(const std::string& method, const std::string& target, const std::string& body = {},
                          bool json = true) {
    return testing::apiCall(server->port(), method, target, body, json);
  }
  template <class F>
  auto onCore(F f) {
    // Tests read the app state through this, on the loop that also runs the API methods, so that a
    // check does not race with a method.
    return testing::onLoop(core, std::move(f));
  }

  FakeClock clock{1'700'000'000'000};
  WorkbookStore store{clock};
  AppState app;
  ManualScheduler scheduler{clock};
  MemoryTextFiles localFiles;
  LocalStorage local{localFiles, scheduler};
  WorkbookAutosave autosave{store, local, scheduler, clock};
  testing::MemoryFiles files;
  testing::ScriptedDialogs dialogs;
  FileFlows flows{app, store, autosave, local, files, dialogs, scheduler, clock, [](const std::string&) {}};
  CsvFiles csv{app, store, files, dialogs, scheduler, [](const std::string&) {}};
  MethodRegistry registry;
  // Shared by the server's state, the tasks on the core loop and the test, which looks at its
  // pending count.
  std::shared_ptr<BridgeState> bridge = std::make_shared<BridgeState>();
  CoreLoop core;
  std::unique_ptr<ApiServer> server;
};

TEST_F(ApiFilesTest, TheRoutesAnswerAsDocumented) {
  struct Case {
    const char* name;
    std::string method, target, body;
    int status;
    std::string reply;
    // The POST rows with an empty body set this to false.
    bool json = true;
  };
  // The rows share one fixture and run in order: the file info row relies on the "new file" row
  // before it. In the raw strings \n stays two characters, which the JSON parser turns into a line
  // break. The preview rows also pin the defaults: without a sourceType the text is read as CSV,
  // and without a rawText it counts as empty, which is an error for JSON but gives one column and
  // no rows for CSV. In "QUJD*" the first four characters are valid, so the star alone causes the
  // error.
  const Case cases[] = {
      {"queries of a new workbook", "GET", "/api/import/queries", "", 200, R"({"result":[]})"},
      {"a preview with one step", "POST", "/api/import/preview",
       R"({"rawText":"a,b\n1,2","steps":[{"id":"u","type":"uppercaseHeaders"}]})", 200,
       R"({"result":{"sourceName":"Imported Data","headers":["A","B"],"rows":[[1,2]]}})"},
      {"a JSON preview of the wrong shape", "POST", "/api/import/preview",
       R"({"sourceType":"json","rawText":"{}"})", 500,
       R"({"error":"Error: JSON input must be an array of objects or an array of arrays."})"},
      {"JSON that is no JSON", "POST", "/api/import/preview", R"({"sourceType":"json"})", 500,
       R"({"error":"SyntaxError: Unexpected end of JSON input"})"},
      {"a blank CSV preview", "POST", "/api/import/preview", "{}", 200,
       R"({"result":{"sourceName":"Imported Data","headers":["Column 1"],"rows":[]}})"},
      {"steps that are not a list", "POST", "/api/import/preview", R"({"steps":"trim"})", 500,
       R"({"error":"TypeError: steps must be a list"})"},
      {"an XLSX has no project", "POST", "/api/import/xlsm-inspect",
       R"({"base64":")" + base64(vbafixture::workbookWith(nullptr)) + R"("})", 200,
       R"({"result":{"hasMacros":false,"moduleCount":0,"modules":[],"streamNames":[]}})"},
      {"base64 with a stray character", "POST", "/api/import/xlsm-inspect", R"({"base64":"QUJD*"})", 500,
       R"({"error":"Error: base64 is not valid base64 text"})"},
      {"ODS import", "POST", "/api/ods/import", "{}", 200,
       R"({"result":{"ok":false,"error":"ODS import not yet implemented"}})"},
      {"ODS export", "POST", "/api/ods/export", "[1]", 200,
       R"({"result":{"ok":false,"error":"ODS export not yet implemented"}})"},
      {"a CSV export without a body; the dialog is dismissed", "POST", "/api/export/csv", "", 500,
       R"({"error":"Error: Export cancelled"})", false},
      {"save without a path; Save As is dismissed", "POST", "/api/file/save", "", 500,
       R"({"error":"Error: Save cancelled"})", false},
      {"new file", "POST", "/api/file/new", "", 200, R"({"result":{"ok":true}})", false},
      {"its file info", "GET", "/api/file/info", "", 200,
       R"({"result":{"filePath":null,"fileName":"Untitled","isDirty":false}})"},
  };
  for (const Case& c : cases) {
    // Puts the row's name into a failure message, which would otherwise point at the same two
    // lines for the whole table.
    SCOPED_TRACE(c.name);
    const auto reply = send(c.method, c.target, c.body, c.json);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body, c.reply);
  }
  // Failed calls must release their entry in the bridge as well as successful ones; one left over
  // would show here.
  EXPECT_EQ(bridge->pendingCount(), 0u);
}

TEST_F(ApiFilesTest, MacroWorkbookAndTheBudget) {
  auto report = send("POST", "/api/import/xlsm-inspect",
                     "{\"base64\":\"" + base64(vbafixture::macroWorkbook()) + "\"}");
  // Stops the test at another status, because an error body has no "result" for the lookups below.
  ASSERT_EQ(report.status, 200);
  const Json result = Json::parse(report.body)["result"];
  EXPECT_EQ(result["moduleCount"], 3);
  EXPECT_EQ(result["modules"][0]["name"], "Module1");
  EXPECT_TRUE(result["projectText"].get<std::string>().starts_with("ID=\""));

  // A ragged text is budgeted at its padded size: 2,000 rows by 3,001 columns from a few kilobytes.
  std::string text = std::string(3000, ',') + "x";
  // Adds a backslash and an "n", not a line break, because the text is pasted into a JSON string.
  // The 1,999 breaks make 2,000 rows, so the padded size is 2,000 * 3,001 = 6,002,000 cells, above
  // the limit of 5,000,000, from 7,000 characters of text.
  for (int r = 1; r < 2000; ++r) text += "\\n";
  text += "x";
  auto over = send("POST", "/api/import/preview", R"({"rawText":")" + text + R"("})");
  EXPECT_EQ(over.status, 500);
  EXPECT_EQ(over.body,
            R"({"error":"ImportCellBudgetError: This file has too many cells to import (over 5,000,000)."})");
}

TEST_F(ApiFilesTest, SavedQueriesAreCheckedStoredAndDeleted) {
  // Has a member "extra" that the checks do not know. The list is compared as text further down,
  // so the record must come back with that member, and with its members in the order sent.
  const std::string query =
      R"({"id":"q1","name":"Q 1","sourceType":"csv","sourceName":"S","rawText":"a\n1","updatedAt":"2026-12-17T18:00:00.000Z","steps":[{"id":"trim","type":"trim"}],"extra":true})";
  EXPECT_EQ(send("POST", "/api/import/queries", R"({"query":)" + query + "}").body,
            R"({"result":{"ok":true}})");
  EXPECT_EQ(send("GET", "/api/import/queries").body, R"({"result":[)" + query + "]}");
  // Saving a query must not mark the workbook as changed.
  EXPECT_FALSE(onCore([&] { return app.isDirty(); }));

  struct Bad {
    std::string body, error;
  };
  // The first row has no query at all; the others break one rule each, so the message can be tied
  // to that rule. Step errors say "steps[]" without an index.
  const Bad bad[] = {
      {R"({})", "TypeError: query must be an import query record"},
      {R"({"query":{"id":"","name":"n","sourceType":"csv","sourceName":"s","rawText":"","updatedAt":"2026-01-01T00:00:00Z","steps":[]}})",
       "TypeError: query.id must be a text that is not empty"},
      {R"({"query":{"id":"x","name":"n","sourceType":"csv","sourceName":"s","rawText":"","updatedAt":"yesterday","steps":[]}})",
       "TypeError: query.updatedAt must be an ISO-8601 date and time"},
      {R"({"query":{"id":"x","name":"n","sourceType":"xls","sourceName":"s","rawText":"","updatedAt":"2026-01-01T00:00:00Z","steps":[]}})",
       "TypeError: query.sourceType must be \"csv\", \"json\" or \"xlsx\""},
      {R"({"query":{"id":"x","name":"n","sourceType":"csv","sourceName":"s","rawText":"","updatedAt":"2026-01-01T00:00:00Z","steps":[{"id":"a","type":"trim","config":3}]}})",
       "TypeError: query.steps[].config must be a text when present"},
  };
  for (const Bad& b : bad) {
    const auto reply = send("POST", "/api/import/queries", b.body);
    EXPECT_EQ(reply.status, 500);
    // Compared after parsing, because one of the messages contains quotes, which are escaped in
    // the raw body.
    EXPECT_EQ(Json::parse(reply.body)["error"], b.error);
  }
  // Just "q1" is there: none of the refused records was stored.
  EXPECT_EQ(onCore([&] { return app.importQueries().size(); }), 1u);

  // Deleting an id that does not exist is a success too, so a client may repeat a delete.
  EXPECT_EQ(send("POST", "/api/import/queries/delete", R"({"id":"unknown"})").body,
            R"({"result":{"ok":true}})");
  EXPECT_EQ(send("POST", "/api/import/queries/delete", R"({"id":"q1"})").body, R"({"result":{"ok":true}})");
  EXPECT_EQ(send("GET", "/api/import/queries").body, R"({"result":[]})");
}

}  // namespace
}  // namespace vg
