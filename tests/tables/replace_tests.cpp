// The file level's one way to replace a file of the user's: the parts the reports and the
// editor are not tested through.

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tables/file_io.h"
#include "tables/workdir.h"
#include "tests/support/file_limit.h"
#include "tests/support/file_rights.h"
#include "tests/support/memory_limit.h"
#include "tests/support/temp_dir.h"
#include "tests/tables/call_hooks.h"

namespace fs = std::filesystem;

// While a test watches a directory, the calls below that touch it or a file in it are written
// down in order, with what the test needs to know at that moment; they all go on to the C
// library's own.
namespace {

// The directory under watch; while it is empty, inWatched answers false for every path, so the
// wrappers below only pass calls on.
fs::path watched;
// The calls met in the watched directory, in order; Watch clears it, and tests compare the whole
// vector at once.
std::vector<std::string> steps;
// Failures made on purpose in the watched directory, when set: the errno of each.
int aclSetFails = 0;   // setting a file's ACL
// Matched on the path argument alone, so a statx given a descriptor and a relative path is never
// failed.
int statxFails = 0;    // statx on the directory
// Only an open carrying every bit of O_TMPFILE, aimed at the watched directory, fails; EOPNOTSUPP
// here makes a file system without unnamed files.
int tmpfileFails = 0;  // an unnamed temporary file in it
// Checked after the step is written down, so a failed directory sync still shows as "fsync the
// directory".
int dirSyncFails = 0;  // syncing the directory

// RTLD_NEXT finds the next definition after this object, the C library's, so each wrapper forwards
// without calling itself.
template <class F>
F real(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// The link under /proc/self/fd names the open file; where reading it fails, ec is set and the
// empty path that comes back is never inWatched.
fs::path pathOf(int fd) {
  std::error_code ec;
  return fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
}

// Only the directory itself or an entry directly in it counts; files in its subdirectories are not
// watched.
bool inWatched(const fs::path& p) { return !watched.empty() && (p == watched || p.parent_path() == watched); }

// A temporary file's name is its own each time, and an unnamed one shows as "#<inode> (deleted)":
// the steps call both "temporary".
std::string nameOf(const fs::path& p) {
  // For example ".templist.txt.0123456789abcdef" and "#4711 (deleted)" both become "temporary",
  // while "templist.txt" stays as it is.
  const std::string name = p.filename().string();
  return name.starts_with('#') || tables::isTemporaryFileOf(name, "templist.txt") ? "temporary" : name;
}

// Read before the real call runs, so each step shows the mode the file had as the call began: 0600
// gives "0600"; a failed fstat leaves st zeroed and gives "0000".
std::string modeOf(int fd) {
  struct stat st {};
  ::fstat(fd, &st);
  char m[8];
  std::snprintf(m, sizeof m, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return m;
}

}  // namespace

extern "C" int fchown(int fd, uid_t uid, gid_t gid) noexcept {
  if (inWatched(pathOf(fd))) steps.push_back("fchown, mode " + modeOf(fd));
  return real<int (*)(int, uid_t, gid_t)>("fchown")(fd, uid, gid);
}

extern "C" int fchmod(int fd, mode_t mode) noexcept {
  // The hook runs first and for every descriptor, watched or not.
  if (tabletest::beforeFchmod) tabletest::beforeFchmod(fd);
  if (inWatched(pathOf(fd))) steps.push_back("fchmod, mode " + modeOf(fd));
  return real<int (*)(int, mode_t)>("fchmod")(fd, mode);
}

extern "C" int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) noexcept {
  // The step is written down before the failure is made, so a refused ACL still shows in steps;
  // any attribute name fails, not only an ACL's.
  if (inWatched(pathOf(fd))) {
    steps.push_back("fsetxattr, mode " + modeOf(fd));
    if (aclSetFails != 0) {
      errno = aclSetFails;
      return -1;
    }
  }
  return real<int (*)(int, const char*, const void*, size_t, int)>("fsetxattr")(fd, name, value, size, flags);
}

extern "C" int fremovexattr(int fd, const char* name) noexcept {
  if (inWatched(pathOf(fd))) steps.push_back("fremovexattr, mode " + modeOf(fd));
  return real<int (*)(int, const char*)>("fremovexattr")(fd, name);
}

extern "C" int statx(int dirfd, const char* path, int flags, unsigned mask, struct statx* out) noexcept {
  // Fails before anything is written down: statx leaves no step.
  if (statxFails != 0 && inWatched(path)) {
    errno = statxFails;
    return -1;
  }
  return real<int (*)(int, const char*, int, unsigned, struct statx*)>("statx")(dirfd, path, flags, mask, out);
}

extern "C" int fsync(int fd) {
  const fs::path p = pathOf(fd);
  // The directory's own sync and a file's are told apart; a temporary file shows as "fsync
  // temporary".
  if (inWatched(p)) steps.push_back(p == watched ? "fsync the directory" : "fsync " + nameOf(p));
  if (dirSyncFails != 0 && p == watched) {
    errno = dirSyncFails;
    return -1;
  }
  return real<int (*)(int)>("fsync")(fd);
}

extern "C" int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  // O_TMPFILE includes the O_DIRECTORY bit, so only the full mask tells it apart from a plain
  // directory open; the mode argument is read only when one of the two flags asks for it.
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  // With O_TMPFILE the path is the directory itself, which inWatched matches as equal to watched.
  if (tmpfileFails != 0 && (flags & O_TMPFILE) == O_TMPFILE && inWatched(path)) {
    errno = tmpfileFails;
    return -1;
  }
  // Forwards mode, 0 when none was given; the real open reads it only with O_CREAT or O_TMPFILE.
  return real<int (*)(const char*, int, ...)>("open")(path, flags, mode);
}

