#include "host/startup.h"

#include <cstdlib>
#include <fstream>

#include "core/support/utf.h"
#include "host/build_info.h"
#include "host/fatal.h"

namespace vg {
namespace {

namespace fs = std::filesystem;

// Longer than the fingerprint, so a longer file is seen as different without reading it whole.
constexpr size_t kFingerprintReadLimit = 64;

std::optional<std::string> readEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool fingerprintMatches(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::string text(kFingerprintReadLimit, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad()) return false;
  text.resize(static_cast<size_t>(in.gcount()));
  return text == kBuildFingerprint;
}

}  // namespace

void applyWebViewArguments() {
  if (std::getenv(kWebViewArgumentsVariable) != nullptr) return;
  if (::setenv(kWebViewArgumentsVariable, kWebViewArgumentsDefault, 0) != 0) {
    fatal(std::string("could not set ") + kWebViewArgumentsVariable + " before start-up");
  }
}

std::optional<fs::path> cacheResetFolder() {
  auto base = readEnv("LOCALAPPDATA");
  // An empty value would make the folder relative to the working folder; treat it as absent.
  if (!base || base->empty() || !utf::isValid(*base)) return std::nullopt;
  return fs::path(*base) / kAppIdentifier;
}

fs::path localDataFolder() {
  if (auto folder = cacheResetFolder()) return *folder;
  auto xdg = readEnv("XDG_DATA_HOME");
  if (xdg && !xdg->empty()) return fs::path(*xdg) / kAppIdentifier;
  auto home = readEnv("HOME");
  fs::path base = home && !home->empty() ? fs::path(*home) : fs::temp_directory_path();
  return base / ".local" / "share" / kAppIdentifier;
}

std::vector<fs::path> webViewCacheFolders(const fs::path& programFolder) {
  // The web view's HTTP cache, compiled-script cache, profile and browser-wide service-worker stores.
  return {programFolder / "EBWebView" / "Default" / "Cache",
          programFolder / "EBWebView" / "Default" / "Code Cache",
          programFolder / "EBWebView" / "Default" / "Service Worker",
          programFolder / "EBWebView" / "Service Worker"};
}

std::error_code removeFolderTree(const fs::path& folder) {
  std::error_code ec;
  fs::remove_all(folder, ec);
  if (ec == std::errc::no_such_file_or_directory) ec.clear();
  return ec;
}

void resetWebViewCachesIfBuildChanged(const fs::path& programFolder, const FolderRemover& remove) {
  const fs::path fingerprint = programFolder / kFingerprintFileName;
  if (fingerprintMatches(fingerprint)) return;

  bool allRemoved = true;
  for (const auto& folder : webViewCacheFolders(programFolder)) {
    std::error_code ec = remove(folder);
    if (ec && ec != std::errc::no_such_file_or_directory) allRemoved = false;
  }
  // A folder left behind keeps the old fingerprint, so the next start tries again.
  if (!allRemoved) return;

  std::error_code ec;
  fs::create_directories(programFolder, ec);
  std::ofstream out(fingerprint, std::ios::binary | std::ios::trunc);
  if (out) out.write(kBuildFingerprint.data(), static_cast<std::streamsize>(kBuildFingerprint.size()));
}

void runStartup() {
  applyWebViewArguments();
  if (auto folder = cacheResetFolder()) resetWebViewCachesIfBuildChanged(*folder);
}

}  // namespace vg
