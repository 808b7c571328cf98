// The protection methods: their checks and texts in order, the password check against the active sheet's
// record, what each stores, and the modified flag.
#include <gtest/gtest.h>

#include "core/automation/api_method_frame.h"
#include "core/automation/api_test_world.h"
#include "core/rules/protection_service.h"
#include "core/support/manual_scheduler.h"

namespace vg::testing {
namespace {

// "djb2$1b7c2beb" is the password "secret".
const Json kProtected{{"enabled", true}, {"passwordHash", "djb2$1b7c2beb"}, {"allowSort", true}};

// A workbook whose password checks run on a hand-driven scheduler, so a test decides when they
// finish. The members are declared in dependency order: the scheduler holds the clock and the
// service takes the scheduler, so reordering them would pass references to objects not yet built.
struct ProtectedWorld : World {
  FakeClock workerClock;
  ManualScheduler scheduler{workerClock};
  RulesProtectionService service{scheduler};
  ProtectedWorld() {
    store.setProtectionService(&service);
    api::Installer in(registry, store, app);
    api::installProtectionApiMethods(in);
  }
  // The store belongs to the base and outlives the service, so the pointer is cleared before the
  // service is destroyed.
  ~ProtectedWorld() { store.setProtectionService(nullptr); }
  // Password checks finish only when the scheduler runs, so runReady must come between the
  // dispatch and reading the result. A method that never answers yields the failure "no reply"
  // instead of an empty optional.
  MethodResult run(const std::string& method, const Json& params) {
    std::optional<MethodResult> out;
    dispatchApiMethod(registry, method, params, [&](MethodResult r) { out = std::move(r); });
    scheduler.runReady();
    return out.value_or(MethodResult::failure("no reply"));
  }
};

// Each case gets a fresh sheet protected with "secret". Cases with several bad values pin which
// check comes first: a passwordHash of 5 beside an allowSort of 1 reports the hash. The value
// 2147483648.0 passes the whole-number check and fails only the upper limit.
TEST(ProtectionMethods, RefusalsInTheirOrder) {
  const struct {
    const char* method;
    Json params;
    const char* error;
  } cases[] = {
      {"protection:sheet", {{"protection", nullptr}}, "protection:sheet requires a 'protection' object with a boolean 'enabled' field"},
      {"protection:sheet", {{"protection", {{"enabled", "yes"}, {"passwordHash", 5}}}},
       "protection:sheet requires a 'protection' object with a boolean 'enabled' field"},
      {"protection:sheet", {{"protection", {{"enabled", true}, {"passwordHash", 5}, {"allowSort", 1}}}},
       "protection:sheet 'protection.passwordHash' must be a string when provided"},
      {"protection:sheet", {{"protection", {{"enabled", true}, {"allowFilter", 1}, {"allowSort", 1}}}},
       "protection:sheet 'protection.allowSort' must be a boolean when provided"},  // the keys' order decides
      {"protection:sheet", {{"protection", {{"enabled", false}}}, {"password", "wrong"}}, "Incorrect password"},
      {"set_protection", {{"protection", {{"enabled", true}, {"passwordHash", false}}}},
       "set_protection 'protection.passwordHash' must be a string when provided"},
      {"set_protection", {{"password", "wrong"}}, "Incorrect password"},
      {"protection:cell_lock", {{"row", -1}, {"col", 0}}, "protection:cell_lock requires non-negative integer 'row' and 'col'"},
      {"protection:cell_lock", {{"row", 1.5}, {"col", 0}}, "protection:cell_lock requires non-negative integer 'row' and 'col'"},
      {"protection:cell_lock", {{"row", 0}}, "protection:cell_lock requires non-negative integer 'row' and 'col'"},
      {"protection:cell_lock", {{"row", 0}, {"col", 2147483648.0}}, "protection:cell_lock 'row' and 'col' must be at most 2147483647"},
      {"protection:cell_lock", {{"row", 0}, {"col", 0}, {"locked", "no"}}, "protection:cell_lock 'locked' must be a boolean when provided"},
      {"protection:cell_lock", {{"row", 0}, {"col", 0}, {"password", "wrong"}}, "Incorrect password"},
      {"protection:workbook", {{"protection", {{"enabled", true}}}}, "Workbook-level protection not yet implemented"},
  };
  for (const auto& c : cases) {
    ProtectedWorld w;
    w.store.setSheetProtection(w.id(0), kProtected);
    w.app.setDirty(false);
    MethodResult r = w.run(c.method, c.params);
    EXPECT_FALSE(r.ok) << c.method << " " << c.params.dump();
    // The prefix is expected both for checks that throw and for failures passed to the callback,
    // such as a wrong password.
    EXPECT_EQ(r.error, std::string("Error: ") + c.error) << c.params.dump();
    EXPECT_EQ(*w.sheet().protection, kProtected);
    // A1 starts with no lock setting, which counts as locked. A toggle that slipped past a refusal
    // would leave false here.
    EXPECT_EQ(w.sheet().cells.find(at("A1"))->locked(), std::nullopt);
    EXPECT_FALSE(w.app.isDirty());
  }
}

// The steps share one workbook and depend on their order: the record stored first supplies the
// hash that the later lock and removal calls are checked against.
TEST(ProtectionMethods, ReadSetAndLock) {
  ProtectedWorld w;
  EXPECT_EQ(w.run("get_protection", {}).value, Json({{"enabled", false}}));
  // Unprotected: any password, or none, sets the record as sent.
  Json sent = kProtected;
  // The shape check does not look at this key, so reading it back shows that the record is stored
  // whole rather than rebuilt from known fields.
  sent["note"] = "kept";
  MethodResult r = w.run("protection:sheet", {{"protection", sent}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, api::ok());
  // The method is registered as never marking the workbook modified, so the flag comes from its
  // own callback after a successful change.
  EXPECT_TRUE(w.app.isDirty());
  EXPECT_EQ(w.run("get_protection", {}).value, sent);  // the hash included
  EXPECT_EQ(w.run("protection:sheet", {}).value, sent);

  w.app.setDirty(false);
  // The lock asked for is the cell's state already: no password needed.
  r = w.run("protection:cell_lock", {{"row", 0}, {"col", 0}, {"locked", true}});
  EXPECT_EQ(r.value, Json({{"ok", true}, {"locked", true}}));
  EXPECT_FALSE(w.app.isDirty());
  // Without "locked" the call is a toggle and always needs the password. A1 counts as locked, so
  // it becomes false.
  r = w.run("protection:cell_lock", {{"row", 0}, {"col", 0}, {"password", "secret"}});
  EXPECT_EQ(r.value, Json({{"ok", true}, {"locked", false}}));
  EXPECT_TRUE(w.app.isDirty());
  // Nothing here has unlocked this position, and even a missing cell counts as locked, so asking
  // for false is a real change.
  r = w.run("protection:cell_lock", {{"row", 5}, {"col", 5}, {"locked", false}, {"password", "secret"}});
  EXPECT_EQ(r.value, Json({{"ok", true}, {"locked", false}}));

  // set_protection without a record removes it once the password is right.
  r = w.run("set_protection", {{"password", "secret"}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(w.run("get_protection", {}).value, Json({{"enabled", false}}));
  EXPECT_FALSE(isSheetProtected(w.sheet()));
}

}  // namespace
}  // namespace vg::testing