extern "C" int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) noexcept {
  // Only the target name is looked at; the tests expect "link as temporary" just before the
  // rename.
  if (inWatched(to)) steps.push_back("link as " + nameOf(to));
  return real<int (*)(int, const char*, int, const char*, int)>("linkat")(fromDir, from, toDir, to, flags);
}

extern "C" int rename(const char* from, const char* to) noexcept {
  // Written with the plain file name, not mapped through nameOf, so the final name shows as it is.
  if (inWatched(to)) steps.push_back("rename to " + fs::path(to).filename().string());
  return real<int (*)(const char*, const char*)>("rename")(from, to);
}

extern "C" int unlink(const char* name) noexcept {
  if (tabletest::beforeUnlink) tabletest::beforeUnlink(name);
  if (inWatched(name)) {
    // O_NONBLOCK keeps a FIFO under the name from stalling this open; the open passes through the
    // wrapper above, which with no O_TMPFILE simply forwards it.
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // Asked before the name goes: "still locked" shows the lock on the file was held when its name
    // was removed.
    steps.push_back(fd >= 0 && tables::heldElsewhere(fd) ? "unlink, still locked" : "unlink, not locked");
    if (fd >= 0) ::close(fd);
  }
  return real<int (*)(const char*)>("unlink")(name);
}

