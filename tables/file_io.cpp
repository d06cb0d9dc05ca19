#include "tables/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "tables/posix_acl.h"

namespace tables {

// --- descriptors, reads and writes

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

// --- locks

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

// --- names we write under

bool isLink(const std::filesystem::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool isRegularFileWithOneName(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_nlink == 1; }

bool replaceRatherThanWrite(const std::filesystem::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 && !isRegularFileWithOneName(st) && !S_ISDIR(st.st_mode);
}

// --- replacing a file of the user's

namespace {

// ".Clawsect.prn.0123456789abcdef": a name of its own in target's directory at each call.
std::filesystem::path temporaryName(const std::filesystem::path& target) {
  static std::mt19937_64 rng{std::random_device{}()};
  static const char kHex[] = "0123456789abcdef";
  char suffix[17];
  std::uint64_t v = rng();
  for (int i = 0; i < 16; ++i, v >>= 4) suffix[i] = kHex[v & 0xF];
  suffix[16] = '\0';
  return target.parent_path() / ("." + target.filename().string() + "." + suffix);
}

// The descriptor's link under /proc/self/fd, through which a file with no name can be given one.
struct ProcFdPath {
  explicit ProcFdPath(int fd) { std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd); }
  char path[32];
};

}  // namespace

base::Fd createUnnamed(const std::filesystem::path& dir, mode_t mode) {
  base::Fd fd(::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
  if (!fd) {
    // Kernels that do not know the flag take it for O_DIRECTORY and answer EISDIR.
    if (errno == EISDIR || errno == EINVAL) errno = EOPNOTSUPP;
    return fd;
  }
  // Naming it at commit goes through its /proc/self/fd link where linkat refuses AT_EMPTY_PATH:
  // without that link (no /proc) it could never be named, so the named way is taken instead.
  struct stat own {}, linked {};
  if (::fstat(fd.get(), &own) != 0 || ::stat(ProcFdPath(fd.get()).path, &linked) != 0 || own.st_dev != linked.st_dev ||
      own.st_ino != linked.st_ino) {
    errno = EOPNOTSUPP;
    return base::Fd();
  }
  return fd;
}

bool linkUnnamed(int fd, const std::filesystem::path& p) {
  if (::linkat(fd, "", AT_FDCWD, p.c_str(), AT_EMPTY_PATH) == 0) return true;
  // AT_EMPTY_PATH needs CAP_DAC_READ_SEARCH; the /proc/self/fd link needs none.
  return errno != EEXIST && ::linkat(AT_FDCWD, ProcFdPath(fd).path, AT_FDCWD, p.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

namespace {

// Gives the unnamed temporary file a name of its own in target's directory: false with errno set.
bool nameUnnamed(int fd, const std::filesystem::path& target, std::filesystem::path& named) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path p = temporaryName(target);
    if (linkUnnamed(fd, p)) {
      named = std::move(p);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

// Gives `to` the access ACL `from` has, or takes away the one it inherited from the directory's
// default ACL where `from` has none. A file system without ACLs has nothing to carry.
bool carryAccessAcl(int from, int to) {
  const std::optional<std::string> raw = acl::rawAccessAcl(from);
  return raw && acl::setRawAccessAcl(to, *raw);
}

// Gives the temporary file exactly who may read the old file (`old`, described by `st`): its
// owner and group, its access ACL, its mode, in that order, since a change of owner clears the
// set-id bits the mode then puts back. 0, or the errno of the step that could not be done.
int carryRights(int old, const struct stat& st, int to) {
  if (::fchown(to, st.st_uid, st.st_gid) != 0 || !carryAccessAcl(old, to) || ::fchmod(to, st.st_mode & 07777) != 0)
    return osErr();
  return 0;
}

}  // namespace

base::Fd createTemporary(const std::filesystem::path& target, std::filesystem::path& made, mode_t mode) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path p = temporaryName(target);
    // O_EXCL never opens what stands under the name, a link included.
    base::Fd fd(::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd) {
      made = std::move(p);
      return fd;
    }
    if (errno != EEXIST) return base::Fd();
  }
  errno = EEXIST;
  return base::Fd();
}

namespace {

bool refusedForLackOfRight(int err) { return err == EACCES || err == EPERM || err == EROFS; }

// The user whose rights this thread's file access is checked with; setfsuid with an id that
// cannot be set changes nothing and returns the current one.
uid_t fileUser() { return static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))); }

// Whether this thread may remove names of other users' files from a sticky directory.
bool mayRemoveOthersNames() {
  __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  return ::syscall(SYS_capget, &head, data) == 0 && (data[0].effective & (1u << CAP_FOWNER)) != 0;
}

// 0 where the directory lets this process put a new file under a name that is there, else the
// errno the temporary file or the rename would meet. An append-only directory takes new names
// but lets none go, so a rename over a name would fail only after the temporary file was made;
// the same holds in a sticky directory for a file that is neither ours nor in a directory of
// ours. statx reads the attributes also where the directory cannot be opened (write and search
// rights only); where statx itself fails, stat still gives its mode and owner.
// `old` is what stands under the name, when something does.
int replacingRefused(const std::filesystem::path& dir, const struct stat* old) {
  constexpr std::uint64_t kNoRemoving = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
  struct statx sx {};
  const bool viaStatx = ::statx(AT_FDCWD, dir.c_str(), AT_STATX_SYNC_AS_STAT, STATX_MODE | STATX_UID, &sx) == 0;
  if (viaStatx && (sx.stx_attributes_mask & kNoRemoving) == kNoRemoving) {
    if ((sx.stx_attributes & kNoRemoving) != 0) return EPERM;
  } else {
    // A file system that does not report them through statx: ask the directory itself.
    base::Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
    int flags = 0;
    if (d && ::ioctl(d.get(), FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0)
      return EPERM;
  }
  if (::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0 && refusedForLackOfRight(errno)) return errno;
  struct stat ds {};
  const bool known = viaStatx || ::stat(dir.c_str(), &ds) == 0;
  const mode_t dirMode = viaStatx ? sx.stx_mode : ds.st_mode;
  const uid_t dirOwner = viaStatx ? sx.stx_uid : ds.st_uid;
  if (known && old && (dirMode & S_ISVTX) != 0) {
    const uid_t me = fileUser();
    if (dirOwner != me && old->st_uid != me && !mayRemoveOthersNames()) return EPERM;
  }
  return 0;
}

// Syncs the directory's list of names, so a rename in it outlives a power cut. A directory this
// process may not open (write and search rights only) cannot be synced; neither can one on a
// file system that has nothing to sync.
bool syncDirectory(const std::filesystem::path& dir) {
  base::Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
  if (!d) return true;
  if (::fsync(d.get()) == 0 || errno == EINVAL || errno == EROFS) return true;
  return false;
}

}  // namespace

int FileReplacement::begin(const std::filesystem::path& target) {
  abandon();
  const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  struct stat st {};
  const bool exists = ::lstat(target.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return osErr();
  // The file under the name, opened for writing: whether this process may write it at all
  // (mode, attributes, a read-only mount), and whether another program holds it.
  base::Fd old;
  if (exists && S_ISDIR(st.st_mode)) return EISDIR;
  if (exists && S_ISREG(st.st_mode)) {
    old = base::Fd(::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!old || ::fstat(old.get(), &st) != 0) return osErr();
    if (heldElsewhere(old.get())) return EWOULDBLOCK;
  }

  auto inPlace = [&](int refusal) -> int {
    if (!exists) {
      // Nothing to replace: a new name is all the directory must take.
      old = base::Fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666));
      if (!old) return osErr();
    } else if (!old || !isRegularFileWithOneName(st)) {
      return refusal;  // a link, a device or a second name is never written through
    }
    if (const Lock l = takeLock(old.get(), true); l != Lock::Taken) return l == Lock::Busy ? EWOULDBLOCK : osErr();
    if (exists && ::ftruncate(old.get(), 0) != 0) return osErr();
    fd_ = std::move(old);
    target_ = target;
    return 0;
  };

