// The instance lock a run holds on its working directory, so that a second run there leaves it
// alone: the directory's flock and, where some user may not list the directory, the lock file.

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tables/instance_lock.h"
#include "tests/support/file_rights.h"
#include "tests/tables/call_hooks.h"
#include "tests/tables/store_fixture.h"

extern char** environ;

namespace tables {
// Marks by name in a failed expectation.
inline void PrintTo(TableStore::Mark m, std::ostream* os) {
  static const char* const names[] = {"Held", "HeldElsewhere", "NoLocks", "LockFileUnusable", "Unavailable"};
  const auto i = static_cast<std::size_t>(m);
  *os << (i < std::size(names) ? names[i] : "?");
}
}  // namespace tables

namespace {

using namespace tabletest;
namespace fs = std::filesystem;
using Mark = tables::TableStore::Mark;

// Becomes user uid with primary group gid and the other groups given (none of root's), as a
// user of a group-shared directory logs in: umask 002.
void become(uid_t uid, gid_t gid, std::initializer_list<gid_t> groups = {}) {
  const std::vector<gid_t> others(groups);
  if (::setgroups(others.size(), others.data()) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
    throw std::runtime_error("cannot become another user");
  ::umask(002);
}

// Becomes the unprivileged user "nobody": root reads every directory, whatever its mode.
void becomeNobody() { become(testsupport::kNobody, testsupport::kNobody); }

// Two members of the group 2000, each with a primary group of their own.
constexpr uid_t kMember = 1000, kOtherMember = 1001;
constexpr gid_t kShared = 2000;
std::function<void()> member(uid_t uid) {
  return [uid] { become(uid, uid, {kShared}); };
}

// An access ACL's raw bytes, as the kernel keeps them.
struct AclEntry {
  std::uint16_t tag, perm;
  std::uint32_t id;
};
template <std::size_t N>
std::string rawAcl(const AclEntry (&entries)[N]) {
  std::string raw("\x02\0\0\0", 4);
  raw.append(reinterpret_cast<const char*>(entries), sizeof entries);
  return raw;
}
std::string accessAclOf(const fs::path& p) {
  std::string raw(256, '\0');
  const ssize_t n = ::getxattr(p.c_str(), "system.posix_acl_access", raw.data(), raw.size());
  raw.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return raw;
}

class InstanceLockTest : public StoreTest {
 protected:
  // A run in another process that takes the directory's mark and holds it until it is killed;
  // `first` runs in that process before. Whether it holds the mark, and its pid.
  std::pair<bool, pid_t> holdInAnotherProcess(const std::function<void()>& first = {}) {
    int ready[2];
    if (::pipe(ready) != 0) return {false, -1};
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(ready[0]);
      char held = 0;
      try {
        if (first) first();
        tables::TableStore other(dir.path(), clock);
        held = other.claimWorkdir() == Mark::Held ? 1 : 0;
        (void)!::write(ready[1], &held, 1);
        ::pause();  // until it is killed
      } catch (...) {
        (void)!::write(ready[1], &held, 1);
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    char held = 0;
    const bool told = child > 0 && ::read(ready[0], &held, 1) == 1;
    ::close(ready[0]);
    return {told && held == 1, child};
  }
  // A run in another process that takes the mark and ends normally; `as` runs first. What it
  // was told, or nullopt where it failed.
  std::optional<Mark> markInAnotherProcess(const std::function<void()>& as) {
    int told[2];
    if (::pipe(told) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(told[0]);
      char mark = -1;
      try {
        as();
        tables::TableStore other(dir.path(), clock);
        mark = static_cast<char>(other.claimWorkdir());
      } catch (...) {
      }
      (void)!::write(told[1], &mark, 1);
      ::_exit(0);
    }
    ::close(told[1]);
    char mark = -1;
    const bool read = child > 0 && ::read(told[0], &mark, 1) == 1;
    ::close(told[0]);
    int status = 0;
    if (child > 0) ::waitpid(child, &status, 0);
    if (!read || mark < 0) return std::nullopt;
    return static_cast<Mark>(mark);
  }
  static void endRun(pid_t child, int signal = SIGKILL) {
    ::kill(child, signal);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
  }
};

TEST_F(InstanceLockTest, OneStoreAtATimeHoldsTheDirectoryAndCreatesNothingThere) {
  std::optional<tables::TableStore> first(std::in_place, dir.path(), clock);
  tables::TableStore second(dir.path(), clock);
  ASSERT_EQ(first->claimWorkdir(), Mark::Held);
  EXPECT_EQ(first->claimWorkdir(), Mark::Held);  // held already
  EXPECT_EQ(second.claimWorkdir(), Mark::HeldElsewhere);
  testsupport::TempDir elsewhere;
  tables::TableStore third(elsewhere.path(), clock);
  EXPECT_EQ(third.claimWorkdir(), Mark::Held);
  EXPECT_TRUE(fs::is_empty(dir.path()));
  // The mark ends with the store that holds it.
  first.reset();
  EXPECT_EQ(second.claimWorkdir(), Mark::Held);
}

TEST_F(InstanceLockTest, ARunInAnotherProcessHoldsTheDirectoryUntilItEndsHoweverItEnds) {
  const auto [held, child] = holdInAnotherProcess();
  ASSERT_GT(child, 0);
  EXPECT_TRUE(held);
  EXPECT_EQ(store.claimWorkdir(), Mark::HeldElsewhere);
  // A run that is killed leaves no stale mark behind.
  endRun(child);
  EXPECT_EQ(store.claimWorkdir(), Mark::Held);

  // And the other way round.
  inAnotherProcess([&] {
    tables::TableStore other(dir.path(), clock);
    if (other.claimWorkdir() != Mark::HeldElsewhere) throw std::runtime_error("claimed a directory held elsewhere");
  });
}

TEST_F(InstanceLockTest, ADirectoryThatCanBeEnteredAndWrittenButNotListedIsMarkedAllTheSame) {
  ASSERT_EQ(::chown(dir.path().c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0300), 0);
  inAnotherProcess([&] {
    becomeNobody();
    tables::TableStore first(dir.path(), clock), second(dir.path(), clock);
    if (first.claimWorkdir() != Mark::Held) throw std::runtime_error("the first run was refused");
    if (second.claimWorkdir() != Mark::HeldElsewhere) throw std::runtime_error("a second run was let in");
  });
  // A run that may read the directory and one that may not meet each other's mark.
  {
    tables::TableStore reader(dir.path(), clock);
    ASSERT_EQ(reader.claimWorkdir(), Mark::Held);
    inAnotherProcess([&] {
      becomeNobody();
      tables::TableStore other(dir.path(), clock);
      if (other.claimWorkdir() != Mark::HeldElsewhere) throw std::runtime_error("let in beside a run that reads the directory");
    });
  }
  EXPECT_TRUE(fs::is_empty(dir.path())) << "a run that ended left its lock file";
  const auto [held, child] = holdInAnotherProcess(becomeNobody);
  ASSERT_GT(child, 0);
  EXPECT_TRUE(held);
  EXPECT_EQ(store.claimWorkdir(), Mark::HeldElsewhere) << "let in beside a run that cannot read the directory";
  endRun(child);
  // The lock file a killed run left keeps no one out, and goes with the next run.
  inAnotherProcess([&] {
    becomeNobody();
    tables::TableStore next(dir.path(), clock);
    if (next.claimWorkdir() != Mark::Held) throw std::runtime_error("kept out by a killed run");
  });
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(InstanceLockTest, WhatOthersPutUnderTheLockFilesNameIsLockedAsItStandsOrLeftAlone) {
  testsupport::TempDir elsewhere;
  const fs::path held = elsewhere / "held.dbf", loose = elsewhere / "loose.dbf";
  testsupport::writeBytes(held, "theirs");
  testsupport::writeBytes(loose, "theirs");
  HeldElsewhere holder(held, Hold::FlockExclusive);
  const fs::path lockFile = dir / tables::kLockFile;
  struct Case {
    const char* what;
    std::function<void()> plant;
    Mark told;
    bool leftThere;
  } cases[] = {
      // No run can lock these: nothing is removed, and the start says why.
      {"symbolic link", [&] { fs::create_symlink(held, lockFile); }, Mark::LockFileUnusable, true},
      {"FIFO", [&] { ASSERT_EQ(::mkfifo(lockFile.c_str(), 0666), 0); }, Mark::LockFileUnusable, true},
      {"directory", [&] { fs::create_directory(lockFile); }, Mark::LockFileUnusable, true},
      // A file with a second name is locked as it is: its holder keeps the run out.
      {"second name of a held file", [&] { fs::create_hard_link(held, lockFile); }, Mark::HeldElsewhere, true},
      // One no one holds is let go of by name once locked; the run makes a lock file of its own.
      {"second name of a file no one holds", [&] { fs::create_hard_link(loose, lockFile); }, Mark::Held, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::giveToNobody(dir.path(), 0300);
    c.plant();
    EXPECT_EQ(markInAnotherProcess(becomeNobody), c.told);
    EXPECT_EQ(fs::exists(fs::symlink_status(lockFile)), c.leftThere);
    EXPECT_EQ(testsupport::readBytes(held), "theirs");
    EXPECT_EQ(testsupport::readBytes(loose), "theirs");
    fs::remove(lockFile);
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

TEST_F(InstanceLockTest, AHardLinkToALiveRunsLockFileMeetsThatRun) {
  // A backup by hard links (cp -al) while a run works in a 0300 directory of its user's.
  testsupport::giveToNobody(dir.path(), 0300);
  const fs::path lockFile = dir / tables::kLockFile;
  const auto [held, child] = holdInAnotherProcess(becomeNobody);
  ASSERT_GT(child, 0);
  EXPECT_TRUE(held);
  testsupport::TempDir backup;
  fs::create_hard_link(lockFile, backup / tables::kLockFile);
  const ino_t live = testsupport::inodeOf(lockFile);
  EXPECT_EQ(markInAnotherProcess(becomeNobody), Mark::HeldElsewhere);
  EXPECT_EQ(testsupport::inodeOf(lockFile), live);
  // Once the run is killed, the next one takes the directory; the backup keeps its copy.
  endRun(child);
  EXPECT_EQ(markInAnotherProcess(becomeNobody), Mark::Held);
  EXPECT_TRUE(fs::is_empty(dir.path()));
  EXPECT_EQ(testsupport::inodeOf(backup / tables::kLockFile), live);
}

TEST_F(InstanceLockTest, TwoRunsThatMeetASecondNameUnderTheLockFilesNameDoNotBothHoldTheMark) {
  // Run C locks what it found and is about to let go of the name; run B starts just then.
  testsupport::TempDir elsewhere;
  const fs::path other = elsewhere / "law.dbf";
  testsupport::writeBytes(other, "law");
  testsupport::giveToNobody(dir.path(), 0300);
  const fs::path lockFile = dir / tables::kLockFile;
  fs::create_hard_link(other, lockFile);
  tables::TableStore runB(dir.path(), clock), runC(dir.path(), clock);
  std::optional<Mark> markB;
  bool started = false;
  tabletest::beforeUnlink = [&](const char* name) {
    if (started || fs::path(name) != lockFile) return;
    started = true;
    markB = runB.claimWorkdir();
  };
  Mark markC;
  {
    const testsupport::AsNobody nobody;  // runs that cannot open the directory
    markC = runC.claimWorkdir();
  }
  tabletest::beforeUnlink = nullptr;
  ASSERT_TRUE(markB) << "run C removed nothing";
  EXPECT_EQ(markC, Mark::Held);
  EXPECT_EQ(*markB, Mark::HeldElsewhere);
  EXPECT_EQ(testsupport::readBytes(other), "law");
}

TEST_F(InstanceLockTest, MembersOfTheDirectorysGroupMeetEachOthersRunsAndAKilledOneKeepsNoneOut) {
  // A group-shared directory its group may write and search but not list: every run takes the
  // lock file. Killed (kill -9, or the console closed) or ended by SIGTERM, a run leaves it.
  ASSERT_EQ(::chown(dir.path().c_str(), kMember, kShared), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0730), 0);
  const fs::path lockFile = dir / tables::kLockFile;
  for (int signal : {SIGKILL, SIGTERM}) {
    SCOPED_TRACE(signal);
    const auto [held, child] = holdInAnotherProcess(member(kMember));
    ASSERT_GT(child, 0);
    EXPECT_TRUE(held);
    struct stat st {};
    ASSERT_EQ(::lstat(lockFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kMember);
    EXPECT_EQ(st.st_gid, kShared);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(markInAnotherProcess(member(kOtherMember)), Mark::HeldElsewhere);
    endRun(child, signal);
    EXPECT_EQ(markInAnotherProcess(member(kOtherMember)), Mark::Held);
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

TEST_F(InstanceLockTest, APrivateLockFileIsNamedToWhoeverCannotOpenItAndOpenedToTheGroupByItsOwnersRun) {
  // An older run's file, 0600 and its maker's, in the group-shared directory.
  ASSERT_EQ(::chown(dir.path().c_str(), kMember, kShared), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0730), 0);
  const fs::path lockFile = dir / tables::kLockFile;
  testsupport::writeBytes(lockFile, "");
  ASSERT_EQ(::chown(lockFile.c_str(), kMember, kMember), 0);
  ASSERT_EQ(::chmod(lockFile.c_str(), 0600), 0);
  const ino_t old = testsupport::inodeOf(lockFile);
  EXPECT_EQ(markInAnotherProcess(member(kOtherMember)), Mark::LockFileUnusable);
  EXPECT_EQ(testsupport::inodeOf(lockFile), old);
  // Its owner's next run holds it as it stands and gives it the group's rights meanwhile.
  const auto [held, child] = holdInAnotherProcess(member(kMember));
  ASSERT_GT(child, 0);
  EXPECT_TRUE(held);
  struct stat st {};
  ASSERT_EQ(::lstat(lockFile.c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, old);
  EXPECT_EQ(st.st_gid, kShared);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  EXPECT_EQ(markInAnotherProcess(member(kOtherMember)), Mark::HeldElsewhere);
  endRun(child);
}

TEST_F(InstanceLockTest, AStartWhileTheLockFileIsBeingMadeMeetsARunAndNoPrivateFile) {
  // Root's run makes the lock file in the group-shared directory; a member starts just as the
  // file is given its rights.
  ASSERT_EQ(::chown(dir.path().c_str(), kMember, kShared), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0730), 0);
  std::optional<Mark> othersMark;
  bool started = false;
  tabletest::beforeFchmod = [&](int) {
    if (started) return;
    started = true;
    othersMark = markInAnotherProcess(member(kOtherMember));
  };
  const Mark root = store.claimWorkdir();
  tabletest::beforeFchmod = nullptr;
  ASSERT_TRUE(started) << "the lock file was given no mode";
  EXPECT_EQ(root, Mark::Held);
  EXPECT_EQ(othersMark, Mark::Held);
}

TEST_F(InstanceLockTest, AnAccessListSendsRunsToTheLockFileOnlyWhereAnEntryLetsWriteAndSearchWithoutRead) {
  // Mode 0775 (or 0755) shows every class reading; the lists name nobody.
  const std::uint32_t kAll = ~0u, nobody = testsupport::kNobody;
  struct Case {
    const char* what;
    std::string acl;
    bool lockFile;
  } cases[] = {
      {"nobody may write and search", rawAcl({{0x01, 7, kAll}, {0x02, 3, nobody}, {0x04, 5, kAll}, {0x10, 7, kAll}, {0x20, 5, kAll}}), true},
      {"nobody may read and search", rawAcl({{0x01, 7, kAll}, {0x02, 5, nobody}, {0x04, 5, kAll}, {0x10, 7, kAll}, {0x20, 5, kAll}}), false},
      {"the mask takes nobody's write", rawAcl({{0x01, 7, kAll}, {0x02, 3, nobody}, {0x04, 5, kAll}, {0x10, 5, kAll}, {0x20, 5, kAll}}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (::setxattr(dir.path().c_str(), "system.posix_acl_access", c.acl.data(), c.acl.size(), 0) != 0)
      GTEST_SKIP() << "no access lists on this file system: " << std::strerror(errno);
    tables::TableStore run(dir.path(), clock);
    ASSERT_EQ(run.claimWorkdir(), Mark::Held);
    EXPECT_EQ(fs::exists(dir / tables::kLockFile), c.lockFile);
  }
}

TEST_F(InstanceLockTest, ARunThatAnAccessListLetsWriteButNotReadMeetsARunThatReads) {
  // Mode 0775 shows every class reading; the list gives nobody write and search alone.
  const AclEntry entries[] = {{0x01, 7, ~0u}, {0x02, 3, testsupport::kNobody}, {0x04, 5, ~0u}, {0x10, 7, ~0u}, {0x20, 5, ~0u}};
  const std::string acl = rawAcl(entries);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0775), 0);
  if (::setxattr(dir.path().c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
    GTEST_SKIP() << "no access lists on this file system: " << std::strerror(errno);
  tables::TableStore reader(dir.path(), clock);
  ASSERT_EQ(reader.claimWorkdir(), Mark::Held);
  // The reader's lock file lets each entry that may write and search the directory read and
  // write it; the others get nothing.
  const fs::path lockFile = dir / tables::kLockFile;
  const AclEntry lockFiles[] = {{0x01, 6, ~0u}, {0x02, 6, testsupport::kNobody}, {0x04, 0, ~0u}, {0x10, 6, ~0u}, {0x20, 0, ~0u}};
  EXPECT_EQ(accessAclOf(lockFile), rawAcl(lockFiles));
  struct stat st {};
  ASSERT_EQ(::lstat(lockFile.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  inAnotherProcess([&] {
    becomeNobody();
    if (::opendir(dir.path().c_str()) != nullptr) throw std::runtime_error("nobody reads the directory");
    tables::TableStore other(dir.path(), clock);
    if (other.claimWorkdir() != Mark::HeldElsewhere) throw std::runtime_error("not told that a run that reads the directory holds it");
  });
}

TEST_F(InstanceLockTest, ARunThatSeesAnotherNetworkNamespaceMeetsTheMarkAllTheSame) {
  // A run may have a network namespace of its own (unshare -n); the directory is the same one.
  // 0700 is locked through the directory itself; 0300 cannot be opened to be locked.
  for (mode_t mode : {0700, 0300}) {
    SCOPED_TRACE(mode == 0700 ? "mode 0700" : "mode 0300");
    testsupport::giveToNobody(dir.path(), mode);
    const auto [held, child] = holdInAnotherProcess(becomeNobody);
    ASSERT_GT(child, 0);
    EXPECT_TRUE(held);
    const pid_t second = ::fork();
    ASSERT_GE(second, 0);
    if (second == 0) {
      if (::unshare(CLONE_NEWNET) != 0) ::_exit(3);
      try {
        becomeNobody();
        tables::TableStore other(dir.path(), clock);
        ::_exit(other.claimWorkdir() == Mark::HeldElsewhere ? 0 : 1);
      } catch (...) {
        ::_exit(2);
      }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(second, &status, 0), second);
    endRun(child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "this machine gives no process a network namespace of its own";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a run in another network namespace was let in";
  }
}

TEST_F(InstanceLockTest, AProgramTheRunStartsDoesNotInheritTheMark) {
  // A document viewer started from the main window may outlive the run by hours.
  std::optional<tables::TableStore> run(std::in_place, dir.path(), clock);
  ASSERT_EQ(run->claimWorkdir(), Mark::Held);
  int input[2], output[2];
  ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  char cat[] = "cat";
  char* argv[] = {cat, nullptr};
  pid_t viewer = -1;
  ASSERT_EQ(::posix_spawnp(&viewer, "cat", &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(input[0]);
  ::close(output[1]);
  // Once cat echoes, it runs as the program it became (a spawn may return before that).
  char echo = 0;
  ASSERT_EQ(::write(input[1], "x", 1), 1);
  ASSERT_EQ(::read(output[0], &echo, 1), 1);
  ::close(output[0]);

  run.reset();
  tables::TableStore next(dir.path(), clock);
  EXPECT_EQ(next.claimWorkdir(), Mark::Held);

  ::close(input[1]);  // cat reads end of file and leaves
  int status = 0;
  ASSERT_EQ(::waitpid(viewer, &status, 0), viewer);
}

}  // namespace
