// The automation methods of sheet protection on the active sheet: get_protection, set_protection,
// protection:sheet, protection:cell_lock and protection:workbook. Parameters are checked in the order the
// clients rely on, then the password against the sheet's current record (off the core thread), and a
// change is applied only while the sheet still holds the hash that was checked. A change of the record or
// of a lock marks the workbook modified.
#include <cmath>
#include <string>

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

// Sets the active sheet's record to `protection` as sent once the password passed; without one (absent or
// null) the record is removed.
void setProtection(WorkbookStore& store, const Json& params, const std::string& method, ApiDone done) {
  const Json& protection = member(params, "protection");
  if (!protection.is_null()) checkProtectionShape(protection, method);
  withPassword(store, passwordOf(params, method), std::move(done), [&store, protection] {
    store.setSheetProtection(activeSheet(store).id, protection);
    return ok();
  });
}

// A cell is locked unless its record says locked false; a missing cell is locked.
bool lockedAt(const WorkbookStore& store, int32_t row, int32_t col) {
  const Cell* cell = activeSheet(store).cells.find(packKey(static_cast<uint32_t>(row), static_cast<uint32_t>(col)));
  return !(cell && cell->locked() == false);
}

// A whole number of at least 0.
bool wholeFromZero(const Json& v) {
  if (!v.is_number()) return false;
  const double d = v.get<double>();
  return std::isfinite(d) && d == std::floor(d) && d >= 0;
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
    if (p.at("protection").is_null()) checkProtectionShape(p.at("protection"), "protection:sheet");
    setProtection(*st, p, "protection:sheet", [app, done](MethodResult r) {
      if (r.ok) app->setDirty(true);
      done(std::move(r));
    });
  });
  in.addAsync("protection:cell_lock", Dirty::kNever, [st, app = &in.app()](const Json& p, ApiDone done) {
    const Json &rowParam = member(p, "row"), &colParam = member(p, "col");
    if (!wholeFromZero(rowParam) || !wholeFromZero(colParam))
      fail("protection:cell_lock requires non-negative integer 'row' and 'col'");
    if (rowParam.get<double>() > double(kMaxIndex) || colParam.get<double>() > double(kMaxIndex))
      fail("protection:cell_lock 'row' and 'col' must be at most 2147483647");
    const auto row = static_cast<int32_t>(rowParam.get<double>()), col = static_cast<int32_t>(colParam.get<double>());
    const Json& locked = member(p, "locked");
    if (!locked.is_null() && !locked.is_boolean()) fail("protection:cell_lock 'locked' must be a boolean when provided");
    const bool state = lockedAt(*st, row, col);
    if (!locked.is_null() && locked.get<bool>() == state)
      return done(MethodResult::success(Json{{"ok", true}, {"locked", state}}));
    withPassword(
        *st, passwordOf(p, "protection:cell_lock"),
        [app, done](MethodResult res) {
          if (res.ok) app->setDirty(true);
          done(std::move(res));
        },
        [st, row, col] {
          st->toggleCellLock(row, col);
          return Json{{"ok", true}, {"locked", lockedAt(*st, row, col)}};
        });
  });
  in.addAsync("protection:workbook", Dirty::kNever, [](const Json&, ApiDone done) {
    done(MethodResult::failure("Workbook-level protection not yet implemented"));
  });
}

}  // namespace vg::api
