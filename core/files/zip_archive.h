// Zip containers (XLSX, XLSM, ODS) read from memory and written to memory. Reading is bounded: the
// number of entries, and the bytes unpacked over the whole archive, which are counted as they are
// inflated (an entry's declared size is checked first, but never trusted), so a zip bomb stops at the
// budget instead of filling memory. Writing deflates at the fastest level.
//
// Not thread-safe; one reader or writer per thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vg {

// Most entries an archive may list.
inline constexpr std::size_t kMaxZipEntries = 100'000;
// Most bytes unpacked from one archive, all entries together.
inline constexpr uint64_t kMaxUnpackedBytes = 1ull << 30;

// The archive cannot be read (not a zip, damaged, an entry cannot be inflated).
class ZipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// The archive would unpack to more than its budget.
class ZipTooLarge : public ZipError {
 public:
  using ZipError::ZipError;
};
// An entry is encrypted.
class ZipEncrypted : public ZipError {
 public:
  using ZipError::ZipError;
};

class ZipReader {
 public:
  // `bytes` must outlive the reader. Throws ZipError when the bytes are no zip archive or list more
  // than kMaxZipEntries entries.
  explicit ZipReader(std::string_view bytes, uint64_t unpackedBudget = kMaxUnpackedBytes);
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  // Entry names as stored.
  const std::vector<std::string>& names() const { return names_; }
  bool has(std::string_view name) const;
  // The entry's unpacked size as the archive declares it (0 when it does not): an estimate, since
  // reading counts the real bytes.
  uint64_t declaredSize(std::string_view name) const;
  // Hands the entry's bytes to `piece` as they are inflated. Throws ZipError for a missing or damaged
  // entry, ZipEncrypted, or ZipTooLarge once the archive's budget is spent.
  void read(std::string_view name, const std::function<void(std::string_view piece)>& piece);
  // The whole entry; ZipTooLarge when it passes `maxBytes` (or the archive's budget).
  std::string readAll(std::string_view name, uint64_t maxBytes = kMaxUnpackedBytes);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::vector<std::string> names_;
  uint64_t budget_;
};

class ZipWriter {
 public:
  ZipWriter();
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;
  // Adds an entry, deflated (or stored when `compress` is false).
  void add(std::string name, std::string bytes, bool compress = true);
  // The archive's bytes. Throws ZipError.
  std::string finish();

 private:
  struct Entry {
    std::string name;
    std::string bytes;
    bool compress;
  };
  std::vector<Entry> entries_;
};

}  // namespace vg
