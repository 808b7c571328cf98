/*
 * Reads and writes zip archives in memory through libzip. The reader works over the caller's bytes
 * and lists the entry names once; read then inflates one entry in 64 KiB pieces and charges them
 * to a budget shared by all reads, and readAll collects those pieces. The writer only gathers
 * entries until finish, which builds the archive in a memory source and copies its bytes out.
 * Failures are thrown as ZipError or a class derived from it, after the libzip handles in use are
 * released.
 */
#include "core/files/zip_archive.h"

#include <zip.h>

#include <algorithm>
#include <unordered_set>

namespace vg {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

// The text belongs to the error, so it is copied before the error is released. Callers must not
// release the error again.
std::string zipErrorText(zip_error_t* error) {
  std::string text = zip_error_strerror(error);
  zip_error_fini(error);
  return text;
}

}  // namespace

struct ZipReader::Impl {
  zip_t* archive = nullptr;
  // The same names as names_, hashed for has(); names_ keeps the archive's order and any repeats.
  std::unordered_set<std::string> names;
  ~Impl() {
    // Discarding closes the archive without writing and frees its source as well.
    if (archive) zip_discard(archive);
  }
};

ZipReader::ZipReader(std::string_view bytes, uint64_t unpackedBudget)
    : impl_(std::make_unique<Impl>()), budget_(unpackedBudget) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer, which stays the caller's.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) throw ZipError(zipErrorText(&error));
  impl_->archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (!impl_->archive) {
    // An archive that opened owns its source; after a failed open the source is still ours to
    // free.
    zip_source_free(source);
    throw ZipError("not a zip archive (" + zipErrorText(&error) + ")");
  }
  zip_error_fini(&error);
  const zip_int64_t count = zip_get_num_entries(impl_->archive, 0);
  // Checked before anything is reserved for the names. A throw here still closes the archive,
  // because impl_ is already built and its destructor runs.
  if (count < 0 || static_cast<uint64_t>(count) > kMaxZipEntries) {
    throw ZipError("the archive lists too many entries");
  }
  names_.reserve(static_cast<std::size_t>(count));
  for (zip_int64_t i = 0; i < count; ++i) {
    // Raw names are the stored bytes, unconverted. The lookups below pass the same flag, so a name
    // taken from names() finds its entry.
    const char* name = zip_get_name(impl_->archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (!name) continue;
    names_.emplace_back(name);
    impl_->names.insert(names_.back());
  }
}

ZipReader::~ZipReader() = default;

bool ZipReader::has(std::string_view name) const { return impl_->names.count(std::string(name)) > 0; }

uint64_t ZipReader::declaredSize(std::string_view name) const {
  const std::string key(name);
  const zip_int64_t index = zip_name_locate(impl_->archive, key.c_str(), ZIP_FL_ENC_RAW);
  zip_stat_t info;
  zip_stat_init(&info);
  // The index is tested first, since a missing entry gives a negative one that must not reach the
  // cast. Such an entry reports 0 too.
  if (index < 0 || zip_stat_index(impl_->archive, static_cast<zip_uint64_t>(index), 0, &info) != 0 ||
      !(info.valid & ZIP_STAT_SIZE)) {
    return 0;
  }
  return info.size;
}

