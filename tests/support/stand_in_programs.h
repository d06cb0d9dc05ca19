#pragma once
// Programs of the test's own, found first on PATH for the length of a test: shell scripts
// written into a directory that is put in front of PATH, or made all of PATH so that the
// system's programs of the same name are not found. PATH is as it was afterwards.

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/env_scope.h"
#include "tests/support/temp_dir.h"

namespace testsupport {

class StandInPrograms {
 public:
  enum class Path { First, Only };
  explicit StandInPrograms(Path path = Path::First) : path_("PATH", pathWith(dir_.path(), path)) {}

  // Writes an executable /bin/sh script under that name; returns its path.
  std::filesystem::path add(const std::string& name, const std::string& body) const {
    const std::filesystem::path p = dir_ / name;
    writeBytes(p, "#!/bin/sh\n" + body);
    ::chmod(p.c_str(), 0755);
    return p;
  }
  const std::filesystem::path& dir() const { return dir_.path(); }

 private:
  static std::string pathWith(const std::filesystem::path& dir, Path path) {
    std::string value = dir.string();
    const char* old = std::getenv("PATH");
    if (path == Path::First && old) value += std::string(":") + old;
    return value;
  }

  TempDir dir_;
  EnvScope path_;
};

}  // namespace testsupport
