// The file level's one way to replace a file of the user's: the parts the reports and the
// editor are not tested through.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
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
#include "tests/support/file_rights.h"
#include "tests/support/memory_limit.h"
#include "tests/support/temp_dir.h"
#include "tests/tables/call_hooks.h"

namespace fs = std::filesystem;

// While a test watches a directory, the calls below that touch it or a file in it are written
// down in order, with what the test needs to know at that moment; they all go on to the C
// library's own.
namespace {

fs::path watched;
std::vector<std::string> steps;

template <class F>
F real(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

fs::path pathOf(int fd) {
  std::error_code ec;
  return fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
}

bool inWatched(const fs::path& p) { return !watched.empty() && (p == watched || p.parent_path() == watched); }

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
  if (tabletest::beforeFchmod) tabletest::beforeFchmod(fd);
  if (inWatched(pathOf(fd))) steps.push_back("fchmod, mode " + modeOf(fd));
  return real<int (*)(int, mode_t)>("fchmod")(fd, mode);
}

extern "C" int fsync(int fd) {
  const fs::path p = pathOf(fd);
  if (inWatched(p)) steps.push_back(p == watched ? "fsync the directory" : "fsync " + p.filename().string());
  return real<int (*)(int)>("fsync")(fd);
}

extern "C" int rename(const char* from, const char* to) noexcept {
  if (inWatched(to)) steps.push_back("rename to " + fs::path(to).filename().string());
  return real<int (*)(const char*, const char*)>("rename")(from, to);
}

extern "C" int unlink(const char* name) noexcept {
  if (tabletest::beforeUnlink) tabletest::beforeUnlink(name);
  if (inWatched(name)) {
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    steps.push_back(fd >= 0 && tables::heldElsewhere(fd) ? "unlink, still locked" : "unlink, not locked");
    if (fd >= 0) ::close(fd);
  }
  return real<int (*)(const char*)>("unlink")(name);
}

namespace {

// Watches a directory while it lives.
struct Watch {
  explicit Watch(const fs::path& dir) {
    watched = dir;
    steps.clear();
  }
  ~Watch() { watched.clear(); }
};

// The file beside has a name of its own each time: the steps name it "beside".
std::vector<std::string> besideNamed(std::vector<std::string> v) {
  for (std::string& s : v)
    if (const auto at = s.find("templist.txt."); at != std::string::npos && at > 0 && s[at - 1] == '.')
      s.replace(at - 1, std::string::npos, "beside");
  return v;
}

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

TEST(ReplaceFile, TheFileBesideIsPrivateUntilItTakesItsOwnerAndMode) {
  testsupport::TempDir dir;
  const fs::path file = dir / "templist.txt";
  const mode_t mask = ::umask(027);
  struct Case {
    const char* what;
    bool existing;
    std::vector<std::string> steps;
    mode_t mode;  // the replaced file's in the end
  } cases[] = {
      {"a report there, of mode 0644", true, {"fchown, mode 0600", "fchmod, mode 0600"}, 0644},
      {"a new name: the mode the umask leaves", false, {}, 0640},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(file);
    if (c.existing) {
      testsupport::writeBytes(file, "old");
      ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    }
    tables::FileReplacement r;
    {
      Watch watch(dir.path());
      ASSERT_EQ(r.begin(file), 0);
      EXPECT_EQ(steps, c.steps);
    }
    ASSERT_TRUE(r.write("new") && r.commit());
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
  }
  ::umask(mask);
}

TEST(ReplaceFile, TheRenameIsSyncedAndAnAbandonedFileIsRemovedWhileStillLocked) {
  testsupport::TempDir dir;
  const fs::path file = dir / "templist.txt";
  testsupport::writeBytes(file, "old");
  {
    tables::FileReplacement r;
    ASSERT_EQ(r.begin(file), 0);
    Watch watch(dir.path());
    ASSERT_TRUE(r.write("new") && r.commit());
    EXPECT_EQ(besideNamed(steps), (std::vector<std::string>{"fsync beside", "rename to templist.txt", "fsync the directory"}));
  }
  {
    tables::FileReplacement r;
    ASSERT_EQ(r.begin(file), 0);
    Watch watch(dir.path());
    ASSERT_TRUE(r.write("unfinished"));
    r.abandon();
    EXPECT_EQ(steps, std::vector<std::string>{"unlink, still locked"});
  }
  EXPECT_EQ(testsupport::readBytes(file), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(ReplaceFile, ADirectoryListingIsClosedWhenAnAllocationFails) {
  testsupport::TempDir dir;
  testsupport::writeBytes(dir / "templist.txt", "x");
  testsupport::writeBytes(dir / ".templist.txt.0123456789abcdef", "left");
  auto openFiles = [] { return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()); };
  static constexpr std::string_view kNames[] = {"templist.txt"};
  const std::span<const std::string_view> names(kNames);
  struct Case {
    const char* what;
    void (*list)(const fs::path&, std::span<const std::string_view>);
  } cases[] = {
      {"spellingsOf", [](const fs::path& d, std::span<const std::string_view> n) { (void)tables::spellingsOf(d, n[0]); }},
      {"removeLeftBeside", [](const fs::path& d, std::span<const std::string_view> n) { tables::removeLeftBeside(d, n); }},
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

}  // namespace
