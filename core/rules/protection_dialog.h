// The Protect Sheet dialog's logic and the eleven permission flags of a protection record: the dialog's
// mode and texts for the active sheet, its check boxes' start values, and the record that protecting builds.
// Pure functions.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/records.h"
#include "core/support/json.h"

namespace vg {

// The permission flags in their order.
inline constexpr std::array<std::string_view, 11> protectionAllowKeys = {
    "allowSelectLocked",  "allowSelectUnlocked", "allowFormatCells", "allowFormatColumns",
    "allowFormatRows",    "allowInsertColumns",  "allowInsertRows",  "allowDeleteColumns",
    "allowDeleteRows",    "allowSort",           "allowFilter"};

inline constexpr std::string_view kIncorrectPassword = "Incorrect password";
inline constexpr std::string_view kPasswordsDoNotMatch = "Passwords do not match";

// What the flag is when protecting starts afresh: selecting cells and filtering allowed, nothing else.
bool protectionFlagDefault(std::string_view key);

// {mode: "protect" | "unprotect", title, text, hasPassword, flags: {key: bool}}: unprotect while the sheet's
// protection is enabled; each flag from the sheet's record when it has that flag as a boolean, else its
// default (an unprotected record still in memory gives its flags back).
Json protectSheetDialogState(const Sheet& sheet);

// The record protecting stores: enabled, the hash when there is one, the eleven flags (`flags` members that
// are not booleans take the defaults).
Json protectionRecord(const Json& flags, std::optional<std::string> passwordHash);

// The refusal of the Protect button, or nothing: a non-empty password that differs from its confirmation.
std::optional<std::string> protectDialogRefusal(std::string_view password, std::string_view confirm);

}  // namespace vg
