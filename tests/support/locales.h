#pragma once
// Locales whose numbers and letters differ from C ("3,50", the Turkish dotless i), built with
// localedef into a test's own directory so the machine needs none installed, and a guard that
// puts the process under one of them as Qt does from the environment, and back afterwards.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/env_scope.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace testsupport {

inline constexpr const char* kCommaLocales[] = {"de_DE.UTF-8", "tr_TR.UTF-8"};

// Builds `name` ("de_DE.UTF-8") under dir; false when localedef fails.
inline bool buildLocale(const std::filesystem::path& dir, const std::string& name) {
  const std::string source = name.substr(0, name.find('.'));
  const std::string charmap = name.substr(name.find('.') + 1);
  const std::string out = (dir / name).string();
  std::string program = "localedef";
  char* argv[] = {program.data(),          const_cast<char*>("-i"), const_cast<char*>(source.c_str()),
                  const_cast<char*>("-f"), const_cast<char*>(charmap.c_str()), const_cast<char*>(out.c_str()),
                  nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  // localedef exits 1 for warnings alone, with the locale written.
  return WIFEXITED(status) && WEXITSTATUS(status) <= 1 && std::filesystem::exists(dir / name / "LC_NUMERIC");
}

// While it lives, the process runs under `name`, looked up in `dir` first.
class LocaleScope {
 public:
  LocaleScope(const std::filesystem::path& dir, const char* name)
      : oldLocale_(std::setlocale(LC_ALL, nullptr)), locPath_("LOCPATH", dir.string()) {
    ok_ = std::setlocale(LC_ALL, name) != nullptr;
  }
  // The locale goes back first, then LOCPATH (a member, so it is put back after this).
  ~LocaleScope() { std::setlocale(LC_ALL, oldLocale_.c_str()); }
  LocaleScope(const LocaleScope&) = delete;
  LocaleScope& operator=(const LocaleScope&) = delete;

  bool ok() const { return ok_; }

 private:
  std::string oldLocale_;
  EnvScope locPath_;
  bool ok_ = false;
};

// Runs body under each of kCommaLocales, built in a directory of the test's own.
inline void underEachCommaLocale(const std::function<void()>& body) {
  TempDir dir;
  for (const char* name : kCommaLocales) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(buildLocale(dir.path(), name));
    LocaleScope scope(dir.path(), name);
    ASSERT_TRUE(scope.ok());
    body();
  }
}

}  // namespace testsupport