namespace {

// Watches a directory while it lives.
struct Watch {
  // Starts a fresh record; the failure settings are set by the test after the Watch is made.
  explicit Watch(const fs::path& dir) {
    watched = dir;
    steps.clear();
  }
  // Resets all four failure settings, so the next Watch starts with the C library's own behaviour.
  ~Watch() {
    watched.clear();
    aclSetFails = 0;
    statxFails = 0;
    tmpfileFails = 0;
    dirSyncFails = 0;
  }
};

TEST(ReplaceFile, KeepsTheModeAndReportsTheFailedStep) {
  testsupport::TempDir dir;
  const fs::path file = dir / "templist.txt";
  testsupport::writeBytes(file, "old");
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  // replaceFile returns an errno, 0 on success, and keeps the old mode 0640.
  EXPECT_EQ(tables::replaceFile(file, "new\r\n\x1a"), 0);
  EXPECT_EQ(testsupport::readBytes(file), "new\r\n\x1a");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // A directory under the name: its errno comes back, nothing is left in the directory.
  fs::create_directory(dir / "Clawsect.prn");
  // Set true beforehand so the test sees replaceFile set it to false.
  bool cut = true;
  EXPECT_EQ(tables::replaceFile(dir / "Clawsect.prn", "x", &cut), EISDIR);
  EXPECT_FALSE(cut);
  // Two entries, templist.txt and the directory: no temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(ReplaceFile, KnowsItsOwnTemporaryFilesAndNoOthers) {
  struct Case {
    const char* entry;
    bool ours;
  } cases[] = {
      {".Clawsect.prn.0123456789abcdef", true},
      {".CLAWSECT.PRN.fedcba9876543210", true},  // of a report spelt otherwise
      {"Clawsect.prn.0123456789abcdef", false},
      {".Clawsect.prn.0123456789abcde", false},
      {".Clawsect.prn.0123456789abcdef0", false},
      {".Clawsect.prn.0123456789ABCDEF", false},
      {".Clawsect.prn-0123456789abcdef", false},
      {".Clawsect.txt.0123456789abcdef", false},
  };
  // Accepted only as a leading dot, the name in any case, a dot and exactly sixteen lowercase hex
  // digits.
  for (const auto& c : cases) EXPECT_EQ(tables::isTemporaryFileOf(c.entry, "Clawsect.prn"), c.ours) << c.entry;
}

TEST(ReplaceFile, TheTemporaryFileIsPrivateUntilItCarriesTheOldFilesRights) {
  testsupport::TempDir dir;
  const fs::path file = dir / "templist.txt";
  // umask 027 turns 0666 into 0640 for a file made anew, the third case's expected mode; it is
  // restored after the loop.
  const mode_t mask = ::umask(027);
  struct Case {
    const char* what;
    bool existing;
    std::string acl;
    std::vector<std::string> steps;
    mode_t mode;  // the replaced file's in the end
  } cases[] = {
      {"a report there, of mode 0644",
       true,
       "",
       {"fchown, mode 0600", "fremovexattr, mode 0600", "fchmod, mode 0600"},
       0644},
      {"a report there with an ACL",
       true,
       testsupport::aclDenyingNobody(),
       {"fchown, mode 0600", "fsetxattr, mode 0600", "fchmod, mode 0644"},
       0644},
      {"a new name: the mode the umask leaves", false, "", {}, 0640},
  };
  // Each case runs twice, once with unnamed temporaries and once with O_TMPFILE refused, so the
  // named fallback is tested as well.
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed until whole" : "a file system without unnamed files");
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      fs::remove(file);
      if (c.existing) {
        testsupport::writeBytes(file, "old");
        ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
        // GTEST_SKIP leaves the whole test, not just this case.
        if (!testsupport::setAcl(file, c.acl)) GTEST_SKIP() << "no ACLs on this file system";
      }
      tables::FileReplacement r;
      {
        // The watch covers begin alone, so steps holds what begin does to the temporary file
        // before any content is written.
        Watch watch(dir.path());
        tmpfileFails = unnamed ? 0 : EOPNOTSUPP;
        ASSERT_EQ(r.begin(file), 0);
        EXPECT_EQ(steps, c.steps);
      }
      ASSERT_TRUE(r.write("new") && r.commit());
      struct stat st {};
      ASSERT_EQ(::stat(file.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, c.mode);
      EXPECT_EQ(testsupport::aclOf(file), c.acl);
    }
  }
  ::umask(mask);
}

