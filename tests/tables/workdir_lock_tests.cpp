// The mark that a run holds on its working directory, so that a second run there leaves it alone.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

#include <gtest/gtest.h>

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
  const auto [held, child] = holdInAnotherProcess(becomeNobody);
  ASSERT_GT(child, 0);
  EXPECT_TRUE(held);
  EXPECT_EQ(store.claimWorkdir(), Mark::HeldElsewhere) << "let in beside a run that cannot read the directory";
  endRun(child);
  EXPECT_TRUE(fs::is_empty(dir.path()));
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
