// A text handed over in pieces, from its start and as many times as its reader needs, so that a large
// file need not be held whole while it is read. Not thread-safe; one reader at a time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace vg {

class TextPieces {
 public:
  virtual ~TextPieces() = default;
  // Appends the next piece to `out`; false once the text is over or reading failed (see failure()).
  virtual bool next(std::string& out) = 0;
  // Starts the text over from its first piece.
  virtual void restart() = 0;
  // Why the last pass stopped before the end of the text; empty when it did not.
  virtual std::string failure() const = 0;
};

// A text held whole, handed over in pieces of at most `pieceSize` bytes.
class StringTextPieces final : public TextPieces {
 public:
  explicit StringTextPieces(std::string text, std::size_t pieceSize = std::size_t{1} << 20)
      : text_(std::move(text)), pieceSize_(std::max<std::size_t>(pieceSize, 1)) {}
  bool next(std::string& out) override {
    if (at_ >= text_.size()) return false;
    const std::size_t n = std::min(pieceSize_, text_.size() - at_);
    out.append(text_, at_, n);
    at_ += n;
    return true;
  }
  void restart() override { at_ = 0; }
  std::string failure() const override { return {}; }

 private:
  std::string text_;
  std::size_t pieceSize_;
  std::size_t at_ = 0;
};

}  // namespace vg
