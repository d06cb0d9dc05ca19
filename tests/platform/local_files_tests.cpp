#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "platform/local_files.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

mode_t modeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0);
  return st.st_mode & 07777;
}

TEST(LocalFiles, ReplacingKeepsTheFilesPermissionsAndReportsTheFailedStep) {
  testsupport::TempDir dir;
  const fs::path file = dir / "templist.txt";
  testsupport::writeBytes(file, "old");
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  EXPECT_EQ(platform::replaceLocalFile(file, "new\r\n\x1a"), 0);
  EXPECT_EQ(testsupport::readBytes(file), "new\r\n\x1a");
  EXPECT_EQ(modeOf(file), 0640u);

  // A directory under the name cannot be renamed over: its errno comes back, nothing is left beside it.
  fs::create_directory(dir / "Clawsect.prn");
  EXPECT_EQ(platform::replaceLocalFile(dir / "Clawsect.prn", "x"), EISDIR);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

}  // namespace
