/*
 * Reads whole regular files through POSIX calls on the raw path bytes, reporting failure as an
 * errno or kNotRegularFile, and turns paths and errno values into text for people.
 */
#include "platform/local_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/qt_text.h"
#include "base/fd.h"
#include "tables/file_io.h"

namespace platform {

bool readLocalFile(const std::filesystem::path& file, std::string& bytes) { return loadLocalFile(file, bytes) == 0; }

int loadLocalFile(const std::filesystem::path& file, std::string& bytes, struct stat* loaded) {
  // Non-blocking open, so a pipe or device under the name cannot hold the program.
  base::Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) return tables::osErr();
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return tables::osErr();
  // Directories get EISDIR and every other non-regular kind (pipe, device, socket) gets
  // kNotRegularFile, before any byte is read.
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return kNotRegularFile;
  std::string out;
  // st_size only sizes the buffer; the loop reads until read returns 0, so the result does not
  // depend on that size.
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return tables::osErr();
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
  // `bytes` and `loaded` are written only on success; on any failure the caller's values are left
  // as they were.
  bytes = std::move(out);
  if (loaded) *loaded = st;
  return 0;
}

QString displayPath(const std::filesystem::path& file) { return fromBytes(file.native()); }

QString errorText(int error) {
  const char* text = ::strerrordesc_np(error);
  return text ? QString::fromLatin1(text) : QStringLiteral("Error %1").arg(error);
}

}  // namespace platform
