// The automation methods of sheet protection on the active sheet: get_protection, set_protection,
// protection:sheet, protection:cell_lock and protection:workbook. Parameters are checked in the order the
// clients rely on, then the password against the sheet's current record (off the core thread), and a
// change is applied only while the sheet still holds the hash that was checked. A change of the record or
// of a lock marks the workbook modified.
#include <string>

#include <cmath>

#include "core/automation/api_method_frame.h"
#include "core/model/feature_records.h"
#include "core/model/sheet_protection.h"
#include "core/rules/protection_dialog.h"
#include "core/rules/protection_service.h"
#include "core/support/utf.h"

namespace vg::api {
namespace {

[[noreturn]] void fail(const std::string& text) { throw std::invalid_argument(text); }

// A password: absent or null is the empty text.
std::string passwordOf(const Json& params, const std::string& method) {
  const Json& v = member(params, "password");
  if (v.is_null()) return {};
  if (!v.is_string()) fail(method + " 'password' must be a string when provided");
  const std::string& text = v.get_ref<const std::string&>();
  if (utf::length16(text) > kMaxProtectionPasswordLength)
    fail(method + " 'password' must be at most " + std::to_string(kMaxProtectionPasswordLength) + " characters");
  return text;
}

// The shape checks of a protection record sent by a client, in their order, named after the method.
void checkProtectionShape(const Json& protection, const std::string& method) {
  if (!protection.is_object() || !protection.contains("enabled") || !protection.at("enabled").is_boolean())
    fail(method + " requires a 'protection' object with a boolean 'enabled' field");
  if (protection.contains("passwordHash") && !protection.at("passwordHash").is_string())
    fail(method + " 'protection.passwordHash' must be a string when provided");
  for (std::string_view key : protectionAllowKeys) {
    const std::string name(key);
    if (protection.contains(name) && !protection.at(name).is_boolean())
      fail(method + " 'protection." + name + "' must be a boolean when provided");
  }
}

Json protectionOf(const WorkbookStore& store) {
  const auto& record = activeSheet(store).protection;
  return record && !record->is_null() ? *record : Json{{"enabled", false}};
}

// After the password check of the active sheet: `apply` runs when it passed, else "Incorrect password".
void withPassword(WorkbookStore& store, std::string password, ApiDone done, std::function<Json()> apply) {
  const std::string sheetId = activeSheet(store).id;
  store.checkProtectionPassword(sheetId, std::move(password), [&store, sheetId, done, apply](bool ok) {
    if (!ok || activeSheet(store).id != sheetId) return done(MethodResult::failure(std::string(kIncorrectPassword)));
    try {
      done(MethodResult::success(apply()));
    } catch (const std::exception& e) {
      done(MethodResult::failure(e.what()));
    }
  });
}

void setProtection(WorkbookStore& store, const Json& params, const std::string& method, ApiDone done) {
  const Json& protection = member(params, "protection");
  const bool given = !protection.is_null();
  if (given) checkProtectionShape(protection, method);
  withPassword(store, passwordOf(params, method), done, [&store, protection, given] {
    store.setSheetProtection(activeSheet(store).id, given ? protection : Json());
    return ok();
  });
}

}  // namespace

void installProtectionApiMethods(Installer& in) {
  WorkbookStore* st = &in.store();
  in.read("get_protection", [st](const Json&) { return protectionOf(*st); });
  in.addAsync("set_protection", Dirty::kAlways, [st](const Json& p, ApiDone done) {
    setProtection(*st, p, "set_protection", std::move(done));
  });
  // Without `protection` a read; with it (null included) a checked change.
  in.addAsync("protection:sheet", Dirty::kNever, [st, app = &in.app()](const Json& p, ApiDone done) {
    if (!p.is_object() || !p.contains("protection")) return done(MethodResult::success(protectionOf(*st)));
    checkProtectionShape(p.at("protection"), "protection:sheet");
    setProtection(*st, p, "protection:sheet", [app, done](MethodResult r) {
      if (r.ok) app->setDirty(true);
      done(std::move(r));
    });
  });
  in.addAsync("protection:cell_lock", Dirty::kNever, [st, app = &in.app()](const Json& p, ApiDone done) {
    const auto wholeFromZero = [](const Json& v) {
      if (!v.is_number()) return false;
      const double d = v.get<double>();
      return std::isfinite(d) && d == std::floor(d) && d >= 0;
    };
    if (!wholeFromZero(member(p, "row")) || !wholeFromZero(member(p, "col")))
      fail("protection:cell_lock requires non-negative integer 'row' and 'col'");
    const double rowNumber = member(p, "row").get<double>(), colNumber = member(p, "col").get<double>();
    if (rowNumber > double(kMaxIndex) || colNumber > double(kMaxIndex))
      fail("protection:cell_lock 'row' and 'col' must be at most 2147483647");
    const auto row = static_cast<int64_t>(rowNumber), col = static_cast<int64_t>(colNumber);
    const Json& locked = member(p, "locked");
    if (!locked.is_null() && !locked.is_boolean()) fail("protection:cell_lock 'locked' must be a boolean when provided");
    const auto r = static_cast<int32_t>(row), c = static_cast<int32_t>(col);
    const Cell* cell = activeSheet(*st).cells.find(packKey(static_cast<uint32_t>(r), static_cast<uint32_t>(c)));
    const bool state = !(cell && cell->locked() == false);
    if (!locked.is_null() && locked.get<bool>() == state) return done(MethodResult::success(Json{{"ok", true}, {"locked", state}}));
    withPassword(*st, passwordOf(p, "protection:cell_lock"), [app, done](MethodResult res) {
      if (res.ok) app->setDirty(true);
      done(std::move(res));
    }, [st, r, c] {
      st->toggleCellLock(r, c);
      const Cell* now = activeSheet(*st).cells.find(packKey(static_cast<uint32_t>(r), static_cast<uint32_t>(c)));
      return Json{{"ok", true}, {"locked", !(now && now->locked() == false)}};
    });
  });
  in.addAsync("protection:workbook", Dirty::kNever, [](const Json&, ApiDone done) {
    done(MethodResult::failure("Workbook-level protection not yet implemented"));
  });
}

}  // namespace vg::api
