// The program itself, started where there is no display at all, or in a directory that is gone.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

// POSIX has the program declare environ itself; the test reads it to copy this process's
// variables.
extern char** environ;

namespace e2e {
namespace {

// Runs the program with this process's environment minus the display variables, stdin from
// /dev/null and stderr in a file, and expects a failing exit naming the display.
TEST(Start, WithoutADisplayTheProgramSaysItNeedsOneAndFails) {
  testsupport::TempDir dir;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool display = false;
    for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="})
      display = display || entry.rfind(name, 0) == 0;
    if (!display) env.push_back(entry);
  }
  std::vector<char*> envp;
  // envp points into the strings held by env, so env must not change or go away before posix_spawn
  // returns.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string program = LAWCOMPARE_PROGRAM;
  const std::string out = (dir / "stderr.txt").string();
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0) << program;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);

  ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
  EXPECT_NE(WEXITSTATUS(status), 0);
  const std::string said = testsupport::readBytes(out);
  EXPECT_THAT(said, testing::HasSubstr("needs a graphical display (X11 or Wayland)"));
  EXPECT_THAT(said, testing::Not(testing::HasSubstr("Reinstalling")));
}

TEST(Start, InADirectoryRemovedAfterItWasEnteredTheProgramSaysSoAndFails) {
  testsupport::TempDir dir;
  const std::string gone = (dir / "gone").string();
  std::filesystem::create_directory(gone);
  const std::string program = LAWCOMPARE_PROGRAM;
  const std::string out = (dir / "stderr.txt").string();
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  char offscreen[] = "QT_QPA_PLATFORM=offscreen";
  char* envp[] = {offscreen, nullptr};
  // fork instead of posix_spawn, because the child itself must enter the directory and then remove
  // it before exec.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // As a shell that entered the directory before someone removed it.
    const int err = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Any failed setup step exits with 90 and a failed execve with 91, codes that the under-90
    // check keeps from passing as the program's own failure.
    if (err < 0 || ::dup2(err, 2) < 0 || ::chdir(gone.c_str()) != 0 || ::rmdir(gone.c_str()) != 0) ::_exit(90);
    ::alarm(60);  // a program that went on to open its windows ends here
    ::execve(program.c_str(), argv, envp);
    ::_exit(91);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);

  const std::string said = testsupport::readBytes(out);
  // If the 60-second alarm is reached, the program ends by a signal, and this assertion reports it
  // along with what the program wrote.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << ": " << said;
  EXPECT_NE(WEXITSTATUS(status), 0);
  EXPECT_LT(WEXITSTATUS(status), 90) << said;
  EXPECT_THAT(said, testing::HasSubstr("the directory it was started in has been removed"));
  EXPECT_THAT(said, testing::Not(testing::HasSubstr("terminate")));
}

}  // namespace
}  // namespace e2e