// Damage or an overrun can show up midway, so `piece` may already have received data when this
// throws. The budget is never given back: reading one entry twice charges it twice.
void ZipReader::read(std::string_view name, const std::function<void(std::string_view)>& piece) {
  const std::string key(name);
  const zip_int64_t index = zip_name_locate(impl_->archive, key.c_str(), ZIP_FL_ENC_RAW);
  if (index < 0) throw ZipError("missing part " + key);
  zip_stat_t info;
  zip_stat_init(&info);
  if (zip_stat_index(impl_->archive, static_cast<zip_uint64_t>(index), 0, &info) != 0) {
    throw ZipError("damaged part " + key);
  }
  // Tested before the entry is opened, so that callers get ZipEncrypted and not the general error
  // of a failed open.
  if ((info.valid & ZIP_STAT_ENCRYPTION_METHOD) && info.encryption_method != ZIP_EM_NONE) {
    throw ZipEncrypted("encrypted part " + key);
  }
  // An honest declaration over the budget is refused before anything is inflated.
  if ((info.valid & ZIP_STAT_SIZE) && info.size > budget_) throw ZipTooLarge("part too large: " + key);
  zip_file_t* file = zip_fopen_index(impl_->archive, static_cast<zip_uint64_t>(index), 0);
  if (!file) throw ZipError("cannot open part " + key + " (" + zip_strerror(impl_->archive) + ")");
  // Closes the entry on every way out, including an exception thrown by `piece`.
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> closer(file, zip_fclose);
  std::string buffer(kReadChunk, '\0');
  for (;;) {
    const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
    if (n < 0) throw ZipError("damaged part " + key + " (" + zip_file_strerror(file) + ")");
    if (n == 0) break;
    // The real count, whatever the header said.
    if (static_cast<uint64_t>(n) > budget_) throw ZipTooLarge("part too large: " + key);
    budget_ -= static_cast<uint64_t>(n);
    piece(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
}

std::string ZipReader::readAll(std::string_view name, uint64_t maxBytes) {
  std::string out;
  read(name, [&](std::string_view piece) {
    // Tested before the append, so `out` never grows past maxBytes. The piece has already been
    // charged to the archive's budget by then.
    if (out.size() + piece.size() > maxBytes) throw ZipTooLarge("part too large: " + std::string(name));
    out.append(piece);
  });
  return out;
}

ZipWriter::ZipWriter() = default;
ZipWriter::~ZipWriter() = default;

void ZipWriter::add(std::string name, std::string bytes, bool compress) {
  entries_.push_back({std::move(name), std::move(bytes), compress});
}

std::string ZipWriter::finish() {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!target) throw ZipError(zipErrorText(&error));
  zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  if (!archive) {
    zip_source_free(target);
    throw ZipError(zipErrorText(&error));
  }
  zip_error_fini(&error);
  // The target outlives the archive's close, so its bytes can be read back.
  zip_source_keep(target);
  // Always throws, so callers need no return after it. The message is built first because it reads
  // the archive that is then discarded.
  auto fail = [&](const std::string& what) {
    const std::string text = what + " (" + zip_strerror(archive) + ")";
    zip_discard(archive);
    zip_source_free(target);
    throw ZipError(text);
  };
  for (const Entry& entry : entries_) {
    // The bytes are not copied, and libzip reads them only in zip_close, so entries_ must stay
    // unchanged until then.
    zip_source_t* data = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
    if (!data) fail("cannot add " + entry.name);
    // Without an overwrite flag, a name added twice fails here.
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // The source passes to the archive only when the add succeeds.
      zip_source_free(data);
      fail("cannot add " + entry.name);
    }
    const zip_int32_t method = entry.compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE;
    if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), method, entry.compress ? 1 : 0) !=
        0) {
      fail("cannot compress " + entry.name);
    }
  }
  if (zip_close(archive) != 0) fail("cannot write the archive");
  std::string out;
  zip_stat_t info;
  zip_stat_init(&info);
  // zip_close has released the archive, so `fail` can no longer be used and only the target is
  // left to free.
  if (zip_source_stat(target, &info) != 0 || zip_source_open(target) != 0) {
    zip_source_free(target);
    throw ZipError("cannot read the written archive");
  }
  out.resize(static_cast<std::size_t>(info.size));
  const zip_int64_t n = zip_source_read(target, out.data(), out.size());
  zip_source_close(target);
  zip_source_free(target);
  if (n < 0 || static_cast<std::size_t>(n) != out.size()) throw ZipError("cannot read the written archive");
  // Reached only on success: the writer is then empty and can be filled again, while after an
  // error the entries remain.
  entries_.clear();
  return out;
}

}  // namespace vg