TEST(ReplaceFile, TheRenameIsSyncedAndAnAbandonedFileIsRemovedWhileStillLocked) {
  testsupport::TempDir dir;
  const fs::path file = dir / "templist.txt";
  testsupport::writeBytes(file, "old");
  struct Case {
    const char* what;
    int tmpfileFails;
    std::vector<std::string> committed, abandoned;
  } cases[] = {
      {"unnamed until whole",
       0,
       {"fsync temporary", "link as temporary", "rename to templist.txt", "fsync the directory"},
       {}},
      {"a file system without unnamed files",
       EOPNOTSUPP,
       {"fsync temporary", "rename to templist.txt", "fsync the directory"},
       {"unlink, still locked"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      tables::FileReplacement r;
      Watch watch(dir.path());
      tmpfileFails = c.tmpfileFails;
      ASSERT_EQ(r.begin(file), 0);
      // Cleared after begin, so only the steps of commit or abandon are compared.
      steps.clear();
      ASSERT_TRUE(r.write("new") && r.commit());
      EXPECT_EQ(steps, c.committed);
    }
    {
      tables::FileReplacement r;
      Watch watch(dir.path());
      tmpfileFails = c.tmpfileFails;
      ASSERT_EQ(r.begin(file), 0);
      steps.clear();
      ASSERT_TRUE(r.write("unfinished"));
      r.abandon();
      // An unnamed temporary needs no unlink, so nothing is recorded; a named one is unlinked
      // while its lock is still held.
      EXPECT_EQ(steps, c.abandoned);
    }
    EXPECT_EQ(testsupport::readBytes(file), "new");
    // Exactly one entry: neither commit nor abandon leaves a temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    testsupport::writeBytes(file, "old");
  }
}

TEST(ReplaceFile, WhereOnlyTheDirectorysSyncFailsTheNewVersionIsUnderTheNameAndSaysSo) {
  testsupport::TempDir dir;
  const fs::path file = dir / "templist.txt";
  testsupport::writeBytes(file, "old");
  bool cut = true, unsynced = false;
  {
    Watch watch(dir.path());
    dirSyncFails = EIO;
    // A failed directory sync comes back as its errno, yet the rename has happened: unsynced is
    // set and the file already reads "new".
    EXPECT_EQ(tables::replaceFile(file, "new", &cut, &unsynced), EIO);
  }
  EXPECT_TRUE(unsynced);
  EXPECT_FALSE(cut);
  EXPECT_EQ(testsupport::readBytes(file), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  // Any other failure is a failure outright.
  {
    // Under this file size limit writing "newer" fails with EFBIG; unsynced goes back to false and
    // the old content stays.
    testsupport::FileSizeLimit full(1);
    EXPECT_EQ(tables::replaceFile(file, "newer", &cut, &unsynced), EFBIG);
  }
  EXPECT_FALSE(unsynced);
  EXPECT_EQ(testsupport::readBytes(file), "new");
}

TEST(ReplaceFile, ADirectoryListingIsClosedWhenAnAllocationFails) {
  testsupport::TempDir dir;
  testsupport::writeBytes(dir / "templist.txt", "x");
  // A leftover temporary gives removeLeftTemporaries something to find in its listing.
  testsupport::writeBytes(dir / ".templist.txt.0123456789abcdef", "left");
  // Counting walks /proc/self/fd, which opens a descriptor of its own, but it does so for both
  // counts alike.
  auto openFiles = [] { return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()); };
  static constexpr std::string_view kNames[] = {"templist.txt"};
  const std::span<const std::string_view> names(kNames);
  struct Case {
    const char* what;
    void (*list)(const fs::path&, std::span<const std::string_view>);
  } cases[] = {
      {"spellingsOf", [](const fs::path& d, std::span<const std::string_view> n) { (void)tables::spellingsOf(d, n[0]); }},
      {"removeLeftTemporaries",
       [](const fs::path& d, std::span<const std::string_view> n) { tables::removeLeftTemporaries(d, n); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = openFiles();
    bool ranOut = false;
    testsupport::failAllocations();
    try {
      c.list(dir.path(), names);
    } catch (const std::bad_alloc&) {
      ranOut = true;
    }
    testsupport::liftMemoryLimit();
    EXPECT_TRUE(ranOut);
    // The same count of open descriptors shows the listing was closed as the bad_alloc passed out.
    EXPECT_EQ(openFiles(), before);
  }
}

TEST(ReplaceFile, InAStickyDirectoryAFileIsStillReplacedWhereTheUserMayRemoveItsName) {
  struct Case {
    const char* what;
    uid_t dirOwner, fileOwner;
    bool asNobody;  // else root
  } cases[] = {
      {"the user's own file", 0, testsupport::kNobody, true},
      {"root, in another user's directory, a third user's file", testsupport::kDaemon, testsupport::kNobody, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    ASSERT_EQ(::chown(dir.path().c_str(), c.dirOwner, c.dirOwner), 0);
    // Mode 01777 sets the sticky bit; in both cases the name may still be removed by the writer,
    // so the file is replaced by a new inode.
    ASSERT_EQ(::chmod(dir.path().c_str(), 01777), 0);
    const fs::path file = dir / "templist.txt";
    testsupport::writeBytes(file, "old");
    ASSERT_EQ(::chown(file.c_str(), c.fileOwner, c.fileOwner), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    const ino_t before = testsupport::inodeOf(file);
    {
      std::optional<testsupport::AsNobody> nobody;
      if (c.asNobody) nobody.emplace();
      tables::FileReplacement r;
      ASSERT_EQ(r.begin(file), 0);
      EXPECT_FALSE(r.inPlace());
      ASSERT_TRUE(r.write("new") && r.commit());
    }
    EXPECT_EQ(testsupport::readBytes(file), "new");
    EXPECT_NE(testsupport::inodeOf(file), before);
  }
}

TEST(ReplaceFile, TheNewFileCarriesWhoMayReadTheOldOneOrTheOldOneIsWrittenInPlace) {
  struct Case {
    const char* what;
    std::string acl;  // the old file's
    bool defaultAcl;  // the directory's default ACL lets nobody read what is made there
    mode_t mode;
    gid_t group;
    bool asNobody;     // written by the user nobody, who owns the file and its directory; else root
    bool aclFails;     // setting the temporary file's ACL fails
    // Where the new file cannot carry the old rights (a group the writer is not in, an ACL that
    // cannot be set), the old file is written in place.
    bool inPlace;
  } cases[] = {
      {"an ACL that keeps nobody out", testsupport::aclDenyingNobody(), false, 0644, 0, false, false, false},
      {"no ACL, in a directory whose default ACL lets nobody read", "", true, 0640, 0, false, false, false},
      {"a group the writer is not in", "", false, 0640, 3000, true, false, true},
      {"an ACL that cannot be set", testsupport::aclDenyingNobody(), false, 0644, 0, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    const fs::path file = dir / "Clawsect.prn";
    testsupport::writeBytes(file, "old");
    if (!testsupport::setAcl(file, c.acl)) GTEST_SKIP() << "no ACLs on this file system";
    if (c.defaultAcl) {
      using namespace testsupport;
      ASSERT_TRUE(setAcl(dir.path(),
                         rawAcl({{kAclOwner, 7}, {kAclUser, 4, kNobody}, {kAclGroup, 5}, {kAclMask, 7}, {kAclOther, 5}}),
                         kDefaultAcl));
    }
    ASSERT_EQ(::chown(file.c_str(), c.asNobody ? testsupport::kNobody : 0, c.group), 0);
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    if (c.asNobody) testsupport::giveToNobody(dir.path(), 0755);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    const bool nobodyReadBefore = testsupport::nobodyReads(file);
    {
      std::optional<testsupport::AsNobody> nobody;
      if (c.asNobody) nobody.emplace();
      Watch watch(dir.path());
      // EPERM fails setting the temporary file's ACL, which leads begin to choose writing in
      // place.
      aclSetFails = c.aclFails ? EPERM : 0;
      tables::FileReplacement r;
      ASSERT_EQ(r.begin(file), 0);
      EXPECT_EQ(r.inPlace(), c.inPlace);
      ASSERT_TRUE(r.write("new") && r.commit());
    }
    EXPECT_EQ(testsupport::readBytes(file), "new");
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    // The inode stays the same exactly when the file was written in place.
    EXPECT_EQ(after.st_ino == before.st_ino, c.inPlace);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    EXPECT_EQ(testsupport::aclOf(file), c.acl);
    EXPECT_EQ(testsupport::nobodyReads(file), nobodyReadBefore);
    // One entry left: the report, with no temporary beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  }
}

TEST(ReplaceFile, ARunKilledWhileItWritesLeavesNoTemporaryFile) {
  struct Case {
    const char* what;
    // Mode 0300 allows making and removing entries but not listing, so the writer cannot look for
    // leftovers by listing the directory.
    bool unlisted;  // nobody's directory of mode 0300, written by nobody: never listed by the writer
  } cases[] = {{"a directory the writer cannot list", true}, {"an ordinary directory", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    const fs::path file = dir / "Clawsect.prn";
    testsupport::writeBytes(file, "the last whole report");
    if (c.unlisted) {
      testsupport::giveToNobody(file, 0644);
      testsupport::giveToNobody(dir.path(), 0300);
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Exit codes 1, 2 and 3 mark where the child stopped; the parent accepts only death by
      // SIGKILL, which shows the half-written state was reached.
      if (c.unlisted && (::setgroups(0, nullptr) != 0 || ::setgid(testsupport::kNobody) != 0 ||
                         ::setuid(testsupport::kNobody) != 0))
        ::_exit(1);
      tables::FileReplacement r;
      if (r.begin(file) != 0 || r.inPlace() || !r.write("the first half of a new rep")) ::_exit(2);
      ::kill(::getpid(), SIGKILL);
      ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer stopped before it was killed";
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename());
    // Only the report remains, with its last whole content.
    EXPECT_EQ(names, std::vector<std::string>{"Clawsect.prn"});
    EXPECT_EQ(testsupport::readBytes(file), "the last whole report");
  }
}

TEST(ReplaceFile, WhereStatxFailsAStickyDirectoryIsStillLearntBeforeAnythingIsMade) {
  testsupport::TempDir dir;
  const fs::path file = dir / "templist.txt";
  testsupport::writeBytes(file, "old");
  const ino_t before = testsupport::inodeOf(file);
  {
    testsupport::NoReplacing sticky(dir.path(), testsupport::NoReplacingBy::Sticky, file);
    Watch watch(dir.path());
    // ENOSYS from statx takes away that way of learning the directory's state, yet the sticky
    // directory is still found, so the file is written in place and keeps its inode.
    statxFails = ENOSYS;
    tables::FileReplacement r;
    ASSERT_EQ(r.begin(file), 0);
    EXPECT_TRUE(r.inPlace());
    ASSERT_TRUE(r.write("new") && r.commit());
  }
  EXPECT_EQ(testsupport::readBytes(file), "new");
  EXPECT_EQ(testsupport::inodeOf(file), before);
}

}  // namespace
