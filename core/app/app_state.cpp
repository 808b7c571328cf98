#include "core/app/app_state.h"

namespace vg {

Json defaultSettings() {
  Json surfaces = Json::object();
  for (const char* name :
       {"realtimeCollab", "cloudSync", "aiAssistant", "plugins", "publishing", "webConnectors"})
    surfaces[name] = false;
  Json s = Json::object();
  s["theme"] = "dark";
  s["accentColor"] = "green";
  s["gridLines"] = true;
  s["defaultFontFamily"] = "Segoe UI";
  s["defaultFontSize"] = 12;
  s["autoSave"] = false;
  s["autoSaveIntervalSec"] = 30;
  s["recentFiles"] = Json::array();
  s["surfaces"] = std::move(surfaces);
  return s;
}

void AppState::updateSettings(const Json& partial) {
  if (!partial.is_object()) return;
  for (auto it = partial.begin(); it != partial.end(); ++it) settings_[it.key()] = it.value();
}

}  // namespace vg
