/*
 * Turns a configuration text, a permission table text and a span of assets into one AppContext.
 * The configuration is parsed, its fields are copied out and its policy is flattened to one line;
 * the permission table follows once that has succeeded. Bad syntax, a missing key or a wrong type
 * in the configuration ends in std::runtime_error, so no half-filled context is returned.
 */
#include "host/app_context.h"

#include <stdexcept>

#include "core/support/json.h"

namespace vg {
namespace {

Json parseConfig(std::string_view text, const char* what) {
  auto parsed = parseJson(text);
  if (!parsed.value) throw std::runtime_error(std::string(what) + ": " + parsed.error);
  return std::move(*parsed.value);
}

// The policy text: each directive's name and its sources joined by blanks, directives joined by "; ".
std::string policyText(const Json& directives) {
  std::string out;
  // Directives are pairs read by position, so the text keeps the array's order: [["img-src",
  // ["'self'", "data:"]]] gives "img-src 'self' data:".
  for (const auto& directive : directives) {
    if (!out.empty()) out += "; ";
    out += directive.at(0).get<std::string>();
    for (const auto& source : directive.at(1)) out += " " + source.get<std::string>();
  }
  return out;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a replacement that contains `from` is not
  // expanded again. `from` must not be empty, or the loop would not end.
  for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
}

}  // namespace

const WindowConfig& AppContext::mainWindow() const {
  for (const auto& w : windows) {
    if (w.label == "main") return w;
  }
  throw std::runtime_error("no window \"main\" in the configuration");
}

AppContext buildAppContextFrom(std::string_view appConfig, std::string_view permissionTable,
                               std::span<const EmbeddedAsset> assets) {
  const Json app = parseConfig(appConfig, "application configuration");
  AppContext ctx;
  try {
    ctx.productName = app.at("productName").get<std::string>();
    ctx.version = app.at("version").get<std::string>();
    ctx.identifier = app.at("identifier").get<std::string>();
    ctx.devUrl = app.at("build").at("devUrl").get<std::string>();
    ctx.frontendDist = app.at("build").at("frontendDist").get<std::string>();
    for (const auto& w : app.at("windows")) {
      WindowConfig window;
      window.label = w.at("label").get<std::string>();
      window.url = w.at("url").get<std::string>();
      window.title = w.at("title").get<std::string>();
      window.width = w.at("width").get<int>();
      window.height = w.at("height").get<int>();
      // An absent optional key takes the default given here; one of the wrong type still throws.
      window.minWidth = w.value("minWidth", 0);
      window.minHeight = w.value("minHeight", 0);
      window.center = w.value("center", false);
      window.decorations = w.value("decorations", true);
      window.resizable = w.value("resizable", true);
      ctx.windows.push_back(std::move(window));
    }
    ctx.contentSecurityPolicy = policyText(app.at("security").at("csp"));
    for (const auto& icon : app.at("bundle").at("icon")) ctx.icons.push_back(icon.get<std::string>());
    const auto& updater = app.at("plugins").at("updater");
    for (const auto& e : updater.at("endpoints")) ctx.updater.endpoints.push_back(e.get<std::string>());
    ctx.updater.pubkey = updater.at("pubkey").get<std::string>();
  } catch (const Json::exception& e) {
    throw std::runtime_error(std::string("application configuration: ") + e.what());
  }
  // Outside the try block, so a fault in this table is not reported as one of the application
  // configuration.
  ctx.permissions = Permissions::fromJson(parseConfig(permissionTable, "permission table"));
  // Only a view is kept: the asset array must outlive the context.
  ctx.assets = assets;
  return ctx;
}

AppContext buildAppContext() {
  return buildAppContextFrom(embeddedAppConfig(), embeddedPermissionTable(), embeddedAssets());
}

std::string updateEndpointFor(std::string_view pattern, std::string_view target, std::string_view arch,
                              std::string_view version) {
  std::string out(pattern);
  // The passes run in turn, so a placeholder inside `target` would be filled by a later one.
  replaceAll(out, "{{target}}", target);
  replaceAll(out, "{{arch}}", arch);
  replaceAll(out, "{{current_version}}", version);
  return out;
}

}  // namespace vg
