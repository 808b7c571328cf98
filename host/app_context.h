// The application context: the program's identity, its one window "main", the page's content security
// policy, the update service's settings, the permission table and the embedded page assets. Every value
// is compiled into the program; built once at start (on the context thread) and read-only afterwards,
// so any thread may read it.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "host/embedded_assets.h"
#include "host/permissions.h"

namespace vg {

struct WindowConfig {
  std::string label;
  std::string url;
  std::string title;
  int width = 0;
  int height = 0;
  int minWidth = 0;
  int minHeight = 0;
  bool center = false;
  bool decorations = true;
  bool resizable = true;
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;
};

struct AppContext {
  std::string productName;
  std::string version;
  std::string identifier;
  std::string devUrl;
  std::string frontendDist;
  std::vector<std::string> icons;
  std::vector<WindowConfig> windows;
  std::string contentSecurityPolicy;
  UpdaterSettings updater;
  Permissions permissions;
  std::span<const EmbeddedAsset> assets;

  const WindowConfig& mainWindow() const;
};

// Builds the context from the configuration compiled into the program. Throws std::runtime_error when
// that configuration is malformed (a build fault, fatal at start).
AppContext buildAppContext();

// The same from given configuration texts (the tests use it).
AppContext buildAppContextFrom(std::string_view appConfig, std::string_view permissionTable,
                               std::span<const EmbeddedAsset> assets);

// The configuration texts compiled into the program.
std::string_view embeddedAppConfig();
std::string_view embeddedPermissionTable();

// An update feed address with its placeholders filled in.
std::string updateEndpointFor(std::string_view pattern, std::string_view target, std::string_view arch,
                              std::string_view version);

}  // namespace vg
