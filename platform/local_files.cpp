#include "platform/local_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/qt_text.h"
#include "tables/file_io.h"

namespace platform {

bool readLocalFile(const std::filesystem::path& file, std::string& bytes) {
  // Non-blocking open, so a pipe or device under the name cannot hold the program.
  tables::Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
  bytes = std::move(out);
  return true;
}

int replaceLocalFile(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::path temp;
  tables::Fd fd = tables::createBeside(file, temp);
  if (!fd) return tables::osErr();
  int error = 0;
  // The file keeps its permissions; a new one gets those the umask leaves.
  struct stat st {};
  if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::fchmod(fd.get(), st.st_mode & 07777) != 0)
    error = tables::osErr();
  if (error == 0 && !tables::writeFull(fd.get(), bytes)) error = tables::osErr();
  // Some file systems only report a full disk when the data goes out.
  if (error == 0 && ::fsync(fd.get()) != 0) error = tables::osErr();
  if (!fd.close() && error == 0) error = tables::osErr();
  if (error == 0 && ::rename(temp.c_str(), file.c_str()) != 0) error = tables::osErr();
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
