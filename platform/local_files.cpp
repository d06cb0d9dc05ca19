#include "platform/local_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "platform/qt_text.h"

namespace platform {

namespace {

int closeKeepingError(int fd, int error) {
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

int writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// A file of our own beside `file`, opened for writing; -1 with errno set when none can be made.
int createBeside(const std::filesystem::path& file, std::filesystem::path& made) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate = file;
    candidate += ".saving-" + std::to_string(random());
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0) {
      made = std::move(candidate);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

}  // namespace

bool readLocalFile(const std::filesystem::path& file, std::string& bytes) {
  // Non-blocking open, so a pipe or device under the name cannot hold the program.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return false;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  bytes = std::move(out);
  return true;
}

int replaceLocalFile(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::path temp;
  const int fd = createBeside(file, temp);
  if (fd < 0) return errno;
  int error = 0;
  // The file keeps its permissions; a new one gets those the umask leaves.
  struct stat st {};
  if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::fchmod(fd, st.st_mode & 07777) != 0) error = errno;
  if (error == 0) error = writeAll(fd, bytes);
  // Some file systems only report a full disk when the data goes out.
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  error = closeKeepingError(fd, error);
  if (error == 0 && ::rename(temp.c_str(), file.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(temp.c_str());
  return error;
}

QUrl localFileUrl(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(file, ec);
  if (ec) absolute = file;
  const std::string& bytes = absolute.native();
  const QByteArray raw(bytes.data(), static_cast<qsizetype>(bytes.size()));
  // Everything but the unreserved characters and "/" is escaped, so the URL carries the bytes.
  return QUrl::fromEncoded("file://" + raw.toPercentEncoding("/"), QUrl::StrictMode);
}

QString displayPath(const std::filesystem::path& file) { return fromBytes(file.native()); }

QString errorText(int error) {
  const char* text = ::strerrordesc_np(error);
  return text ? QString::fromLatin1(text) : QStringLiteral("Error %1").arg(error);
}

}  // namespace platform