  if (const int refusal = replacingRefused(dir, exists ? &st : nullptr); refusal != 0) return inPlace(refusal);
  // Private until it carries the old file's rights: a descriptor another user opened on it
  // meanwhile would read every byte written later. A new name takes the mode any new file gets.
  const mode_t mode = old ? 0600 : 0666;
  std::filesystem::path made;
  base::Fd fd = createUnnamed(dir, mode);
  if (!fd && errno == EOPNOTSUPP) fd = createTemporary(target, made, mode);
  if (!fd) {
    const int err = osErr();
    return refusedForLackOfRight(err) ? inPlace(err) : err;
  }
  auto drop = [&] {
    fd.reset();  // an unnamed one goes with its descriptor
    if (!made.empty()) ::unlink(made.c_str());
  };
  if (takeLock(fd.get(), true) != Lock::Taken) {
    const int err = osErr();
    drop();
    return err;
  }
  if (old) {
    if (const int err = carryRights(old.get(), st, fd.get()); err != 0) {
      // Who may read the old file cannot be carried over: it keeps them by being written itself.
      drop();
      return inPlace(err);
    }
  }
  fd_ = std::move(fd);
  target_ = target;
  temporary_ = std::move(made);
  unnamed_ = temporary_.empty();
  return 0;
}

