#include "tables/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <random>
#include <string>
#include <utility>

namespace tables {

Fd::Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}

Fd& Fd::operator=(Fd&& o) noexcept {
  if (this != &o) {
    reset();
    fd_ = std::exchange(o.fd_, -1);
  }
  return *this;
}

void Fd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool Fd::close() {
  if (fd_ < 0) return true;
  // Linux frees the descriptor even when close reports an error; it must not be closed again.
  return ::close(std::exchange(fd_, -1)) == 0;
}

int osErr() { return errno != 0 ? errno : EIO; }

ssize_t preadFull(int fd, char* buf, std::size_t n, std::uint64_t off) {
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = ::pread(fd, buf + got, n - got, static_cast<off_t>(off + got));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return static_cast<ssize_t>(got);
}

namespace {
// Calls step(bytes done so far) until all n bytes are out; a write of nothing means a full disk.
template <class Step>
bool writeAll(std::size_t n, Step step) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t r = step(done);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (r == 0) {
      errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(r);
  }
  return true;
}
}  // namespace

bool pwriteFull(int fd, const char* buf, std::size_t n, std::uint64_t off) {
  return writeAll(n, [&](std::size_t done) { return ::pwrite(fd, buf + done, n - done, static_cast<off_t>(off + done)); });
}

bool writeFull(int fd, std::string_view bytes) {
  return writeAll(bytes.size(), [&](std::size_t done) { return ::write(fd, bytes.data() + done, bytes.size() - done); });
}

namespace {
struct flock wholeFile(short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;  // from byte 0, length 0: the whole file, however it grows
  return fl;
}
}  // namespace

Lock takeLock(int fd, bool exclusive) {
  for (;;) {
    if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) break;
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? Lock::Busy : Lock::Failed;
  }
  struct flock fl = wholeFile(exclusive ? F_WRLCK : F_RDLCK);
  for (;;) {
    if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return Lock::Taken;
    if (errno == EINTR) continue;
    const int err = errno;
    ::flock(fd, LOCK_UN);
    errno = err;
    return err == EAGAIN || err == EACCES ? Lock::Busy : Lock::Failed;
  }
}

bool heldElsewhere(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK;
  ::flock(fd, LOCK_UN);
  struct flock fl = wholeFile(F_WRLCK);
  return ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

bool isLink(const std::filesystem::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

Fd createBeside(const std::filesystem::path& target, std::filesystem::path& made) {
  static std::mt19937_64 rng{std::random_device{}()};
  const std::filesystem::path dir = target.parent_path();
  const std::string base = "." + target.filename().string() + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[17];
    static const char kHex[] = "0123456789abcdef";
    std::uint64_t v = rng();
    for (int i = 0; i < 16; ++i, v >>= 4) suffix[i] = kHex[v & 0xF];
    suffix[16] = '\0';
    std::filesystem::path p = dir / (base + suffix);
    // O_EXCL never opens what stands under the name, a link included.
    Fd fd(::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd) {
      made = std::move(p);
      return fd;
    }
    if (errno != EEXIST) return Fd();
  }
  errno = EEXIST;
  return Fd();
}

// --- names we write under

bool isOwnFile(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_nlink == 1; }

bool replaceRatherThanWrite(const std::filesystem::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 && !isOwnFile(st) && !S_ISDIR(st.st_mode);
}

// --- a mark that needs no file

Lock holdLocalName(std::string_view name, Fd& held) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (name.size() + 1 > sizeof addr.sun_path) {
    errno = ENAMETOOLONG;
    return Lock::Failed;
  }
  // A leading zero byte: a name of the kernel's, with no file behind it.
  std::memcpy(addr.sun_path + 1, name.data(), name.size());
  Fd sock(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!sock) return Lock::Failed;
  const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (::bind(sock.get(), reinterpret_cast<const sockaddr*>(&addr), len) != 0)
    return errno == EADDRINUSE ? Lock::Busy : Lock::Failed;
  held = std::move(sock);
  return Lock::Taken;
}

}  // namespace tables
