// Process start-up before any window or thread exists: the web view's launch argument that keeps its
// disk cache off, and the reset of the web view's caches whenever this build differs from the one that
// last started (so a new build never runs scripts or service workers cached by an older one).
// Main thread only, before the shell is assembled.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

namespace vg {

inline constexpr const char* kWebViewArgumentsVariable = "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS";
inline constexpr const char* kWebViewArgumentsDefault = "--disk-cache-size=1";
inline constexpr const char* kFingerprintFileName = ".build-fingerprint";

// Sets the web view's launch arguments only when the variable is absent; a present value, even an
// empty one, is kept. Ends the process with a message when the environment refuses the change.
void applyWebViewArguments();

// The program's folder that the cache reset works on: $LOCALAPPDATA/<identifier>. Nothing when
// LOCALAPPDATA is absent, empty or not valid UTF-8: then no file or folder is touched.
std::optional<std::filesystem::path> cacheResetFolder();

// The folder where the program keeps its own files (the state file): $LOCALAPPDATA/<identifier> when
// LOCALAPPDATA is set, else $XDG_DATA_HOME (or ~/.local/share)/<identifier>.
std::filesystem::path localDataFolder();

// The four cache folders under the program's folder, in the order they are removed.
std::vector<std::filesystem::path> webViewCacheFolders(const std::filesystem::path& programFolder);

// Removes a folder tree; a folder that does not exist counts as removed (no error).
using FolderRemover = std::function<std::error_code(const std::filesystem::path&)>;
std::error_code removeFolderTree(const std::filesystem::path& folder);

// Compares the fingerprint file with this build; on any difference removes the four cache folders
// (every one tried) and, only when all four are gone, writes the fingerprint. Every failure is ignored.
void resetWebViewCachesIfBuildChanged(const std::filesystem::path& programFolder,
                                      const FolderRemover& remove = removeFolderTree);

// Both start-up steps in order, reading the process environment.
void runStartup();

}  // namespace vg