bool FileReplacement::write(std::string_view bytes) { return writeFull(fd_.get(), bytes); }

bool FileReplacement::commit(bool* unsynced) {
  if (unsynced) *unsynced = false;
  if (!fd_) return true;
  int err = 0;
  // On disk before it replaces the last whole version: a crash must not leave an empty name.
  if (::fsync(fd_.get()) != 0) err = osErr();
  if (err == 0 && unnamed_) {
    if (nameUnnamed(fd_.get(), target_, temporary_)) {
      unnamed_ = false;
    } else {
      err = osErr();
    }
  }
  if (!fd_.close() && err == 0) err = osErr();
  if (err == 0 && !temporary_.empty()) {
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
      err = osErr();
    } else {
      temporary_.clear();
      // The new name must reach the disk too, or a power cut can bring the old version back.
      const std::filesystem::path dir = target_.has_parent_path() ? target_.parent_path() : ".";
      if (!syncDirectory(dir)) {
        err = osErr();
        if (unsynced) *unsynced = true;
      }
    }
  }
  if (err == 0) return true;
  abandon();
  errno = err;
  return false;
}

void FileReplacement::abandon() noexcept {
  // Removed while still locked, so that no one meanwhile takes it for a file a killed run left.
  // An unnamed one goes with its descriptor.
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  unnamed_ = false;
  fd_.reset();
}

int replaceFile(const std::filesystem::path& target, std::string_view bytes, bool* cut, bool* unsynced) {
  if (cut) *cut = false;
  if (unsynced) *unsynced = false;
  FileReplacement r;
  if (const int err = r.begin(target); err != 0) return err;
  const bool inPlace = r.inPlace();
  if (r.write(bytes) && r.commit(unsynced)) return 0;
  const int err = osErr();
  if (cut) *cut = inPlace;
  return err;
}

bool isTemporaryFileOf(std::string_view entry, std::string_view name) {
  constexpr std::size_t kSuffix = 16;
  if (entry.size() != name.size() + 2 + kSuffix || entry.front() != '.' || entry[1 + name.size()] != '.') return false;
  if (!text::equalNoCase(entry.substr(1, name.size()), name)) return false;
  for (char c : entry.substr(entry.size() - kSuffix))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

void removeLeftTemporaries(const std::filesystem::path& dir, std::span<const std::string_view> names) {
  const DirStream d(::opendir(dir.c_str()));
  if (!d) return;
  std::vector<std::string> found;
  while (const dirent* e = ::readdir(d.get())) {
    for (std::string_view name : names)
      if (isTemporaryFileOf(e->d_name, name)) found.emplace_back(e->d_name);
  }
  for (const std::string& entry : found) {
    const std::filesystem::path p = dir / entry;
    // A file someone still writes is held locked by its writer: it stays.
    base::Fd fd(::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || heldElsewhere(fd.get())) continue;
    ::unlink(p.c_str());
  }
}

}  // namespace tables
