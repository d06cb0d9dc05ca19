// The mark that a run holds on its working directory, so that a second run there leaves it alone.

#include <dirent.h>
#include <fcntl.h>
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
#include <optional>
#include <stdexcept>
#include <utility>

#include <gtest/gtest.h>

#include "tables/workdir.h"
#include "tests/support/file_rights.h"
#include "tests/tables/store_fixture.h"

extern char** environ;

namespace {

using namespace tabletest;
namespace fs = std::filesystem;
using Mark = tables::TableStore::Mark;

// Becomes the unprivileged user "nobody": root reads every directory, whatever its mode.
void becomeNobody() {
  if (::setgid(65534) != 0 || ::setuid(65534) != 0) throw std::runtime_error("cannot become nobody");
}

class WorkdirLockTest : public StoreTest {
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
  static void endRun(pid_t child) {
    ::kill(child, SIGKILL);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
  }
};

TEST_F(WorkdirLockTest, OneStoreAtATimeHoldsTheDirectoryAndCreatesNothingThere) {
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

TEST_F(WorkdirLockTest, ARunInAnotherProcessHoldsTheDirectoryUntilItEndsHoweverItEnds) {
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

TEST_F(WorkdirLockTest, ADirectoryThatCanBeEnteredAndWrittenButNotListedIsMarkedAllTheSame) {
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

TEST_F(WorkdirLockTest, WhatOthersPutUnderTheLockFilesNameKeepsNoRunOutAndIsNotFollowed) {
  testsupport::TempDir elsewhere;
  const fs::path held = elsewhere / "held.dbf";
  testsupport::writeBytes(held, "theirs");
  HeldElsewhere holder(held, Hold::FlockExclusive);
  const fs::path lockFile = dir / tables::kLockFile;
  const std::function<void()> plant[] = {
      [&] { fs::create_symlink(held, lockFile); },
      [&] { fs::create_hard_link(held, lockFile); },  // same file system: both are temporary
      [&] { ASSERT_EQ(::mkfifo(lockFile.c_str(), 0666), 0); },
  };
  for (std::size_t i = 0; i < std::size(plant); ++i) {
    SCOPED_TRACE(i);
    testsupport::giveToNobody(dir.path(), 0300);
    plant[i]();
    inAnotherProcess([&] {
      becomeNobody();
      tables::TableStore run(dir.path(), clock);
      if (run.claimWorkdir() != Mark::Held) throw std::runtime_error("kept out");
    });
    EXPECT_TRUE(fs::is_empty(dir.path()));
    EXPECT_EQ(testsupport::readBytes(held), "theirs");
  }
}

TEST_F(WorkdirLockTest, ARunThatAnAccessListLetsWriteButNotReadIsKeptOutByARunThatReads) {
  // Mode 0775 shows every class reading; the list gives nobody write and search alone.
  struct Entry {
    std::uint16_t tag, perm;
    std::uint32_t id;
  };
  struct {
    std::uint32_t version = 2;
    Entry entries[5] = {{0x01, 7, ~0u}, {0x02, 3, testsupport::kNobody}, {0x04, 5, ~0u}, {0x10, 7, ~0u}, {0x20, 5, ~0u}};
  } acl;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0775), 0);
  if (::setxattr(dir.path().c_str(), "system.posix_acl_access", &acl, sizeof acl, 0) != 0)
    GTEST_SKIP() << "no access lists on this file system: " << std::strerror(errno);
  tables::TableStore reader(dir.path(), clock);
  ASSERT_EQ(reader.claimWorkdir(), Mark::Held);
  inAnotherProcess([&] {
    becomeNobody();
    if (::opendir(dir.path().c_str()) != nullptr) throw std::runtime_error("nobody reads the directory");
    // The reader's lock file is root's, which nobody may not open: it cannot tell whether a run
    // holds it, and stays out without saying that one does.
    tables::TableStore other(dir.path(), clock);
    if (other.claimWorkdir() != Mark::Unavailable) throw std::runtime_error("let in beside a run that reads the directory");
  });
}

TEST_F(WorkdirLockTest, ARunThatSeesAnotherNetworkNamespaceMeetsTheMarkAllTheSame) {
  // A sandbox may give a run a network namespace of its own; the directory is the same one.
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

TEST_F(WorkdirLockTest, AProgramTheRunStartsDoesNotInheritTheMark) {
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
