// The file level's one way to replace a file of the user's: the parts the reports and the
// editor are not tested through.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "tables/file_io.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(ReplaceFile, KeepsTheModeAndReportsTheFailedStep) {
  testsupport::TempDir dir;
  const fs::path file = dir / "templist.txt";
  testsupport::writeBytes(file, "old");
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  EXPECT_EQ(tables::replaceFile(file, "new\r\n\x1a"), 0);
  EXPECT_EQ(testsupport::readBytes(file), "new\r\n\x1a");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // A directory under the name: its errno comes back, nothing is left beside it.
  fs::create_directory(dir / "Clawsect.prn");
  bool cut = true;
  EXPECT_EQ(tables::replaceFile(dir / "Clawsect.prn", "x", &cut), EISDIR);
  EXPECT_FALSE(cut);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(ReplaceFile, KnowsItsOwnFilesBesideANameAndNoOthers) {
  struct Case {
    const char* entry;
    bool ours;
  } cases[] = {
      {".Clawsect.prn.0123456789abcdef", true},
      {".CLAWSECT.PRN.fedcba9876543210", true},  // beside a report spelt otherwise
      {"Clawsect.prn.0123456789abcdef", false},
      {".Clawsect.prn.0123456789abcde", false},
      {".Clawsect.prn.0123456789abcdef0", false},
      {".Clawsect.prn.0123456789ABCDEF", false},
      {".Clawsect.prn-0123456789abcdef", false},
      {".Clawsect.txt.0123456789abcdef", false},
  };
  for (const auto& c : cases) EXPECT_EQ(tables::isBesideFileOf(c.entry, "Clawsect.prn"), c.ours) << c.entry;
}

}  // namespace
