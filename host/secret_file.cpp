#include "host/secret_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/file_commands.h"

namespace vg {
namespace {

// Reads at most the longest key the settings take, and one byte more to notice a longer file.
std::optional<std::string> readKeyFile(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::string bytes;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    bytes.resize(kMaxAiKeyBytes + 1);
    size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    bytes.resize(got);
  }
  ::close(fd);
  if (bytes.empty() || bytes.size() > kMaxAiKeyBytes) return std::nullopt;
  return bytes;
}

std::string writeKeyFile(const std::filesystem::path& file, const std::string& secret) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  const std::filesystem::path temporary = file.string() + ".tmp";
  ::unlink(temporary.c_str());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return osErrorText(errno);
  size_t done = 0;
  while (done < secret.size()) {
    const ssize_t n = ::write(fd, secret.data() + done, secret.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = errno;
      ::close(fd);
      ::unlink(temporary.c_str());
      return osErrorText(error);
    }
    done += static_cast<size_t>(n);
  }
  const bool synced = ::fsync(fd) == 0;
  const int syncError = errno;
  ::close(fd);
  if (!synced || ::rename(temporary.c_str(), file.c_str()) != 0) {
    const int error = synced ? errno : syncError;
    ::unlink(temporary.c_str());
    return osErrorText(error);
  }
  return {};
}

}  // namespace

std::optional<std::string> SecretFile::read() {
  if (!loaded_) {
    secret_ = readKeyFile(file_);
    loaded_ = true;
  }
  return secret_;
}

std::string SecretFile::write(const std::string& secret) {
  if (secret.empty()) {
    if (::unlink(file_.c_str()) != 0 && errno != ENOENT) return osErrorText(errno);
  } else if (std::string error = writeKeyFile(file_, secret); !error.empty()) {
    return error;
  }
  secret_ = secret.empty() ? std::nullopt : std::optional<std::string>(secret);
  loaded_ = true;
  return {};
}

}  // namespace vg
