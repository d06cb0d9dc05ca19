#pragma once
// Rights as a user who is not root meets them, for tests that run as root: attribute flags
// (as chattr sets them) on a file or directory, file access checked as the user nobody, and
// access ACLs as their raw extended attribute.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/fsuid.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>

namespace testsupport {

inline constexpr uid_t kNobody = 65534;
inline constexpr uid_t kDaemon = 1;  // a second user who is not root

// A file or directory made nobody's, with the given mode.
inline void giveToNobody(const std::filesystem::path& p, mode_t mode) {
  (void)!::chown(p.c_str(), kNobody, kNobody);
  (void)!::chmod(p.c_str(), mode);
}

// Sets attribute flags (FS_APPEND_FL, FS_IMMUTABLE_FL) while it lives; ok() tells whether the
// file system took them.
class FileFlags {
 public:
  FileFlags(std::filesystem::path p, int flags) : path_(std::move(p)) { ok_ = set(flags); }
  ~FileFlags() {
    if (ok_) set(0);
  }
  FileFlags(const FileFlags&) = delete;
  FileFlags& operator=(const FileFlags&) = delete;
  bool ok() const { return ok_; }

 private:
  bool set(int flags) {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
  }
  std::filesystem::path path_;
  bool ok_ = false;
};

// While it lives, this thread's file access is checked as the user nobody's, with none of
// root's overriding rights; files it creates are nobody's. The rest of the process stays root.
class AsNobody {
 public:
  AsNobody() {
    ::setfsgid(kNobody);
    ::setfsuid(kNobody);
  }
  ~AsNobody() {
    ::setfsuid(0);
    ::setfsgid(0);
  }
  AsNobody(const AsNobody&) = delete;
  AsNobody& operator=(const AsNobody&) = delete;
};

// Ways a directory takes new files but lets no name in it be replaced or removed.
enum class NoReplacingBy {
  AppendOnly,   // its append-only attribute
  NotWritable,  // a directory of root's that this thread, checking file access as nobody, may not write in
  Sticky,       // as nobody, in a sticky directory of root's (1777), the file under the name another user's (0666)
  Unlisted,     // as nobody, in nobody's append-only directory of mode 0300: entered, never opened or listed
};

// While it lives, a directory in which files may be written but no name replaced or removed, one
// of the ways above; `file` is the one under the name, where there is one. ok() is false where
// attribute flags are not had.
class NoReplacing {
 public:
  NoReplacing(const std::filesystem::path& dir, NoReplacingBy way, const std::filesystem::path& file = {}) {
    switch (way) {
      case NoReplacingBy::AppendOnly:
        flags_.emplace(dir, FS_APPEND_FL);
        return;
      case NoReplacingBy::NotWritable:
        break;
      case NoReplacingBy::Sticky:
        (void)!::chmod(dir.c_str(), 01777);
        if (!file.empty()) {
          (void)!::chown(file.c_str(), kDaemon, kDaemon);
          (void)!::chmod(file.c_str(), 0666);
        }
        break;
      case NoReplacingBy::Unlisted:
        giveToNobody(dir, 0300);
        flags_.emplace(dir, FS_APPEND_FL);
        break;
    }
    nobody_.emplace();
  }
  bool ok() const { return !flags_ || flags_->ok(); }

 private:
  std::optional<FileFlags> flags_;
  std::optional<AsNobody> nobody_;  // ends first: the attribute is taken off as root
};

// While it lives, a file of nobody's that this thread may not write: of `mode` with file access
// checked as nobody (asNobody), or carrying attribute `flags`, which stop even root. asRoot()
// lets this thread be root again while the attribute stays; ok() is false where attribute flags
// are not had.
class Unwritable {
 public:
  Unwritable(const std::filesystem::path& file, bool asNobody, mode_t mode, int flags);
  bool ok() const { return !flags_ || flags_->ok(); }
  void asRoot() { nobody_.reset(); }

 private:
  std::optional<FileFlags> flags_;
  std::optional<AsNobody> nobody_;
};

inline Unwritable::Unwritable(const std::filesystem::path& file, bool asNobody, mode_t mode, int flags) {
  giveToNobody(file, asNobody ? mode : 0644);
  if (flags) flags_.emplace(file, flags);
  if (asNobody) nobody_.emplace();
}

// ACLs as the kernel stores them in "system.posix_acl_access" and "system.posix_acl_default":
// a version word, then entries of tag, permission bits and user or group id.
inline constexpr char kAccessAcl[] = "system.posix_acl_access";
inline constexpr char kDefaultAcl[] = "system.posix_acl_default";
struct AclEntry {
  std::uint16_t tag, perm;
  std::uint32_t id = ~0u;  // a named user's or group's id; none for the other tags
};
inline constexpr std::uint16_t kAclOwner = 0x01, kAclUser = 0x02, kAclGroup = 0x04, kAclMask = 0x10, kAclOther = 0x20;

inline std::string rawAcl(std::initializer_list<AclEntry> entries) {
  std::string raw;
  const auto put = [&raw](auto v) { raw.append(reinterpret_cast<const char*>(&v), sizeof v); };
  put(std::uint32_t{2});
  for (const AclEntry& e : entries) {
    put(e.tag);
    put(e.perm);
    put(e.id);
  }
  return raw;
}

// "setfacl -m u:nobody:---" on a file of mode 0644: everyone else reads it, nobody does not.
inline std::string aclDenyingNobody() {
  return rawAcl({{kAclOwner, 6}, {kAclUser, 0, kNobody}, {kAclGroup, 4}, {kAclMask, 4}, {kAclOther, 4}});
}

// The raw ACL of that kind a file or directory has; empty when it has none.
inline std::string aclOf(const std::filesystem::path& p, const char* kind = kAccessAcl) {
  char buf[512];
  const ssize_t n = ::getxattr(p.c_str(), kind, buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// Sets or, given nothing, removes it; false where the file system has no ACLs.
inline bool setAcl(const std::filesystem::path& p, const std::string& raw, const char* kind = kAccessAcl) {
  if (raw.empty()) return ::removexattr(p.c_str(), kind) == 0 || errno == ENODATA;
  return ::setxattr(p.c_str(), kind, raw.data(), raw.size(), 0) == 0;
}

// Whether the user nobody may open the file to read it.
inline bool nobodyReads(const std::filesystem::path& p) {
  AsNobody nobody;
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
  return fd >= 0;
}

inline ino_t inodeOf(const std::filesystem::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace testsupport
