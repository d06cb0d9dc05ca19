#pragma once
// A file descriptor owned by one object: closed on every way out, a thrown one included.

namespace base {

// Closing lets go of the locks taken through it.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& o) noexcept;
  Fd& operator=(Fd&& o) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset() noexcept;
  // Closes now and tells how it went: a failed close can mean written bytes that never landed.
  bool close() noexcept;

 private:
  int fd_ = -1;
};

}  // namespace base
