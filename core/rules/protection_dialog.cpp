/*
 * Works out what the Protect Sheet dialog shows and the record it produces, without changing the
 * sheet. Both the dialog state and the new record walk protectionAllowKeys and fall back to
 * protectionFlagDefault, so a missing or non-boolean flag reads the same in each. Hashing is left
 * to the caller, which passes the finished hash to protectionRecord.
 */
#include "core/rules/protection_dialog.h"

#include "core/model/sheet_protection.h"
#include "core/rules/protection_hash.h"

namespace vg {

bool protectionFlagDefault(std::string_view key) {
  return key == "allowSelectLocked" || key == "allowSelectUnlocked" || key == "allowFilter";
}

Json protectSheetDialogState(const Sheet& sheet) {
  const bool isProtected = isSheetProtected(sheet);
  // Null stands for no record and for one that is not an object, such as a stored JSON null.
  const Json* record = sheet.protection && sheet.protection->is_object() ? &*sheet.protection : nullptr;
  Json flags = Json::object();
  for (std::string_view key : protectionAllowKeys) {
    const std::string name(key);
    auto it = record ? record->find(name) : Json::const_iterator();
    // The record test must come first, because without a record the iterator belongs to no
    // container. An allowFilter of "no" is not a boolean, so it gives the default, true.
    flags[name] = record && it != record->end() && it->is_boolean() ? it->get<bool>() : protectionFlagDefault(key);
  }
  const bool hasPassword = protectionPasswordNeed(record).required;
  const std::string quoted = "\"" + sheet.name + "\"";
  Json out = Json::object();
  out["mode"] = isProtected ? "unprotect" : "protect";
  out["title"] = isProtected ? "Unprotect Sheet" : "Protect Sheet";
  out["text"] = isProtected ? "Sheet " + quoted + " is currently protected." +
                                  (hasPassword ? " Enter password to unprotect." : " Click Unprotect to remove protection.")
                            : "Protect sheet " + quoted + " to prevent unwanted changes. Optionally set a password.";
  out["hasPassword"] = hasPassword;
  out["flags"] = std::move(flags);
  return out;
}

Json protectionRecord(const Json& flags, std::optional<std::string> passwordHash) {
  Json record = Json::object();
  record["enabled"] = true;
  // Without a hash the key is left out, not set to null, which the automation shape check would
  // refuse.
  if (passwordHash) record["passwordHash"] = std::move(*passwordHash);
  for (std::string_view key : protectionAllowKeys) {
    const std::string name(key);
    auto it = flags.is_object() ? flags.find(name) : Json::const_iterator();
    record[name] = flags.is_object() && it != flags.end() && it->is_boolean() ? it->get<bool>() : protectionFlagDefault(key);
  }
  return record;
}

std::optional<std::string> protectDialogRefusal(std::string_view password, std::string_view confirm) {
  if (!password.empty() && password != confirm) return std::string(kPasswordsDoNotMatch);
  return std::nullopt;
}

}  // namespace vg
