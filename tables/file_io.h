#pragma once
// The file level under the table store, the report writer and the error log: descriptors that
// close themselves, whole reads and writes, the two kinds of lock other programs take, and the
// opens for files we create, which never write through a symbolic link.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace tables {

// Closes the descriptor on every way out; closing lets go of the locks taken through it.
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
  void reset();
  // Closes now and tells how it went: a failed close can mean written bytes that never landed.
  bool close();

 private:
  int fd_ = -1;
};

// errno, or EIO when the call that failed set none.
int osErr();

// Reads up to n bytes at off; returns the count read (short only at end of file), -1 on failure.
ssize_t preadFull(int fd, char* buf, std::size_t n, std::uint64_t off);
// Writes all n bytes at off, or fails with errno set.
bool pwriteFull(int fd, const char* buf, std::size_t n, std::uint64_t off);
// Writes all the bytes at the file offset (the end, for a file opened to append).
bool writeFull(int fd, std::string_view bytes);

enum class Lock { Taken, Busy, Failed };
// Both kinds of lock that other programs take: flock, and a record lock on the whole file held by
// the open file description, which classic POSIX record locks (lockf, fcntl) meet too.
Lock takeLock(int fd, bool exclusive);
// Whether another holder has the file locked in either way; takes nothing.
bool heldElsewhere(int fd);

// Whether the name itself is a symbolic link (not followed).
bool isLink(const std::filesystem::path& p);
// Creates a new file of our own beside target (same directory, a name of its own), exclusively
// and without following links; errno is set when it fails.
Fd createBeside(const std::filesystem::path& target, std::filesystem::path& made);

// --- names we write under
// A file we may write through its name: a regular file with no other name. A symbolic link, a
// second name (hard link) of another file, a FIFO or a device is not; writing through it would
// change what another name shows, or wait for ever.
bool isOwnFile(const struct stat& st);
// Whether what stands under the name (not followed) is to be removed and made anew rather than
// written through: anything but a file of its own or a directory.
bool replaceRatherThanWrite(const std::filesystem::path& p);

// --- a mark that needs no file
// Binds name in the kernel's own namespace of local sockets (Linux's abstract names), not
// inherited by programs we start: held until `held` is closed or the process ends. Busy when
// another holder has it, Failed with errno set otherwise.
Lock holdLocalName(std::string_view name, Fd& held);

}  // namespace tables
