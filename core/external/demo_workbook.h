// The demo workbook: one sheet of sample monthly figures with formulas and three =AI cells whose answers
// are canned, so the =AI cells can be seen without any provider, key or network. While the demo sheet
// (recognised by its id) is being evaluated, the AI hook answers those three prompts from demoAiResults
// instead of asking a provider. Pure; any thread.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "core/model/workbook_file.h"

namespace vg {

inline constexpr std::string_view sampleWorkbookTitle = "Sample Workbook — Demo";
inline constexpr std::string_view demoSheetId = "demo-sample-workbook";
inline constexpr std::string_view kDemoNotice =
    "DEMO DATA — the =AI() cells below show pre-computed sample results, not a live model. Add an AI "
    "provider key in Settings to run =AI() for real.";
inline constexpr std::string_view kDemoAiComment =
    "Demo: pre-computed sample result (not a live model). Configure an AI provider in Settings to run =AI() "
    "live.";

struct DemoAiResult {
  std::string_view prompt;
  std::string_view context;
  std::string_view result;
};

inline constexpr std::array<DemoAiResult, 3> demoAiResults{{
    {"Summarize the six-month revenue trend in one sentence", "",
     "Revenue climbed steadily every month, from 12,000 in January to 21,500 in June — about 79% growth over "
     "the half-year."},
    {"Classify this business as B2B or B2C in one word", "", "B2B"},
    {"Suggest one action to improve next quarter's profit", "",
     "Hold expense growth flat: costs rose ~20% while revenue rose ~79%, so keeping spend steady would widen "
     "margins next quarter."},
}};

// The demo sheet (active, the only one) and a fresh copy of its seven styles.
WorkbookData buildSampleWorkbook();

// The canned answer for exactly this prompt and context, when the demo sheet is being evaluated.
std::optional<std::string_view> lookupDemoAiResult(std::string_view prompt, std::string_view context,
                                                   bool demoSheetEvaluating);

}  // namespace vg
