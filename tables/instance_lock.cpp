#include "tables/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "tables/posix_acl.h"

namespace tables::detail {

namespace {

using Mark = TableStore::Mark;

Mark flockOrWhy(int fd) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return Mark::Held;
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return Mark::HeldElsewhere;
    // Every table is locked as it is opened: without locks no table could be made here.
    if (errno == ENOLCK || errno == EOPNOTSUPP) return Mark::NoLocks;
    return Mark::Unavailable;
  }
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool writeAndSearch(unsigned bits) { return (bits & 03) == 03; }
bool writeAndSearchOnly(unsigned bits) { return writeAndSearch(bits) && (bits & 04) == 0; }

// Who may work in the working directory, as it stands when the run starts.
struct Directory {
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0;
  std::optional<acl::Acl> acl;  // its access ACL, where it has one
};

// Whether a run may work in the directory without the right to open it, and so could not meet
// its flock: a class of its mode, or an entry of its access ACL as the mask limits it, grants
// write and search but not read.
bool someRunMayNotOpen(const Directory& d) {
  for (int shift : {6, 3, 0})
    if (writeAndSearchOnly((d.mode >> shift) & 07)) return true;
  if (d.acl)
    for (const acl::Entry& e : *d.acl)
      if (writeAndSearchOnly(acl::effective(*d.acl, e))) return true;
  return false;
}

// Gives the lock file (st as it stands) read and write for each class of the directory that may
// write and search it, so that every user who may work there can open it and meet its lock:
// the directory's group, and an access ACL mapped from the directory's where it has one. Set on
// the descriptor, so the umask plays no part; nothing it has already is taken away. `made`: this
// run has just made it.
void giveRights(int fd, const Directory& d, const struct stat& st, bool made) {
  constexpr std::uint16_t kRw = acl::kRead | acl::kWrite;
  bool groupIsDirs = st.st_gid == d.gid;
  if (made && ::geteuid() == 0) {
    // Root's run gives it to the directory's owner, whose later runs must open it too.
    if (::fchown(fd, d.uid, d.gid) == 0) groupIsDirs = true;
  } else if (!groupIsDirs && (st.st_mode & 070) == 0) {
    // Its group has nothing yet: nothing is lost by making it the directory's.
    groupIsDirs = ::fchown(fd, static_cast<uid_t>(-1), d.gid) == 0;
  }
  const mode_t now = st.st_mode & 07777;
  mode_t mode = now | 0600;
  if (groupIsDirs && writeAndSearch((d.mode >> 3) & 07)) mode |= 060;
  if (writeAndSearch(d.mode & 07)) mode |= 06;
  if (mode != now) (void)!::fchmod(fd, mode);
  if (!d.acl || (!made && acl::accessAclOf(fd))) return;
  acl::Acl mine = *d.acl;
  for (acl::Entry& e : mine) {
    const std::uint16_t mapped = writeAndSearch(e.perm) ? kRw : 0;
    switch (e.tag) {
      case acl::kUserObj: e.perm = (mode >> 6) & 07; break;
      case acl::kGroupObj: e.perm = static_cast<std::uint16_t>((groupIsDirs ? mapped : 0) | ((now >> 3) & 07)); break;
      case acl::kMask: e.perm = static_cast<std::uint16_t>(mapped | ((mode >> 3) & 07)); break;
      case acl::kOther: e.perm = mode & 07; break;
      default: e.perm = mapped; break;
    }
  }
  // Where it cannot be set, the mode's classes above still hold.
  (void)acl::setAccessAcl(fd, mine);
}

// Makes the lock file whole before it has its name: its rights given and its lock held, so that
// no other run ever finds it private or unlocked. nullopt where the name was taken meanwhile
// (try again) or the file system makes no file without a name (make it under the name).
std::optional<Mark> makeUnnamed(const std::filesystem::path& dir, const Directory& d, base::Fd& held, bool& taken) {
  taken = false;
  base::Fd fd = createUnnamed(dir, 0600);
  struct stat st;
  if (!fd || ::fstat(fd.get(), &st) != 0) return std::nullopt;
  giveRights(fd.get(), d, st, true);
  if (const Mark m = flockOrWhy(fd.get()); m != Mark::Held) return m;
  if (!linkUnnamed(fd.get(), dir / kLockFile)) {
    taken = errno == EEXIST;
    return std::nullopt;
  }
  held = std::move(fd);
  return Mark::Held;
}

// Takes the lock file, making it where there is none, by the protocol of git's and maildir's lock
// files: what stands under the name is locked as it is, whatever its number of names, and is
// removed only once its lock is held and the name is seen to hold it still.
Mark lockTheLockFile(const std::filesystem::path& dir, const Directory& d, base::Fd& held) {
  const std::filesystem::path p = dir / kLockFile;
  for (int attempt = 0; attempt < 16; ++attempt) {
    bool made = false;
    // Read-only is all flock needs; O_NONBLOCK: a FIFO under the name must not hang the start.
    base::Fd fd(::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) {
      struct stat st;
      // A link, a socket, or another user's file this one may not open: whether a run holds it
      // cannot be told, and it is not ours to remove.
      if (errno == ELOOP || errno == ENXIO || (errno == EACCES && ::lstat(p.c_str(), &st) == 0))
        return Mark::LockFileUnusable;
      if (errno != ENOENT) return Mark::Unavailable;
      bool taken = false;
      if (const std::optional<Mark> m = makeUnnamed(dir, d, held, taken)) return *m;
      if (taken) continue;
      fd = base::Fd(::open(p.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (!fd) {
        if (errno == EEXIST) continue;
        return Mark::Unavailable;
      }
      made = true;
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return Mark::Unavailable;
    if (!S_ISREG(st.st_mode)) return Mark::LockFileUnusable;
    // Private until it has its rights: another user's run that opens it meanwhile is told it
    // cannot lock it.
    if (made) giveRights(fd.get(), d, st, true);
    const Mark m = flockOrWhy(fd.get());
    if (m != Mark::Held) return m;
    // The run that held it may have removed it just before letting go; a third run may have
    // made a new one since. Only the file under the name counts.
    struct stat now;
    if (::lstat(p.c_str(), &now) != 0 || !sameFile(now, st)) continue;
    if (now.st_nlink > 1) {
      // A hard-link backup of a killed run's lock file, or a law table's second name: the name
      // goes, the file stays under its other names, and this run makes a lock file of its own.
      // Holding a law table's lock would keep this run's own use of that table out.
      if (::unlink(p.c_str()) != 0 && errno != ENOENT) return Mark::Unavailable;
      continue;
    }
    // A lock file an older run made private is opened to everyone who may work here.
    if (!made && st.st_uid == ::geteuid()) giveRights(fd.get(), d, st, false);
    held = std::move(fd);
    return Mark::Held;
  }
  return Mark::Unavailable;
}

}  // namespace

Mark InstanceLock::take() {
  if (dirLock_ || file_) return Mark::Held;
  struct stat st;
  if (::stat(dir_.c_str(), &st) != 0) return Mark::Unavailable;
  // The directory itself, locked where it can be opened for reading: it holds no file of ours,
  // and runs that reach it by another path, through a bind mount or from another network
  // namespace meet it too. CLOEXEC: a program started from a window (the document viewer) must
  // not take the mark along.
  base::Fd dir(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir && errno != EACCES) return Mark::Unavailable;
  if (dir) {
    const Mark m = flockOrWhy(dir.get());
    if (m != Mark::Held) return m;
  }
  // Where this run or another may not open the directory (mode 0300), a lock file in it as
  // well, which a run that can open the directory takes too, so that the two meet. Which runs
  // those are is read from the mode and the ACL as they stand now.
  Directory d{st.st_uid, st.st_gid, st.st_mode, dir ? acl::accessAclOf(dir.get()) : acl::accessAclOf(dir_)};
  base::Fd file;
  if (!dir || someRunMayNotOpen(d)) {
    const Mark m = lockTheLockFile(dir_, d, file);
    if (m != Mark::Held) return m;
  }
  if (file) filePath_ = dir_ / kLockFile;  // made now: the end of the run must not need memory
  dirLock_ = std::move(dir);
  file_ = std::move(file);
  return Mark::Held;
}

InstanceLock::~InstanceLock() {
  if (!file_) return;
  // Removed while it is still held: a run that opened it meanwhile finds, once it has the lock,
  // that the name is gone, and makes a new one.
  struct stat mine, now;
  if (::fstat(file_.get(), &mine) == 0 && ::lstat(filePath_.c_str(), &now) == 0 && sameFile(mine, now))
    ::unlink(filePath_.c_str());
  file_.reset();
}

}  // namespace tables::detail
