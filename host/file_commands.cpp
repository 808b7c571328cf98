#include "host/file_commands.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/support/json.h"
#include "core/support/utf.h"
#include "host/api_token.h"

namespace vg {
namespace {

namespace fs = std::filesystem;

constexpr size_t kReadChunk = 1 << 16;
constexpr const char* kNotUtf8 = "stream did not contain valid UTF-8";
// A temporary file is named "." + the target's name (cut short when long) + ".tmp-" + 12 hex digits.
constexpr std::string_view kTempMark = ".tmp-";
constexpr size_t kTempRandomBytes = 6;

// Closes a descriptor when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// Reads from `fd` until end of file or until more than `limit` bytes were read. Answers errno on failure.
int readAll(int fd, std::string& out, size_t limit) {
  char buffer[kReadChunk];
  while (out.size() <= limit) {
    const size_t want = std::min(sizeof buffer, limit + 1 - out.size());
    const ssize_t n = ::read(fd, buffer, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return 0;
}

// A path with a NUL byte would be cut short by the system; it names no file.
constexpr const char* kNulInPath = "file name contained an unexpected NUL byte";

bool hasNul(const std::string& path) { return path.find('\0') != std::string::npos; }

constexpr const char* kNotRegular = "not a regular file";
constexpr const char* kTooLarge = kFileTooLarge;

// Opens a regular file for reading without blocking (a pipe without a writer would otherwise hold the
// caller) and answers its size; anything but a regular file, or one over `limit`, is refused.
Outcome<uint64_t> openRegularFile(const std::string& path, uint64_t limit, Fd& out) {
  using Result = Outcome<uint64_t>;
  if (hasNul(path)) return Result::fail(kNulInPath);
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return Result::fail(osErrorText(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Result::fail(osErrorText(errno));
  if (!S_ISREG(st.st_mode)) return Result::fail(kNotRegular);
  if (static_cast<uint64_t>(st.st_size) > limit) return Result::fail(kTooLarge);
  out.reset(fd.release());
  return Result::ok(static_cast<uint64_t>(st.st_size));
}

// Reads a regular file of at most `limit` bytes into `out` (one allocation, sized from the file).
Outcome<std::monostate> readRegularFile(const std::string& path, uint64_t limit, std::string& out) {
  using Result = Outcome<std::monostate>;
  Fd fd(-1);
  auto size = openRegularFile(path, limit, fd);
  if (!size) return Result::fail(std::move(size.error));
  out.reserve(static_cast<size_t>(*size.value));
  if (int err = readAll(fd.get(), out, static_cast<size_t>(limit))) return Result::fail(osErrorText(err));
  // The file grew while it was read.
  if (out.size() > limit) return Result::fail(kTooLarge);
  return Result::ok({});
}

// Length of the end of `bytes` that may be the start of a UTF-8 sequence cut by the read (0 to 3).
size_t cutSequenceTail(std::string_view bytes) {
  const size_t n = bytes.size();
  for (size_t back = 1; back <= 3 && back <= n; ++back) {
    const auto c = static_cast<unsigned char>(bytes[n - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return need > back ? back : 0;
  }
  return 0;
}

std::optional<std::string> realPath(const std::string& path, std::string& error) {
  if (hasNul(path)) {
    error = kNulInPath;
    return std::nullopt;
  }
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) {
    error = osErrorText(errno);
    return std::nullopt;
  }
  std::string out(resolved);
  std::free(resolved);
  return out;
}

// Component-wise prefix test on two canonical absolute paths.
bool liesInside(const std::string& candidate, const std::string& root) {
  if (root == "/") return !candidate.empty() && candidate[0] == '/';
  if (candidate.size() < root.size() || candidate.compare(0, root.size(), root) != 0) return false;
  return candidate.size() == root.size() || candidate[root.size()] == '/';
}

bool hasNativeExtension(const std::string& resolved) {
  const std::string name = fs::path(resolved).filename().string();
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || name.size() - dot - 1 != 3) return false;
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext == "vgw";
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Where the open descriptor really points, so a path swapped after it was resolved is caught.
bool openedFileLiesInside(int fd, const std::string& resolved, const std::string& root) {
  char link[PATH_MAX];
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(proc.c_str(), link, sizeof link - 1);
  if (n > 0) return liesInside(std::string(link, static_cast<size_t>(n)), root);
  // Without /proc: the descriptor must be the very file that was resolved inside the root.
  struct stat opened {
  }, named{};
  return ::fstat(fd, &opened) == 0 && ::stat(resolved.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// The start of the names of our temporary files for `name`: they must fit a directory entry whatever
// the length of `name`, so a long name is cut (at a character boundary) to leave room for the rest.
std::string tempNamePrefix(const std::string& name) {
  const size_t room = NAME_MAX - 1 - kTempMark.size() - 2 * kTempRandomBytes;
  size_t keep = std::min(name.size(), room);
  while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return "." + name.substr(0, keep) + std::string(kTempMark);
}

bool isTempNameOf(std::string_view entry, std::string_view prefix) {
  if (entry.size() != prefix.size() + 2 * kTempRandomBytes || !entry.starts_with(prefix)) return false;
  return std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(prefix.size()), entry.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Temporary files of ours for the same target that a save killed half-way left behind. A save in
// progress holds a lock on its temporary file, so only files nobody writes any more are removed.
void removeStaleTempFiles(const fs::path& folder, const std::string& prefix) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (!isTempNameOf(entry, prefix)) continue;
    Fd fd(::open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) ::unlink(it->path().c_str());
  }
}

}  // namespace

std::string osErrorText(int error) {
  return std::system_category().message(error) + " (os error " + std::to_string(error) + ")";
}

Outcome<std::string> readTextSpreadsheetFile(const std::string& path) {
  std::string bytes;
  auto read = readRegularFile(path, kMaxTextReadBytes, bytes);
  if (!read) return Outcome<std::string>::fail(std::move(read.error));
  if (!utf::isValid(bytes)) return Outcome<std::string>::fail(kNotUtf8);
  return Outcome<std::string>::ok(std::move(bytes));
}

namespace {

class FilePieces final : public TextPieces {
 public:
  FilePieces(int fd, size_t pieceSize) : fd_(fd), buffer_(std::max<size_t>(pieceSize, 4), '\0') {}

  bool next(std::string& out) override {
    while (failure_.empty() && !ended_) {
      const ssize_t n = ::pread(fd_.get(), buffer_.data(), buffer_.size(), static_cast<off_t>(offset_));
      if (n < 0) {
        if (errno == EINTR) continue;
        failure_ = osErrorText(errno);
        return false;
      }
      offset_ += static_cast<uint64_t>(n);
      if (offset_ > kMaxTextReadBytes) {
        failure_ = kTooLarge;
        return false;
      }
      ended_ = n == 0;
      cut_.append(buffer_.data(), static_cast<size_t>(n));
      // A sequence cut at the end of this piece waits for the rest; at the end of the file it is invalid.
      const size_t keep = ended_ ? 0 : cutSequenceTail(cut_);
      const std::string_view whole(cut_.data(), cut_.size() - keep);
      if (!utf::isValid(whole)) {
        failure_ = kNotUtf8;
        return false;
      }
      if (whole.empty()) continue;
      out.append(whole);
      cut_.erase(0, whole.size());
      return true;
    }
    return false;
  }
  void restart() override {
    offset_ = 0;
    ended_ = false;
    cut_.clear();
    failure_.clear();
  }
  std::string failure() const override { return failure_; }

 private:
  Fd fd_;
  std::string buffer_;
  std::string cut_;  // the piece being handed over, with the start of a cut sequence left at its end
  uint64_t offset_ = 0;
  bool ended_ = false;
  std::string failure_;
};

}  // namespace

Outcome<std::unique_ptr<TextPieces>> readTextSpreadsheetFilePieces(const std::string& path, size_t pieceSize) {
  using Result = Outcome<std::unique_ptr<TextPieces>>;
  Fd fd(-1);
  auto size = openRegularFile(path, kMaxTextReadBytes, fd);
  if (!size) return Result::fail(std::move(size.error));
  return Result::ok(std::make_unique<FilePieces>(fd.release(), pieceSize));
}

Outcome<std::string> readTextSpreadsheetFileAsJson(const std::string& path) {
  using Result = Outcome<std::string>;
  Fd fd(-1);
  auto size = openRegularFile(path, kMaxTextReadBytes, fd);
  if (!size) return Result::fail(std::move(size.error));
  std::string out;
  // Most text needs no escaping; a little room for what does.
  out.reserve(static_cast<size_t>(*size.value) + *size.value / 64 + 2);
  out += '"';
  std::string chunk;
  uint64_t total = 0;
  for (;;) {
    const size_t carried = chunk.size();
    chunk.resize(carried + kReadChunk);
    const ssize_t n = ::read(fd.get(), chunk.data() + carried, kReadChunk);
    if (n < 0) {
      chunk.resize(carried);
      if (errno == EINTR) continue;
      return Result::fail(osErrorText(errno));
    }
    chunk.resize(carried + static_cast<size_t>(n));
    total += static_cast<uint64_t>(n);
    if (total > kMaxTextReadBytes) return Result::fail(kTooLarge);
    // A sequence cut at the end of this piece waits for the rest; at the end of the file it is invalid.
    const size_t keep = n == 0 ? 0 : cutSequenceTail(chunk);
    const std::string_view whole(chunk.data(), chunk.size() - keep);
    if (!utf::isValid(whole)) return Result::fail(kNotUtf8);
    appendJsonStringBody(out, whole);
    chunk.erase(0, whole.size());
    if (n == 0) break;
  }
  out += '"';
  return Result::ok(std::move(out));
}

Outcome<std::vector<uint8_t>> readBinarySpreadsheetFile(const std::string& path) {
  using Result = Outcome<std::vector<uint8_t>>;
  Fd fd(-1);
  auto size = openRegularFile(path, kMaxBinaryReadBytes, fd);
  if (!size) return Result::fail(std::move(size.error));
  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(*size.value));
  uint8_t buffer[kReadChunk];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Result::fail(osErrorText(errno));
    }
    if (n == 0) break;
    if (bytes.size() + static_cast<size_t>(n) > kMaxBinaryReadBytes) return Result::fail(kTooLarge);
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  return Result::ok(std::move(bytes));
}

Outcome<std::monostate> writeFileAtomicallyStreamed(const std::string& requested,
                                                    const StreamedBytes& produce) {
  using Result = Outcome<std::monostate>;
  if (requested.empty()) return Result::fail(osErrorText(ENOENT));
  if (hasNul(requested)) return Result::fail(kNulInPath);
  // A link is written through, as a plain write would: the rename replaces the file it points to, not
  // the link itself.
  std::string path = requested;
  struct stat link {};
  if (::lstat(requested.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    std::string ignored;
    if (auto resolved = realPath(requested, ignored)) path = *resolved;
  }
  const fs::path target(path);
  if (!target.has_filename()) return Result::fail(osErrorText(EISDIR));

  const fs::path parent = target.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return Result::fail(osErrorText(ec.value()));
  }

  // The temporary file sits beside the target so the rename stays on one file system. It is locked
  // while it is written, so a later save can tell a leftover of a killed save from one in progress.
  const fs::path folder = parent.empty() ? fs::path(".") : parent;
  const std::string prefix = tempNamePrefix(target.filename().string());
  const fs::path temp = folder / (prefix + randomHex(kTempRandomBytes));
  Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (fd.get() < 0) return Result::fail(osErrorText(errno));
  ::flock(fd.get(), LOCK_EX);
  removeStaleTempFiles(folder, prefix);
  auto discard = [&](int err) {
    ::close(fd.release());
    ::unlink(temp.c_str());
    return Result::fail(osErrorText(err));
  };

  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    ::fchmod(fd.get(), existing.st_mode & 07777);
  }
  int writeError = 0;
  const std::string produced = produce([&](std::string_view bytes) {
    size_t written = 0;
    while (writeError == 0 && written < bytes.size()) {
      const ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
      if (n < 0) {
        if (errno != EINTR) writeError = errno;
        continue;
      }
      written += static_cast<size_t>(n);
    }
    return writeError == 0;
  });
  if (writeError != 0) return discard(writeError);
  if (!produced.empty()) {
    ::close(fd.release());
    ::unlink(temp.c_str());
    return Result::fail(produced);
  }
  if (::fsync(fd.get()) != 0) return discard(errno);
  if (::close(fd.release()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return Result::fail(osErrorText(err));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return Result::fail(osErrorText(err));
  }
  return Result::ok({});
}

Outcome<std::monostate> writeFileAtomically(const std::string& path, std::string_view bytes) {
  return writeFileAtomicallyStreamed(path, [bytes](const std::function<bool(std::string_view)>& write) {
    write(bytes);
    return std::string();
  });
}

Outcome<std::string> readConfinedSpreadsheetFile(const std::string& root, const std::string& path) {
  using Result = Outcome<std::string>;
  constexpr const char* kOutside = "path outside allowed root";

  // A network share path, refused before anything touches the disk.
  if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) return Result::fail(kOutside);

  std::string err;
  auto resolvedRoot = realPath(root, err);
  if (!resolvedRoot) return Result::fail("invalid root: " + err);

  const fs::path candidate = fs::path(path).is_absolute() ? fs::path(path) : fs::path(*resolvedRoot) / path;
  auto resolved = realPath(candidate.string(), err);
  if (!resolved) return Result::fail("not found: " + err);

  if (!liesInside(*resolved, *resolvedRoot)) return Result::fail(kOutside);
  if (!hasNativeExtension(*resolved)) return Result::fail("not an .vgw file");

  // Non-blocking so a named pipe cannot stall the caller; no link may stand at the resolved name.
  Fd fd(::open(resolved->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (fd.get() < 0) return Result::fail(osErrorText(errno));
  if (!openedFileLiesInside(fd.get(), *resolved, *resolvedRoot)) return Result::fail(kOutside);

  std::string bytes;
  if (int readErr = readAll(fd.get(), bytes, kConfinedReadLimit)) return Result::fail(osErrorText(readErr));
  if (bytes.size() > kConfinedReadLimit) return Result::fail("file too large");
  if (!utf::isValid(bytes)) return Result::fail("file is not valid UTF-8");
  return Result::ok(std::move(bytes));
}

}  // namespace vg
