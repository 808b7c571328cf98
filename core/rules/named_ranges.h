// Workbook names: the rule a new name must pass, the range text the names dialog reads and shows, the
// lookup by which formulas find a name, and the dialog's checks.
//
// Names live per sheet, keyed by the upper-cased name. A formula finds a name first on the sheet being
// evaluated (with its own sheet id, or on that sheet when it has none), then on any sheet that holds it
// without a sheet id (the reference then falls on that sheet). The lookup reads an index of which sheets
// hold which names, made again only when a sheet record was replaced or the sheet list changed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/formula/engine_hooks.h"
#include "core/model/records.h"
#include "core/support/json.h"

namespace vg {

class MethodRegistry;
class WorkbookStore;
struct WorkbookState;

// The longest name, in characters.
inline constexpr std::size_t kMaxRangeNameLength = 255;

// A name the dialog accepts: 1 to 255 characters, a letter or "_" then letters, digits, "_" and ".", not
// shaped like a cell reference (A1, $B$2, XFD100) and not one of the ten reserved words.
bool isValidRangeName(std::string_view name);

// The dialog's range text: "B2" or "B2:C13" (one to three letters in any case, a row number from 1), no
// "$", no sheet, no blanks. Start and end stay as typed.
std::optional<CellRange> readRangeText(std::string_view text);

// "A1" for one cell, else top-left ":" bottom-right.
std::string rangeText(const CellRange& range);

// The formula-side lookup of names over the open workbook.
class NamedRangeLookup {
 public:
  explicit NamedRangeLookup(const WorkbookStore& store) : store_(store) {}

  // `evaluatingSheetId`: the sheet whose formula names it (none: the active sheet).
  std::optional<NamedRangeEntry> find(std::string_view name,
                                      const std::optional<std::string>& evaluatingSheetId);

  // Installs find() as the store engine's named-range hook. The lookup must outlive the store's use.
  void installInto(WorkbookStore& store);

 private:
  struct Holder {
    uint32_t sheet;     // position in the sheet list
    uint32_t position;  // in that sheet's map
    std::string sheetId;
  };
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  // Makes the index again when the sheet list or a sheet record changed since it was made.
  void refresh(const WorkbookState& state, bool force);
  // The record a holder names, or null when the index no longer matches the workbook.
  const NamedRange* recordOf(const WorkbookState& state, const Holder& holder, std::string_view upper) const;

  const WorkbookStore& store_;
  // What the index was made from: the publish count, the sheet list's storage, and each sheet's id with
  // its identity generation (which moves whenever the sheet record, names included, is replaced).
  uint64_t seenGeneration_ = UINT64_MAX;
  const Sheet* seenSheets_ = nullptr;
  std::size_t seenCount_ = 0;
  std::vector<std::pair<std::string, uint64_t>> seenIdentities_;
  std::unordered_map<std::string, std::vector<Holder>, Hash, std::equal_to<>> holders_;
};

// One row of the names dialog's table.
struct NamedRangeRow {
  NamedRange record;
  std::string sheetId;  // of the sheet whose map holds it
  std::string sheetName;
};

// The rows whose name, range text, sheet name, formula or comment holds `search` (ignoring case).
std::vector<NamedRangeRow> namedRangeRows(const WorkbookStore& store, std::string_view search);

// What the dialog's form holds.
struct NamedRangeForm {
  std::string name;
  std::string rangeText;
  bool function = false;  // kind "function" rather than "range"
  std::string formula;
  std::string comment;
};

// Adds the form's name to the active sheet after the dialog's checks; answers the first failed check's
// message, or nothing when the name was added.
std::optional<std::string> addNamedRangeFromForm(WorkbookStore& store, const NamedRangeForm& form);

// Saves an edited name (held by `sheetId`) after the range and formula checks.
std::optional<std::string> saveNamedRangeFromForm(WorkbookStore& store, const NamedRangeForm& form,
                                                  const std::string& sheetId);

// The page's methods for the names dialog: namedRangeRows, addNamedRange, saveNamedRange.
void installNamedRangeDialogMethods(MethodRegistry& registry, WorkbookStore& store);

}  // namespace vg

namespace vg::api {
class Installer;
// get_named_ranges, define_named_range, update_named_range, remove_named_range.
void installNamedRangeApiMethods(Installer& in);
}  // namespace vg::api
