// The user's own named cell styles, kept in the program's key-value store apart from any workbook, and
// the built-in named styles as the Cell Styles dialog groups them.
//
// The list is stored under kCustomCellStylesKey as the JSON text of an array of {name, style, builtIn}
// records. Entries that are not such records (written by another version, or by hand) are never shown
// but are kept when the list is written back. A stored text that does not read as a list is copied to
// kUnreadableCustomCellStylesKey before the first write replaces it, so nothing the user had is lost.
//
// Core thread only, like the store they read and write. A null store reads as empty and drops writes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/model/cell_style.h"
#include "core/support/json.h"

namespace vg {

class KeyValueStore;

inline constexpr std::string_view kCustomCellStylesKey = "vellumgrid-custom-cell-styles";
inline constexpr std::string_view kUnreadableCustomCellStylesKey = "vellumgrid-custom-cell-styles.unreadable";
inline constexpr std::size_t kMaxCustomCellStyles = 1'000;
inline constexpr std::size_t kMaxCustomStyleNameChars = 100;
inline constexpr std::string_view kTooManyCustomStylesMessage = "Too many custom styles (at most 1,000).";
inline constexpr std::string_view kCustomStyleNameMessage = "Style name must be 1 to 100 characters.";

// Whether `json` is a CellStyle record as the program writes one: an object of style members, each of
// its own type (borders records of width, color and style).
bool isCellStyleRecord(const Json& json);

// The stored styles that are records of a named style, in the order they were added, each as
// {name, style, builtIn: false}.
Json getCustomCellStyles(const KeyValueStore* store);

// Appends {name: the trimmed name, style, builtIn: false} and stores the list. Answers the complaint
// (name empty or longer than 100 characters once trimmed, list full) and stores nothing then.
std::optional<std::string> addCustomCellStyle(KeyValueStore* store, std::string_view name, const CellStyle& style);

// Removes every custom style of that name and stores the list.
void deleteCustomCellStyle(KeyValueStore* store, std::string_view name);

// The built-in named styles in the dialog's four groups: [{caption, styles: [{name, style}]}].
Json builtInCellStyleGroups();

}  // namespace vg
