// Names, sharing and the fatal failures.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/tables/store_fixture.h"

namespace {

using namespace tabletest;
using base::FatalError;

// Fixture for names, locking and failure tests.
class FailureTest : public StoreTest {
 protected:
  // Leaves t.dbf on disk with one blank row and the slot empty.
  void makeT() {
    store.MAKETABLE("t", {{"symptoms", 'C', 5}});
    store.USETABLE("t");
    store.APPENDROW();
    store.CLOSEALLTABLES();
  }
};

TEST_F(FailureTest, NamesMatchWithoutRegardToCase) {
  store.MAKETABLE("qztemp", {{"a", 'C', 1}});
  store.USETABLE("QZTEMP");
  EXPECT_TRUE(store.isOpen());
  store.MAKETABLE("INDXTEMP", {{"a", 'C', 1}});
  store.USETABLE("indxtemp.dbf");
  EXPECT_TRUE(store.isOpen());
  store.USETABLE("IndxTemp.DBF");
  EXPECT_TRUE(store.isOpen());
  EXPECT_TRUE(store.FILEPRESENT("QZTEMP.DBF"));
  EXPECT_FALSE(store.FILEPRESENT("qztemp"));  // no extension added
  // resolve gives the spelling found on disk, or the given name when no file matches.
  EXPECT_EQ(store.resolve("QzTemp.dbf"), dir / "qztemp.dbf");
  EXPECT_EQ(store.resolve("missing.dbf"), dir / "missing.dbf");
}

// The dot in "a.b" belongs to the directory, so ".dbf" and ".txt" are still added to the last
// part.
TEST_F(FailureTest, ADotInADirectoryIsNoExtension) {
  std::filesystem::create_directory(dir / "a.b");
  store.MAKETABLE("a.b/c", {{"a", 'C', 10}});
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "a.b/c.dbf"));
  store.USETABLE("a.b/C");
  ASSERT_TRUE(store.isOpen());
  put("a.b/notes.txt", "n");
  store.IMPORTTEXTLINES("a.b/notes");
  EXPECT_EQ(store.ROWCOUNT(), 1);
}

// The lower-case file is removed, and the new file has the caller's spelling with a lower-case
// extension.
TEST_F(FailureTest, CreatingReplacesAFileThatDiffersOnlyInCase) {
  put("qztemp.dbf", "old");
  store.MAKETABLE("QZTEMP", {{"a", 'C', 1}});
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"QZTEMP.dbf"});
  store.USETABLE("qztemp");
  EXPECT_EQ(store.fields().size(), 1u);
}

// Each open looks the name up again, so a rename or erase done since is seen.
TEST_F(FailureTest, NameCacheFollowsFilesChangedBehindIt) {
  store.MAKETABLE("indxtemp", {{"a", 'C', 1}});
  store.USETABLE("INDXTEMP");
  store.CLOSEALLTABLES();
  std::filesystem::rename(dir / "indxtemp.dbf", dir / "IndxTemp.dbf");
  store.USETABLE("INDXTEMP");
  EXPECT_TRUE(store.isOpen());
  store.CLOSEALLTABLES();
  EXPECT_TRUE(store.ERASEFILE("indxtemp.DBF"));
  EXPECT_FALSE(store.FILEPRESENT("indxtemp.dbf"));
  EXPECT_EQ(failureOf([&] { store.USETABLE("indxtemp"); }).description(), "Open error");
}

TEST_F(FailureTest, FilePresentAndEraseNeverFail) {
  // A directory named like a table is neither present nor erasable.
  std::filesystem::create_directory(dir / "sub.dbf");
  EXPECT_FALSE(store.FILEPRESENT("sub.dbf"));
  EXPECT_FALSE(store.FILEPRESENT("SUB.DBF"));
  EXPECT_FALSE(store.ERASEFILE("sub.dbf"));
  EXPECT_FALSE(store.ERASEFILE("nothing.dbf"));
  EXPECT_FALSE(store.FILEPRESENT(""));
  EXPECT_FALSE(store.ERASEFILE(""));
  put("Templist.txt", "x");
  EXPECT_TRUE(store.FILEPRESENT("templist.txt"));
  EXPECT_TRUE(store.ERASEFILE("TEMPLIST.TXT"));
  EXPECT_FALSE(store.ERASEFILE("TEMPLIST.TXT"));
}

