#include "core/external/ai_service.h"

#include <gtest/gtest.h>

#include "core/app/memory_key_value_store.h"
#include "core/external/demo_workbook.h"
#include "core/external/memory_secret_store.h"
#include "core/model/number_format.h"
#include "core/store/workbook_store.h"
#include "core/support/manual_scheduler.h"

namespace vg {
namespace {

// A provider that answers every request with its reply text (or a failure) and keeps what it was sent.
class FakeProvider final : public HttpClient {
 public:
  HttpResult send(const HttpRequest& request) override {
    sent.push_back(request);
    if (!failure.empty()) return HttpResult::fail(HttpFailureKind::kNetwork, failure);
    Json reply{{"choices", Json::array({Json{{"message", Json{{"content", replyText}}}}})}};
    return HttpResult::ok({200, "OK", reply.dump()});
  }
  std::string replyText = "the reply";
  std::string failure;
  std::vector<HttpRequest> sent;
};

// The store behind the real gate, resolvers and AI service, with a fake provider.
class AiServiceTest : public ::testing::Test {
 protected:
  AiServiceTest() {
    store.setTrustGate(&gate);
    resolvers.installInto(store.engineHooks());
    ExternalResolverSet set;
    set.onResolved = [this] { store.recalcActiveSheetAfterResolve(); };
    resolvers.configure(std::move(set));
    ai.install(store, resolvers);
  }
  ~AiServiceTest() override { store.setTrustGate(nullptr); }

  void configure() {
    ASSERT_EQ(saveAiConfig(&settings, &secrets, Json{{"endpoint", "http://127.0.0.1:9/v1"}}), std::nullopt);
  }
  void type(int32_t row, int32_t col, std::string_view text) { store.setCellValue(row, col, text); }
  CellValue shown(int32_t row, int32_t col) {
    const Cell* cell = store.state().activeSheet()->cells.find(packKey(row, col));
    return cell ? cell->shownValue() : CellValue();
  }
  void loadDemo(LoadTrust trust) { store.loadSheets(buildSampleWorkbook(), LoadOptions{trust}); }

