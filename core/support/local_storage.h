// The program's local storage: named texts (the autosaved workbook, the recovery draft, the version
// history, ...) each kept on its own, so writing one never rewrites another.
//
// `TextFiles` is where the texts live (a folder with one file per key in the program, memory in tests);
// its calls may come from any thread and must be safe for different keys at the same time.
//
// `LocalStorage` is how the core uses it, on the core thread: a read answers what was last set even
// while it is still being written; a write is handed to the worker pool, one write per key at a time,
// and a newer text set meanwhile replaces any not yet started, so a stream of autosaves costs at most
// one write in flight and one waiting.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/text_pieces.h"

namespace vg {

class Scheduler;

class TextFiles {
 public:
  virtual ~TextFiles() = default;
  // The text under `key`, or nothing when none is kept (or it cannot be read).
  virtual std::optional<std::string> read(std::string_view key) const = 0;
  // The same text handed over in pieces, so a large one need not be held whole while it is parsed; null
  // when none is kept. A failed read stops the pieces with its failure. Reads whole unless overridden.
  virtual std::unique_ptr<TextPieces> readPieces(std::string_view key) const;
  // True when a non-empty text is kept under `key`, without reading it.
  virtual bool holdsText(std::string_view key) const = 0;
  // Replaces the text whole (the old one stays on failure); answers an error text, empty on success.
  virtual std::string write(std::string_view key, std::string_view text) = 0;
  virtual std::string remove(std::string_view key) = 0;
};

// Largest text one key holds; a larger one is refused as storage being full.
inline constexpr std::size_t kMaxStoredTextBytes = std::size_t{512} << 20;
inline constexpr std::string_view kStorageFullText = "the storage is full";

class LocalStorage {
 public:
  // Called on the core thread once the write is done: empty on success, else the failure's text.
  using Done = std::function<void(const std::string& error)>;

  LocalStorage(TextFiles& files, Scheduler& scheduler) : files_(files), scheduler_(scheduler) {}

  std::optional<std::string> getItem(std::string_view key) const;
  // The same text in pieces (null when there is none): a text set and not yet written is handed over
  // from memory, without a copy; a stored one is read as it is parsed.
  std::unique_ptr<TextPieces> getItemPieces(std::string_view key) const;
  bool holdsText(std::string_view key) const;
  // Stores `text` under `key`; `done` hears how the write went (a refused size answers at once).
  void setItem(std::string_view key, std::string text, Done done = {});
  void removeItem(std::string_view key, Done done = {});

 private:
  // What the core last set for a key and has not yet seen written: a text, or nothing for a removal.
  struct Pending {
    std::shared_ptr<const std::optional<std::string>> value;  // set, not yet written
    std::vector<Done> waiting;                                // hear about `value`
    bool inFlight = false;
  };
  void startWrite(const std::string& key);

  TextFiles& files_;
  Scheduler& scheduler_;
  std::map<std::string, Pending, std::less<>> pending_;
};

}  // namespace vg
