// The password check plugged into the store: verification off the core thread, the dialog's protect and
// unprotect, and a change of the record while a check runs (the old password must not lift the new record).
#include "core/rules/protection_service.h"

#include <gtest/gtest.h>

#include "core/rules/protection_dialog.h"
#include "core/rules/protection_hash.h"
#include "core/store/store_test_fixture.h"
#include "core/support/manual_scheduler.h"

namespace vg {
namespace {

class ProtectionTest : public testing::StoreFixture {
 protected:
  ProtectionTest() {
    store.setProtectionService(&service);
    installProtectionMethods(registry, store, scheduler, [this] { ++modified; });
  }
  ~ProtectionTest() override { store.setProtectionService(nullptr); }

  // Calls a channel method and runs the offloaded work; answers the reply's value.
  Json call(const std::string& method, const Json& params = Json::object()) {
    std::optional<MethodResult> out;
    registry.call(method, params, [&](MethodResult r) { out = std::move(r); });
    scheduler.runReady();
    EXPECT_TRUE(out && out->ok) << method << (out ? out->error : " gave no answer");
    return out ? out->value : Json();
  }
  const Json& record() { return *sheet().protection; }

  FakeClock clock2;
  ManualScheduler scheduler{clock2};
  RulesProtectionService service{scheduler};
  MethodRegistry registry;
  int modified = 0;
};

TEST_F(ProtectionTest, ProtectWithAPasswordThenUnprotect) {
  EXPECT_EQ(call("protectSheetDialog")["mode"], "protect");
  EXPECT_EQ(call("protectSheetDialog")["text"],
            "Protect sheet \"Sheet 1\" to prevent unwanted changes. Optionally set a password.");
  EXPECT_EQ(call("protectSheetFromDialog", {{"password", "pw"}, {"confirm", "px"}}),
            Json({{"error", "Passwords do not match"}}));
  EXPECT_FALSE(isSheetProtected(sheet()));

  EXPECT_EQ(call("protectSheetFromDialog", {{"password", "pw"}, {"confirm", "pw"}, {"flags", {{"allowSort", true}}}}),
            Json({{"ok", true}}));
  EXPECT_EQ(modified, 1);
  ASSERT_TRUE(isSheetProtected(sheet()));
  EXPECT_TRUE(record()["passwordHash"].get<std::string>().starts_with("pbkdf2$100000$"));
  EXPECT_EQ(record()["allowSort"], true);
  EXPECT_EQ(record()["allowFilter"], true);  // the default of an unsent flag
  EXPECT_EQ(record()["allowFormatCells"], false);

  const Json state = call("protectSheetDialog");
  EXPECT_EQ(state["title"], "Unprotect Sheet");
  EXPECT_EQ(state["hasPassword"], true);
  EXPECT_EQ(state["text"], "Sheet \"Sheet 1\" is currently protected. Enter password to unprotect.");

  EXPECT_EQ(call("unprotectSheetFromDialog", {{"password", "wrong"}}), Json({{"error", "Incorrect password"}}));
  EXPECT_TRUE(isSheetProtected(sheet()));
  EXPECT_EQ(call("unprotectSheetFromDialog", {{"password", "pw"}}), Json({{"ok", true}}));
  EXPECT_FALSE(isSheetProtected(sheet()));
  EXPECT_EQ(modified, 2);
  // The disabled record stays in memory: protecting again starts from its flags.
  EXPECT_EQ(call("protectSheetDialog")["flags"]["allowSort"], true);
}

TEST_F(ProtectionTest, WithoutAPasswordAnyPasswordUnprotects) {
  EXPECT_EQ(call("protectSheetFromDialog", {{"password", ""}, {"confirm", "typed anyway"}}), Json({{"ok", true}}));
  EXPECT_FALSE(record().contains("passwordHash"));
  EXPECT_EQ(call("protectSheetDialog")["text"], "Sheet \"Sheet 1\" is currently protected. Click Unprotect to remove protection.");
  EXPECT_EQ(call("unprotectSheetFromDialog", {{"password", "anything"}}), Json({{"ok", true}}));
  EXPECT_FALSE(isSheetProtected(sheet()));
}

TEST_F(ProtectionTest, APasswordForAnOldRecordDoesNotLiftANewOne) {
  store.setSheetProtection(sheet().id, Json{{"enabled", true}, {"passwordHash", hashProtectionPassword("old")}});
  scheduler.holdWork(true);
  std::optional<bool> answer;
  store.checkProtectionPassword(sheet().id, "old", [&](bool ok) { answer = ok; });
  std::optional<bool> unprotected;
  store.unprotectSheet(sheet().id, "old", [&](bool ok) { unprotected = ok; });
  // While the checks run, the sheet is protected anew with another password.
  store.setSheetProtection(sheet().id, Json{{"enabled", true}, {"passwordHash", hashProtectionPassword("new")}});
  scheduler.holdWork(false);
  scheduler.releaseWork();
  EXPECT_EQ(answer, false);
  EXPECT_EQ(unprotected, false);
  EXPECT_TRUE(isSheetProtected(sheet()));

  answer.reset();
  store.checkProtectionPassword(sheet().id, "new", [&](bool ok) { answer = ok; });
  scheduler.runReady();
  EXPECT_EQ(answer, true);
}

TEST_F(ProtectionTest, HashingIsAMethodOffTheCoreThread) {
  scheduler.holdWork(true);
  std::optional<MethodResult> out;
  registry.call("hashProtectionPassword", {{"password", "pw"}}, [&](MethodResult r) { out = std::move(r); });
  EXPECT_FALSE(out);  // nothing is derived on the calling thread
  scheduler.holdWork(false);
  scheduler.releaseWork();
  ASSERT_TRUE(out && out->ok);
  EXPECT_TRUE(verifyProtectionPassword("pw", out->value.get<std::string>()));
  // Longer passwords are refused.
  registry.call("hashProtectionPassword", {{"password", std::string(1025, 'x')}}, [&](MethodResult r) { out = std::move(r); });
  EXPECT_FALSE(out->ok);
}

}  // namespace
}  // namespace vg