  FakeClock clock{1'700'000'000'000};
  ManualScheduler scheduler{clock};
  WorkbookStore store{clock};
  ExternalTrustGate gate{"run"};
  ExternalResolvers resolvers{gate, scheduler};
  MemoryKeyValueStore settings;
  MemorySecretStore secrets;
  std::shared_ptr<FakeProvider> provider = std::make_shared<FakeProvider>();
  AiService ai{&settings, &secrets, provider, scheduler};
};

TEST_F(AiServiceTest, WithoutAProviderTheCellWaitsAndNothingIsBlockedOrSent) {
  type(0, 0, "=AI(\"hi\")");
  type(1, 0, "=AI(\"\")");
  scheduler.advance(kLandingBatchMs);
  EXPECT_EQ(shown(0, 0), CellValue(err::kGettingData));
  EXPECT_EQ(shown(1, 0), CellValue(err::kValue));
  EXPECT_TRUE(gate.snapshot()->blocked.empty());
  EXPECT_TRUE(provider->sent.empty());

  // Configuring does not recalculate; the next evaluation meets the gate of the untrusted workbook.
  configure();
  EXPECT_EQ(shown(0, 0), CellValue(err::kGettingData));
  store.recalcAll();
  EXPECT_EQ(shown(0, 0), CellValue(err::kBlocked));
  EXPECT_EQ(gate.snapshot()->blocked, std::vector{ExternalCapability::kAi});
  EXPECT_TRUE(provider->sent.empty());
}

TEST_F(AiServiceTest, TrustedCellShowsTheReplyOnceItLandsWithTheContextSent) {
  configure();
  gate.markWorkbookTrusted();
  type(0, 0, "1");
  type(0, 1, "x");
  type(1, 0, "2");
  type(2, 0, "=AI(\"Summarise\", A1:B2)");
  EXPECT_EQ(shown(2, 0), CellValue(err::kGettingData));
  scheduler.advance(kLandingBatchMs);
  EXPECT_EQ(shown(2, 0), CellValue("the reply"));
  ASSERT_EQ(provider->sent.size(), 1u);
  EXPECT_EQ(provider->sent[0].url, "http://127.0.0.1:9/v1/chat/completions");
  EXPECT_NE(provider->sent[0].body.find(R"("content":"Summarise\n\nContext:\n1\tx\n2\t")"), std::string::npos)
      << provider->sent[0].body;

  // A scalar context is its text; a blank one sends the prompt alone.
  type(3, 0, "=AI(\"Q\", 2.5)");
  type(4, 0, "=AI(\"R\", \"  \")");
  scheduler.advance(kLandingBatchMs);
  ASSERT_EQ(provider->sent.size(), 3u);
  EXPECT_NE(provider->sent[1].body.find(R"("content":"Q\n\nContext:\n2.5")"), std::string::npos);
  EXPECT_NE(provider->sent[2].body.find(R"("content":"R"}])"), std::string::npos) << provider->sent[2].body;
}

TEST_F(AiServiceTest, BlankRepliesAndFailuresShowError) {
  configure();
  gate.markWorkbookTrusted();
  provider->replyText = "   ";
  type(0, 0, "=AI(\"blank\")");
  scheduler.advance(kLandingBatchMs);
  EXPECT_EQ(shown(0, 0), CellValue(err::kError));
  provider->failure = "connection refused";
  type(1, 0, "=AI(\"down\")");
  scheduler.advance(kLandingBatchMs);
  EXPECT_EQ(shown(1, 0), CellValue(err::kError));
  // A context too large to send never leaves the program.
  provider->failure.clear();
  const std::string block(32000, 'x');
  for (int32_t row = 10; row < 150; ++row) type(row, 0, block);
  const size_t sentBefore = provider->sent.size();
  type(2, 0, "=AI(\"big\", A11:A150)");
  scheduler.advance(kLandingBatchMs);
  EXPECT_EQ(shown(2, 0), CellValue(err::kError));
  EXPECT_EQ(provider->sent.size(), sentBefore);
}

TEST_F(AiServiceTest, DemoSheetAnswersFromTheCannedTableOnly) {
  loadDemo(LoadTrust::kTrusted);
  scheduler.advance(kLandingBatchMs);
  EXPECT_EQ(store.state().activeSheetId, demoSheetId);
  for (int32_t i = 0; i < 3; ++i)
    EXPECT_EQ(shown(15 + i, 1), CellValue(std::string(demoAiResults[i].result)));
  EXPECT_TRUE(provider->sent.empty());
  EXPECT_TRUE(gate.snapshot()->blocked.empty());
  const Cell* growth = store.state().activeSheet()->cells.find(packKey(12, 1));
  ASSERT_NE(growth, nullptr);
  EXPECT_EQ(formatValue(growth->shownValue(), "0%"), "79%");
  EXPECT_EQ(shown(10, 3), CellValue(45300.0));  // SUM of the profits

  // An edited prompt leaves the table: the normal way (no provider: waiting).
  type(15, 1, "=AI(\"Summarize the trend\")");
  EXPECT_EQ(shown(15, 1), CellValue(err::kGettingData));
  // Same prompt with a context: no match either.
  type(19, 1, "=AI(\"Classify this business as B2B or B2C in one word\", A5)");
  EXPECT_EQ(shown(19, 1), CellValue(err::kGettingData));

  // A reopened demo is untrusted but still answered from the table.
  loadDemo(LoadTrust::kExternal);
  EXPECT_EQ(shown(16, 1), CellValue("B2B"));
  EXPECT_TRUE(gate.snapshot()->blocked.empty());
}

TEST_F(AiServiceTest, TheDemoFormulasOnAnotherSheetGetNoCannedAnswer) {
  configure();
  gate.markWorkbookTrusted();
  type(0, 0, "=AI(\"Classify this business as B2B or B2C in one word\")");
  scheduler.advance(kLandingBatchMs);
  EXPECT_EQ(shown(0, 0), CellValue("the reply"));
  EXPECT_EQ(provider->sent.size(), 1u);
}

TEST_F(AiServiceTest, SampleWorkbookLayout) {
  const WorkbookData demo = buildSampleWorkbook();
  ASSERT_EQ(demo.sheets.size(), 1u);
  const Sheet& sheet = demo.sheets[0];
  EXPECT_EQ(sheet.id, "demo-sample-workbook");
  EXPECT_EQ(sheet.name, "Demo");
  EXPECT_EQ(demo.styles.size(), 7u);
  const Cell* b16 = sheet.cells.find(packKey(15, 1));
  ASSERT_NE(b16, nullptr);
  EXPECT_EQ(b16->formula(), "AI(\"Summarize the six-month revenue trend in one sentence\")");
  EXPECT_EQ(b16->styleIndex(), 6);
  EXPECT_EQ(b16->comment(), std::string(kDemoAiComment));
  EXPECT_EQ(sheet.columns.at(1).width, 320);
  EXPECT_EQ(sheet.rows.at(1).height, 44);
  EXPECT_EQ(sheet.rows.at(17).height, 48);
  ASSERT_TRUE(sheet.mergedCells);
  EXPECT_EQ(sheet.mergedCells->at(1), (MergedRange{1, 0, 1, 7}));
  EXPECT_EQ(lookupDemoAiResult("Classify this business as B2B or B2C in one word", "", false), std::nullopt);
}

TEST_F(AiServiceTest, FormulaCompletionForTheActiveCell) {
  configure();
  type(0, 2, "120");
  type(1, 1, "Total");
  type(1, 0, "=1/0");
  store.setActive(1, 2);
  provider->replyText = "Sure!\nFORMULA: =SUM(C1:C1)";
  std::optional<MethodResult> result;
  ai.formulaCompletion(store, std::string("SU"), [&](MethodResult r) { result = std::move(r); });
  scheduler.advance(kLandingBatchMs);
  ASSERT_TRUE(result);
  ASSERT_TRUE(result->ok) << result->error;
  EXPECT_EQ(result->value, Json({{"formula", "=SUM(C1:C1)"}}));
  const std::string& body = provider->sent.at(0).body;
  EXPECT_NE(
      body.find(
          R"(Active cell: C2\nThe user started typing (after '='): \"SU\"\nNearby cells for context:\n- C1=120\n- B2=Total\n- A2=#DIV/0!\n\n)"),
      std::string::npos)
      << body;

  provider->replyText = "I am not sure.";
  result.reset();
  ai.formulaCompletion(store, std::nullopt, [&](MethodResult r) { result = std::move(r); });
  scheduler.advance(kLandingBatchMs);
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->ok);
  EXPECT_EQ(result->error, "The AI reply held no formula");
}

TEST(CompletionNeighbors, OnlyCellsThatExistAndShowAValue) {
  Sheet sheet = createSheet("s", "S");
  sheet.cells.set(packKey(0, 0), Cell(CellValue(1.5)));            // A1: two rows above A3
  sheet.cells.set(packKey(2, 0), Cell(CellValue(std::string())));  // A3: empty text, skipped
  sheet.cells.set(packKey(2, 1), Cell(CellValue(true)));           // B3: one column left of C3
  EXPECT_EQ(completionNeighbors(sheet, 2, 2), (std::vector<std::string>{"B3=true"}));
  EXPECT_EQ(completionNeighbors(sheet, 2, 0), (std::vector<std::string>{"A1=1.5"}));
  EXPECT_TRUE(completionNeighbors(sheet, 0, 0).empty());
}

}  // namespace
}  // namespace vg
