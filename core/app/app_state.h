// The application's own state beside the workbook, as far as the automation methods use it: the user's
// settings record (with its defaults) and the unsaved-changes flag. Core thread only.
#pragma once

#include "core/support/json.h"

namespace vg {

// The settings record a fresh program starts with; `zoom` and `autoCheckUpdates` are absent until set.
Json defaultSettings();

class AppState {
 public:
  const Json& settings() const { return settings_; }
  // Lays the members of `partial` over the settings (a shallow merge); nothing is validated.
  void updateSettings(const Json& partial);

  bool isDirty() const { return dirty_; }
  void setDirty(bool dirty) { dirty_ = dirty; }

 private:
  Json settings_ = defaultSettings();
  bool dirty_ = false;
};

}  // namespace vg