TEST_F(FailureTest, MissingFileIsAnOpenErrorAndLeavesTheSlotEmpty) {
  makeT();
  // t is open, so the failed USETABLE below is shown to close it first.
  store.USETABLE("t");
  FatalError e = failureOf([&] { store.USETABLE("bract9"); });
  EXPECT_EQ(e.description(), "Open error");
  // The subject has ".dbf" added, and osError carries the system's errno.
  EXPECT_EQ(e.subject(), "bract9.dbf");
  EXPECT_EQ(e.osError(), ENOENT);
  EXPECT_FALSE(store.isOpen());
  // A missing source for APPENDFROMTABLE fails the same way, and the import's subject has ".txt"
  // added.
  EXPECT_EQ(failureOf([&] { store.USETABLE("t"), store.APPENDFROMTABLE("gone"); }).description(), "Open error");
  EXPECT_EQ(failureOf([&] { store.IMPORTTEXTLINES("gone"); }).subject(), "gone.txt");
}

TEST_F(FailureTest, FileThatRefusesWritingIsAnOpenError) {
  makeT();
  ::chmod((dir / "t.dbf").c_str(), 0444);
  int probe = ::open((dir / "t.dbf").c_str(), O_RDWR);
  bool immutable = false;
  if (probe >= 0) {  // running as root: permissions do not stop us, the immutable flag does
    ::close(probe);
    int fd = ::open((dir / "t.dbf").c_str(), O_RDONLY);
    int flags = FS_IMMUTABLE_FL;
    immutable = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    if (!immutable) GTEST_SKIP() << "cannot make a file refuse writing here";
  }
  FatalError e = failureOf([&] { store.USETABLE("t"); });
  EXPECT_EQ(e.description(), "Open error");
  EXPECT_NE(e.osError(), 0);
  EXPECT_FALSE(store.isOpen());
  // Read-only sources are fine.
  store.MAKETABLE("w", {{"symptoms", 'C', 5}});
  store.USETABLE("w");
  // A read-only file can still be an append source, since sources are only read.
  store.APPENDFROMTABLE("t");
  EXPECT_EQ(store.ROWCOUNT(), 1);
  // The flag is cleared again so that the temporary directory can be removed.
  if (immutable) {
    int fd = ::open((dir / "t.dbf").c_str(), O_RDONLY);
    int flags = 0;
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    ::close(fd);
  }
}

// Makes a file refuse opening for writing, by permissions or, for root, the immutable flag.
class WriteRefused {
 public:
  // ok_ is set when an open for writing is refused by permissions alone, or when the immutable
  // flag could be set. immutable_ records the flag so that only then does the destructor clear it.
  explicit WriteRefused(std::filesystem::path p) : path_(std::move(p)) {
    ::chmod(path_.c_str(), 0444);
    int probe = ::open(path_.c_str(), O_RDWR);
    if (probe < 0) {
      ok_ = true;
      return;
    }
    ::close(probe);
    int fd = ::open(path_.c_str(), O_RDONLY);
    int flags = FS_IMMUTABLE_FL;
    ok_ = immutable_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
  }
  ~WriteRefused() {
    if (!immutable_) return;
    int fd = ::open(path_.c_str(), O_RDONLY);
    int flags = 0;
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    ::close(fd);
  }
  bool ok() const { return ok_; }
  // What the system answers to an open for writing.
  int error() const {
    int fd = ::open(path_.c_str(), O_RDWR);
    int err = errno;
    if (fd >= 0) ::close(fd);
    return fd >= 0 ? 0 : err;
  }

 private:
  std::filesystem::path path_;
  bool ok_ = false;
  bool immutable_ = false;
};

// The file exists only under upper-case spelling, so the lookup must find it and report its real
// refusal.
TEST_F(FailureTest, RefusedFileUnderAnotherSpellingReportsItsOwnReason) {
  put("BRACT3.DBF", dbf(lawTable({"a"})));
  WriteRefused refused(dir / "BRACT3.DBF");
  if (!refused.ok()) GTEST_SKIP() << "cannot make a file refuse writing here";
  FatalError e = failureOf([&] { store.USETABLE("bract3"); });
  EXPECT_EQ(e.description(), "Open error");
  // The subject is the spelling on disk, not the one asked for.
  EXPECT_EQ(e.subject(), "BRACT3.DBF");
  EXPECT_NE(refused.error(), 0);
  EXPECT_EQ(e.osError(), refused.error());  // not "no such file"
}

