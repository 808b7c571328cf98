#include "core/app/workbook_commands.h"

#include <string>

#include "core/app/custom_cell_styles.h"
#include "core/model/number_format.h"
#include "core/model/style_table.h"

namespace vg {
namespace {

// Style names longer than this are refused before they are looked at.
constexpr std::size_t kMaxStyleNameBytes = 4'096;

std::optional<std::string> nameParam(const Json& params) {
  if (!params.is_object()) return std::nullopt;
  auto it = params.find("name");
  if (it == params.end() || !it->is_string() || it->get_ref<const std::string&>().size() > kMaxStyleNameBytes)
    return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

void installWorkbookCommands(MethodRegistry& registry, WorkbookStore& store, AppState& app,
                             KeyValueStore* storage) {
  WorkbookStore* s = &store;
  AppState* a = &app;

  registry.add("toggleFreezePanes", [s, a](const Json&) {
    const Sheet& sheet = *s->state().activeSheet();
    const int32_t rows = sheet.frozenRows, cols = sheet.frozenCols;
    if (rows > 0 || cols > 0) {
      s->setFrozenRows(0);
      s->setFrozenCols(0);
    } else {
      const CellAddress active = s->state().selection.active;
      s->setFrozenRows(active.row);
      s->setFrozenCols(active.col);
    }
    // Frozen counts are saved with the workbook.
    const Sheet& after = *s->state().activeSheet();
    if (after.frozenRows != rows || after.frozenCols != cols) a->setDirty(true);
    return MethodResult::success();
  });

  const auto fill = [s, a](bool down) {
    return [s, a, down](const Json&) {
      const WorkbookStore::FillOutcome outcome = down ? s->fillDown() : s->fillRight();
      if (outcome.error) return MethodResult::failure(*outcome.error);
      if (outcome.ran) a->setDirty(true);
      return MethodResult::success();
    };
  };
  registry.add("fillDown", fill(true));
  registry.add("fillRight", fill(false));

  registry.add("autoSum", [s, a](const Json&) {
    const bool wrote = s->autoSum();
    if (wrote) a->setDirty(true);
    return MethodResult::success(wrote);
  });

  registry.add("closeFirstOpenDialog", [a](const Json&) {
    const std::optional<std::string_view> closed = a->closeFirstOpenDialog();
    return MethodResult::success(closed ? Json(std::string(*closed)) : Json());
  });

  registry.add("numberFormatPresets", [](const Json&) {
    Json out = Json::array();
    for (const NumberFormatPreset& preset : numberFormatPresets) {
      out.push_back(Json{{"label", std::string(preset.label)}, {"format", std::string(preset.format)}});
    }
    return MethodResult::success(std::move(out));
  });

  registry.add("getCustomCellStyles", [storage](const Json&) { return MethodResult::success(getCustomCellStyles(storage)); });
  registry.add("addCustomCellStyle", [s, storage](const Json& p) {
    const std::optional<std::string> name = nameParam(p);
    if (!name) return MethodResult::failure("name must be a text");
    const Cell* cell = s->state().activeCell();
    const CellStyle style = (cell ? styleAt(s->state().styles, cell->styleIndex()) : std::nullopt).value_or(CellStyle{});
    if (auto complaint = addCustomCellStyle(storage, *name, style)) return MethodResult::success(Json{{"error", *complaint}});
    return MethodResult::success(getCustomCellStyles(storage));
  });
  registry.add("deleteCustomCellStyle", [storage](const Json& p) {
    const std::optional<std::string> name = nameParam(p);
    if (!name) return MethodResult::failure("name must be a text");
    deleteCustomCellStyle(storage, *name);
    return MethodResult::success(getCustomCellStyles(storage));
  });
  registry.add("builtInCellStyleGroups", [](const Json&) { return MethodResult::success(builtInCellStyleGroups()); });
}

}  // namespace vg
