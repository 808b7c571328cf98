#include "core/support/local_storage.h"

#include <algorithm>

#include "core/support/scheduler.h"

namespace vg {

namespace {

// A text set and not yet written, shared with the write that carries it.
class PendingTextPieces final : public TextPieces {
 public:
  explicit PendingTextPieces(std::shared_ptr<const std::optional<std::string>> value)
      : value_(std::move(value)) {}
  bool next(std::string& out) override {
    const std::string& text = **value_;
    if (at_ >= text.size()) return false;
    const std::size_t n = std::min(kPieceSize, text.size() - at_);
    out.append(text, at_, n);
    at_ += n;
    return true;
  }
  void restart() override { at_ = 0; }
  std::string failure() const override { return {}; }

 private:
  static constexpr std::size_t kPieceSize = std::size_t{1} << 20;
  std::shared_ptr<const std::optional<std::string>> value_;
  std::size_t at_ = 0;
};

}  // namespace

std::unique_ptr<TextPieces> TextFiles::readPieces(std::string_view key) const {
  std::optional<std::string> text = read(key);
  if (!text) return nullptr;
  return std::make_unique<StringTextPieces>(std::move(*text));
}

std::optional<std::string> LocalStorage::getItem(std::string_view key) const {
  if (auto it = pending_.find(key); it != pending_.end() && it->second.value) return *it->second.value;
  return files_.read(key);
}

std::unique_ptr<TextPieces> LocalStorage::getItemPieces(std::string_view key) const {
  if (auto it = pending_.find(key); it != pending_.end() && it->second.value) {
    if (!it->second.value->has_value()) return nullptr;
    return std::make_unique<PendingTextPieces>(it->second.value);
  }
  return files_.readPieces(key);
}

bool LocalStorage::holdsText(std::string_view key) const {
  if (auto it = pending_.find(key); it != pending_.end() && it->second.value) {
    return it->second.value->has_value() && !(*it->second.value)->empty();
  }
  return files_.holdsText(key);
}

void LocalStorage::setItem(std::string_view key, std::string text, Done done) {
  if (text.size() > kMaxStoredTextBytes) {
    // Like a full browser storage: the write is refused and the previous text stays.
    if (done) done(std::string(kStorageFullText));
    return;
  }
  Pending& p = pending_[std::string(key)];
  p.value = std::make_shared<const std::optional<std::string>>(std::move(text));
  if (done) p.waiting.push_back(std::move(done));
  if (!p.inFlight) startWrite(std::string(key));
}

void LocalStorage::removeItem(std::string_view key, Done done) {
  Pending& p = pending_[std::string(key)];
  p.value = std::make_shared<const std::optional<std::string>>(std::nullopt);
  if (done) p.waiting.push_back(std::move(done));
  if (!p.inFlight) startWrite(std::string(key));
}

void LocalStorage::startWrite(const std::string& key) {
  Pending& p = pending_[key];
  p.inFlight = true;
  auto value = p.value;
  auto waiting = std::move(p.waiting);
  p.waiting.clear();
  TextFiles* files = &files_;
  scheduler_.offload(
      [files, key, value]() -> std::string {
        try {
          return value->has_value() ? files->write(key, **value) : files->remove(key);
        } catch (const std::exception& e) {
          return e.what();
        }
      },
      [this, key, value, waiting = std::move(waiting)](std::string error) {
        auto it = pending_.find(key);
        if (it != pending_.end()) {
          Pending& now = it->second;
          now.inFlight = false;
          if (now.value == value) {
            pending_.erase(it);  // nothing newer: reads go to the stored text again
          } else {
            startWrite(key);
          }
        }
        for (const Done& d : waiting) d(error);
      });
}

}  // namespace vg