TEST_F(FailureTest, CorruptOrTruncatedFilesAreFatal) {
  const std::string good = dbf(lawTable({"a", "b"}));
  // Copies the good file with one byte replaced at the given offset.
  auto with = [&](std::size_t at, char b) {
    std::string s = good;
    s[at] = b;
    return s;
  };
  // Descriptors start at 32 and 64, with the type at +11 and the width at +16. Byte 8 is the low
  // byte of the header length (97), so 0x22 gives 34, room for no descriptor, and 5 is shorter
  // than a header. 0x7F in byte 9 puts the header far past the file's end.
  struct Case {
    const char* name;
    std::string bytes;
    const char* description;
  } cases[] = {
      {"byte0", with(0, '\x00'), "Corruption detected"},
      {"byte0Ascii", with(0, 'A'), "Corruption detected"},
      {"typeLetter", with(32 + 11, 'X'), "Corruption detected"},
      {"memoField", with(64 + 11, 'M'), "Corruption detected"},
      {"truncatedHeader", good.substr(0, 20), "Read error"},
      {"emptyFile", "", "Read error"},
      {"truncatedDescriptors", good.substr(0, 70), "Read error"},
      {"headerBeyondFile", with(9, '\x7F'), "Read error"},
      {"noFields", with(8, '\x22'), "Corruption detected"},
      {"headerTooShort", with(8, '\x05'), "Corruption detected"},
      {"zeroWidthRows", with(32 + 16, '\0').replace(64 + 16, 1, 1, '\0'), "Corruption detected"},
  };
  for (const auto& c : cases) {
    put("bad.dbf", c.bytes);
    FatalError e = failureOf([&] { store.USETABLE("bad"); });
    EXPECT_EQ(e.description(), c.description) << c.name;
    EXPECT_EQ(e.subject(), "bad.dbf") << c.name;
    EXPECT_FALSE(store.isOpen()) << c.name;
    // A fresh target shows each fault is raised the same way when the bad file is an append
    // source, and that no row lands.
    store.MAKETABLE("w", {{"symptoms", 'C', 5}});
    store.USETABLE("w");
    EXPECT_EQ(failureOf([&] { store.APPENDFROMTABLE("bad"); }).description(), c.description) << c.name;
    EXPECT_EQ(store.ROWCOUNT(), 0) << c.name;
  }
}

TEST_F(FailureTest, MissingFieldIsNoVariable) {
  makeT();
  store.USETABLE("t");
  // Unary + turns each capture-less lambda into a function pointer so the three can share one
  // list.
  for (auto f : {+[](tables::TableStore& s) { s.READFIELD("ORGAN"); },
                 +[](tables::TableStore& s) { s.WRITEFIELD("ORGAN", "x"); },
                 +[](tables::TableStore& s) { s.LOCATEROW([](const tables::RowView& r) { return r.field("ORGAN").empty(); }); }}) {
    FatalError e = failureOf([&] { f(store); });
    EXPECT_EQ(e.description(), "Variable does not exist");
    EXPECT_EQ(e.subject(), "ORGAN");
  }
  store.CLOSEALLTABLES();
  // With the slot empty, field access still reports the missing field, not an empty workarea.
  EXPECT_EQ(failureOf([&] { store.READFIELD("symptoms"); }).subject(), "symptoms");
  EXPECT_EQ(failureOf([&] { store.WRITEFIELD("symptoms", ""); }).description(), "Variable does not exist");
}

// Each operation that needs an open table fails naming itself. DELETEROWS appears twice, once for
// each overload.
TEST_F(FailureTest, OperationsOnAnEmptySlotAreWorkareaNotInUse) {
  using Op = void (*)(tables::TableStore&);
  struct Case {
    const char* name;
    Op op;
  } cases[] = {
      {"APPENDROW", [](auto& s) { s.APPENDROW(); }},
      {"GOTOROW", [](auto& s) { s.GOTOROW(1); }},
      {"GOTOFIRSTROW", [](auto& s) { s.GOTOFIRSTROW(); }},
      {"SKIPROW", [](auto& s) { s.SKIPROW(); }},
      {"LOCATEROW", [](auto& s) { s.LOCATEROW([](const tables::RowView&) { return true; }); }},
      {"CONTINUELOCATE", [](auto& s) { s.CONTINUELOCATE(); }},
      {"DELETEROW", [](auto& s) { s.DELETEROW(); }},
      {"DELETEROWS", [](auto& s) { s.DELETEROWS(2); }},
      {"DELETEROWS", [](auto& s) { s.DELETEROWS([](const tables::RowView&) { return true; }); }},
      {"PACKTABLE", [](auto& s) { s.PACKTABLE(); }},
      {"EMPTYTABLE", [](auto& s) { s.EMPTYTABLE(); }},
      {"COPYTABLE", [](auto& s) { s.COPYTABLE("c"); }},
      {"COPYSTRUCTURE", [](auto& s) { s.COPYSTRUCTURE("c"); }},
      {"APPENDFROMTABLE", [](auto& s) { s.APPENDFROMTABLE("t"); }},
      {"IMPORTTEXTLINES", [](auto& s) { s.IMPORTTEXTLINES("t"); }},
  };
  makeT();
  for (const auto& c : cases) {
    FatalError e = failureOf([&] { c.op(store); });
    EXPECT_EQ(e.description(), "Workarea not in use") << c.name;
    EXPECT_EQ(e.subject(), c.name);
  }
  // The failed COPYSTRUCTURE and COPYTABLE created no file.
  EXPECT_FALSE(store.FILEPRESENT("c.dbf"));
  store.CLOSEALLTABLES();  // nothing to close is no failure
}

