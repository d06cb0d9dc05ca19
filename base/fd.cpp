#include "base/fd.h"

#include <unistd.h>

#include <utility>

namespace base {

Fd::Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}

Fd& Fd::operator=(Fd&& o) noexcept {
  if (this != &o) {
    reset();
    fd_ = std::exchange(o.fd_, -1);
  }
  return *this;
}

void Fd::reset() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool Fd::close() noexcept {
  if (fd_ < 0) return true;
  // Linux frees the descriptor even when close reports an error; it must not be closed again.
  return ::close(std::exchange(fd_, -1)) == 0;
}

}  // namespace base
