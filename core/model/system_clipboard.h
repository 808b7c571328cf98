// The system clipboard as the store sees it: copy and cut hand it an HTML table and plain text for other
// programs, and paste asks it for plain text when the store's own clipboard is empty. The page owns the
// real clipboard; both directions complete in the background, so a write is not waited for and a read
// answers later (or never). Core thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace vg {

class SystemClipboard {
 public:
  virtual ~SystemClipboard() = default;
  // Offers both forms; a platform without rich items keeps the text alone. Failures are ignored.
  virtual void write(std::string html, std::string text) = 0;
  // Calls `done` with the clipboard's plain text, or with none when it cannot be read.
  virtual void readText(std::function<void(std::optional<std::string>)> done) = 0;
};

}  // namespace vg
