#include "core/external/trust_gate.h"

#include <gtest/gtest.h>

namespace vg {
namespace {

using Cap = ExternalCapability;

TEST(TrustGate, BlockedAttemptsAreCountedAndNewCapabilitiesAnnounced) {
  ExternalTrustGate gate("r");
  int told = 0;
  gate.subscribe([&](const auto&) { ++told; });
  EXPECT_FALSE(gate.isTrusted());  // every run starts untrusted

  EXPECT_FALSE(gate.admit(Cap::kNetwork));
  EXPECT_EQ(told, 1);
  const auto first = gate.snapshot();
  EXPECT_EQ(first->blockedCount, 1);
  EXPECT_EQ(gate.snapshot(), first);  // the same object between changes

  EXPECT_FALSE(gate.admit(Cap::kNetwork));
  EXPECT_EQ(told, 1);  // a known capability raises the count without waking readers
  EXPECT_NE(gate.snapshot(), first);
  EXPECT_EQ(gate.snapshot()->blockedCount, 2);

  for (int i = 0; i < 1500; ++i) gate.admit(Cap::kNetwork);
  const auto capped = gate.snapshot();
  EXPECT_EQ(capped->blockedCount, kMaxBlockedCount);
  gate.admit(Cap::kNetwork);
  EXPECT_EQ(gate.snapshot(), capped);  // nothing changes at the cap

  gate.admit(Cap::kCode);  // a new capability is still listed and announced
  EXPECT_EQ(told, 2);
  EXPECT_EQ(gate.snapshot()->blockedCount, kMaxBlockedCount);
  EXPECT_EQ(gate.snapshot()->toJson(),
            (Json{{"trusted", false},
                  {"blocked", {"network", "code"}},
                  {"blockedCount", 1000},
                  {"descriptions",
                   {{"network",
                     "make network requests to servers this file chooses (IMPORTDATA, IMPORTHTML, IMPORTFEED, "
                     "IMPORTCSV, IMPORTTEXT, WEBSERVICE)"},
                    {"code", "execute code contained in this file on your computer (=JS)"}}}}));

  // Enabling trusts the workbook and empties the list; a second enable changes nothing.
  EXPECT_TRUE(gate.trustCurrentWorkbook());
  EXPECT_EQ(told, 3);
  EXPECT_TRUE(gate.snapshot()->blocked.empty());
  EXPECT_TRUE(gate.admit(Cap::kAi));
  EXPECT_FALSE(gate.trustCurrentWorkbook());
  EXPECT_EQ(told, 3);
}

TEST(TrustGate, TokensNameOneLoadOfOneRun) {
  ExternalTrustGate gate("abc");
  EXPECT_EQ(gate.workbookToken(), "wbt1:abc:1");  // minted at start
  gate.markWorkbookTrusted();
  const std::string trustedToken = gate.workbookToken();
  EXPECT_EQ(trustedToken, "wbt1:abc:2");
  EXPECT_EQ(gate.classifyWorkbookToken(trustedToken), LoadTrust::kInherit);

  ExternalTrustGate otherRun("def");
  otherRun.markWorkbookTrusted();
  struct Case {
    std::string token;
    LoadTrust expected;
  } cases[] = {{"", LoadTrust::kExternal},
               {"wbt1:abc:1", LoadTrust::kExternal},  // an earlier load
               {otherRun.workbookToken(), LoadTrust::kExternal}};
  for (const Case& c : cases) EXPECT_EQ(gate.classifyWorkbookToken(c.token), c.expected) << c.token;

  gate.markWorkbookUntrusted();
  EXPECT_EQ(gate.classifyWorkbookToken(gate.workbookToken()), LoadTrust::kExternal);
  // Enabling keeps the token, so a snapshot taken before it inherits the trust afterwards.
  const std::string untrustedToken = gate.workbookToken();
  gate.trustCurrentWorkbook();
  EXPECT_EQ(gate.workbookToken(), untrustedToken);
  EXPECT_EQ(gate.classifyWorkbookToken(untrustedToken), LoadTrust::kInherit);

  const std::string id = makeTrustRunId();
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(id, makeTrustRunId());
}

}  // namespace
}  // namespace vg
