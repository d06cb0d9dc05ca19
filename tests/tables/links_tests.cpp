// Symbolic links, second names of other files, FIFOs and devices standing under the names of
// tables: the store writes only files of its own.

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/tables/store_fixture.h"

namespace {

using namespace tabletest;
namespace fs = std::filesystem;
using base::FatalError;

bool isRegularFile(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

class LinkTest : public StoreTest {
 protected:
  testsupport::TempDir outside;
};

TEST_F(LinkTest, CreatingATableReplacesALinkUnderItsNameAndLeavesTheTargetAlone) {
  const std::string law = dbf(lawTable({"1. Title", "text"}));
  put("bract3.dbf", law);
  struct Case {
    const char* name;     // the table made
    const char* link;     // the link planted under it
    bool targetExists;
    void (*make)(tables::TableStore&, const char*);
  } cases[] = {
      {"temp4", "temp4.dbf", true, [](tables::TableStore& s, const char* n) { s.MAKETABLE(n, {{"symptoms", 'C', 5}}); }},
      {"temp5", "TEMP5.DBF", true, [](tables::TableStore& s, const char* n) { s.USETABLE("bract3"); s.COPYSTRUCTURE(n); }},
      {"QZTEMP", "qztemp.dbf", true, [](tables::TableStore& s, const char* n) { s.USETABLE("bract3"); s.COPYTABLE(n); }},
      {"dbnam12", "dbnam12.dbf", false, [](tables::TableStore& s, const char* n) { s.MAKETABLE(n, {{"symptoms", 'C', 5}}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path target = outside / (std::string(c.name) + ".target");
    if (c.targetExists) testsupport::writeBytes(target, "theirs");
    fs::create_symlink(target, dir / c.link);
    c.make(store, c.name);
    store.CLOSEALLTABLES();
    if (c.targetExists) {
      EXPECT_EQ(testsupport::readBytes(target), "theirs");
    } else {
      EXPECT_FALSE(fs::exists(target));
    }
    EXPECT_FALSE(fs::is_symlink(dir / c.link));
    const fs::path made = store.resolve(std::string(c.name) + ".dbf");
    EXPECT_TRUE(isRegularFile(made)) << made;
    store.USETABLE(c.name);
    EXPECT_TRUE(store.isOpen());
    store.CLOSEALLTABLES();
  }
  EXPECT_EQ(bytes("bract3.dbf"), law);
}

TEST_F(LinkTest, CreatingATableReplacesWhatIsNotAFileOfItsOwnAndLeavesTheOtherNameAlone) {
  const std::string law = dbf(lawTable({"1. Title", "text"}));
  put("bract3.dbf", law);
  struct Case {
    const char* name;     // the table made
    const char* planted;  // what stands under its name before
    void (*plant)(const fs::path& law, const fs::path& at);
    void (*make)(tables::TableStore&, const char*);
  } cases[] = {
      {"temp4", "temp4.dbf", [](const fs::path& l, const fs::path& at) { fs::create_hard_link(l, at); },
       [](tables::TableStore& s, const char* n) { s.USETABLE("bract3"); s.COPYSTRUCTURE(n); }},
      {"temp5", "TEMP5.DBF", [](const fs::path& l, const fs::path& at) { fs::create_hard_link(l, at); },
       [](tables::TableStore& s, const char* n) { s.MAKETABLE(n, {{"symptoms", 'C', 5}}); }},
      // The law table in the slot while its second name is made anew.
      {"QZTEMP", "qztemp.dbf", [](const fs::path& l, const fs::path& at) { fs::create_hard_link(l, at); },
       [](tables::TableStore& s, const char* n) { s.USETABLE("bract3"); s.COPYTABLE(n); }},
      {"dbnam12", "dbnam12.dbf", [](const fs::path&, const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); },
       [](tables::TableStore& s, const char* n) { s.MAKETABLE(n, {{"symptoms", 'C', 5}}); }},
      {"quizdb", "quizdb.dbf",
       [](const fs::path&, const fs::path& at) { ASSERT_EQ(::mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0); },
       [](tables::TableStore& s, const char* n) { s.MAKETABLE(n, {{"symptoms", 'C', 5}}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.plant(dir / "bract3.dbf", dir / c.planted);
    c.make(store, c.name);
    store.CLOSEALLTABLES();
    EXPECT_EQ(bytes("bract3.dbf"), law);
    const fs::path made = store.resolve(std::string(c.name) + ".dbf");
    struct stat st;
    ASSERT_EQ(::lstat(made.c_str(), &st), 0) << made;
    EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_nlink == 1) << made;
    store.USETABLE(c.name);
    EXPECT_TRUE(store.isOpen());
    store.CLOSEALLTABLES();
  }
  struct stat law3;
  ASSERT_EQ(::stat((dir / "bract3.dbf").c_str(), &law3), 0);
  EXPECT_EQ(law3.st_nlink, 1u);
}

TEST_F(LinkTest, ALawTableThatIsALinkIsReadButNeverWrittenThrough) {
  const std::string law = dbf(lawTable({"1. Title", "text"}));
  testsupport::writeBytes(outside / "ipc.dbf", law);
  fs::create_symlink(outside / "ipc.dbf", dir / "bract3.dbf");

  store.USETABLE("BRACT3");
  ASSERT_TRUE(store.isOpen());
  EXPECT_EQ(store.ROWCOUNT(), 2);
  EXPECT_EQ(store.READFIELD("SYMPTOMS"), pad("1. Title", 10));
  store.MAKETABLE("w", {{"symptoms", 'C', 10}});
  store.USETABLE("w");
  store.APPENDFROMTABLE("bract3");
  EXPECT_EQ(store.ROWCOUNT(), 2);
  store.CLOSEALLTABLES();

  // A table under a link taking a row: the write fails; the file behind it keeps its bytes.
  store.USETABLE("bract3");
  store.APPENDROW();
  store.WRITEFIELD("SYMPTOMS", "planted");
  FatalError e = failureOf([&] { store.CLOSEALLTABLES(); });
  EXPECT_EQ(e.description(), "Write error");
  EXPECT_EQ(e.subject(), "bract3.dbf");
  EXPECT_EQ(testsupport::readBytes(outside / "ipc.dbf"), law);
  EXPECT_TRUE(fs::is_symlink(dir / "bract3.dbf"));
}

}  // namespace