TEST_F(FailureTest, ATableHeldElsewhereInAnyWayIsQuietlyNotOpened) {
  makeT();
  store.MAKETABLE("other", {{"a", 'C', 1}});
  // For each kind of hold in kAllHolds, another holder of t.dbf makes USETABLE give up without a
  // failure, after closing other.
  for (Hold how : kAllHolds) {
    SCOPED_TRACE(holdName(how));
    store.USETABLE("other");
    {
      HeldElsewhere held(dir / "t.dbf", how);
      store.USETABLE("T");
      EXPECT_FALSE(store.isOpen());  // the previous table was closed first
    }
    store.USETABLE("t");
    EXPECT_TRUE(store.isOpen());
    store.CLOSEALLTABLES();
  }
}

TEST_F(FailureTest, ATableInTheSlotIsHeldAgainstEveryKindOfLock) {
  makeT();
  store.USETABLE("t");
  // While t is open here, no kind of lock can be taken on it from elsewhere.
  for (Hold how : kAllHolds) EXPECT_FALSE(lockableElsewhere(dir / "t.dbf", how)) << holdName(how);
  // A second store on the same directory cannot open the table, and cannot recreate it over the
  // held file.
  tables::TableStore second(dir.path(), clock);
  second.USETABLE("t");
  EXPECT_FALSE(second.isOpen());
  EXPECT_EQ(failureOf([&] { second.MAKETABLE("t", {{"a", 'C', 1}}); }).description(), "Create error");
  store.CLOSEALLTABLES();
  for (Hold how : kAllHolds) EXPECT_TRUE(lockableElsewhere(dir / "t.dbf", how)) << holdName(how);
}

TEST_F(FailureTest, SourcesHeldExclusivelyAppendNothingWhileReadersDoNotStopThem) {
  makeT();
  put("in.txt", "line\r\n");
  store.MAKETABLE("w", {{"symptoms", 'C', 5}});
  store.USETABLE("w");
  std::int64_t rows = 0;
  for (Hold how : kAllHolds) {
    SCOPED_TRACE(holdName(how));
    {
      HeldElsewhere t(dir / "t.dbf", how);
      HeldElsewhere txt(dir / "in.txt", how);
      store.APPENDFROMTABLE("t");
      store.IMPORTTEXTLINES("in");
    }
    // Only shared holds let the two sources through, each adding one row (one from t, one from
    // in.txt). Exclusive holds add nothing yet leave w open.
    if (!exclusive(how)) rows += 2;
    EXPECT_EQ(store.ROWCOUNT(), rows);
    EXPECT_TRUE(store.isOpen());
  }
}

TEST_F(FailureTest, ASourceIsHeldSharedWhileItIsRead) {
  makeT();
  store.MAKETABLE("w", {{"symptoms", 'C', 5}});
  store.USETABLE("w");
  std::vector<std::string> refused, allowed;
  // While a source is being read, the condition probes which holds another holder can still take.
  store.APPENDFROMTABLE("t", [&](const tables::RowView&) {
    for (Hold how : kAllHolds) (lockableElsewhere(dir / "t.dbf", how) ? allowed : refused).push_back(holdName(how));
    return true;
  });
  // The store holds the source with a shared lock, so only exclusive kinds are refused.
  EXPECT_EQ(refused, (std::vector<std::string>{"flock exclusive", "OFD write lock", "POSIX write lock"}));
  EXPECT_EQ(allowed, (std::vector<std::string>{"flock shared", "OFD read lock", "POSIX read lock"}));
}

TEST_F(FailureTest, CreatingInAMissingDirectoryIsACreateError) {
  FatalError e = failureOf([&] { store.MAKETABLE("nodir/t", {{"a", 'C', 1}}); });
  EXPECT_EQ(e.description(), "Create error");
  EXPECT_EQ(e.osError(), ENOENT);
}

}  // namespace
