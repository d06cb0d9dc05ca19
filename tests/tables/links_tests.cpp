// Symbolic links, second names of other files, FIFOs and devices standing under the names of
// tables: the store writes only files of its own.

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <gtest/gtest.h>

#include <cerrno>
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

// A law table kept elsewhere (a symbolic link) or with a backup name of the user's (a hard
// link) opens and reads as ever; a write through it is refused before a byte lands, for a reason
// that names what stands under the name.
TEST_F(LinkTest, ALawTableUnderALinkOrWithASecondNameIsReadButNeverWrittenThrough) {
  const std::string law = dbf(lawTable({"1. Title", "text"}));
  struct Case {
    const char* name;
    int reason;
    void (*plant)(const fs::path& outside, const fs::path& dir);
  } cases[] = {
      {"symbolic link", ELOOP,
       [](const fs::path& o, const fs::path& d) { fs::create_symlink(o / "ipc.dbf", d / "bract3.dbf"); }},
      {"backup name", EMLINK,
       [](const fs::path& o, const fs::path& d) { fs::create_hard_link(o / "ipc.dbf", d / "bract3.dbf"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir there;
    testsupport::writeBytes(there / "ipc.dbf", law);
    fs::remove(dir / "bract3.dbf");
    c.plant(there.path(), dir.path());

    store.USETABLE("BRACT3");
    ASSERT_TRUE(store.isOpen());
    EXPECT_EQ(store.ROWCOUNT(), 2);
    EXPECT_EQ(store.READFIELD("SYMPTOMS"), pad("1. Title", 10));
    store.COPYTABLE("QZTEMP");
    store.USETABLE("qztemp");
    EXPECT_EQ(store.ROWCOUNT(), 2);
    store.MAKETABLE("w", {{"symptoms", 'C', 10}});
    store.USETABLE("w");
    store.APPENDFROMTABLE("bract3");
    EXPECT_EQ(store.ROWCOUNT(), 2);
    store.CLOSEALLTABLES();

    store.USETABLE("bract3");
    store.APPENDROW();
    store.WRITEFIELD("SYMPTOMS", "planted");
    FatalError e = failureOf([&] { store.CLOSEALLTABLES(); });
    EXPECT_EQ(e.message(), "Error DBFCDX/1011  Write error: bract3.dbf (DOS Error " + std::to_string(c.reason) + ")");
    EXPECT_EQ(testsupport::readBytes(there / "ipc.dbf"), law);
    EXPECT_EQ(fs::is_symlink(dir / "bract3.dbf"), c.reason == ELOOP) << "the name stays as the user made it";
  }
}

// A working table's name that another program made a second name of a law table, or a link to
// one, after the store made it: opening it by name (the store does at every use) and writing
// leaves the law table as it was, by any of the store's ways of writing.
TEST_F(LinkTest, AWriteThroughANamePlantedOnAnotherTableIsRefusedBeforeAByteLands) {
  DbfSpec spec = lawTable({"1. Title", "text", "more"});
  spec.rows[1][0] = '*';
  const std::string law = dbf(spec);
  put("lines.txt", "added\r\n");
  struct Op {
    const char* name;
    void (*run)(tables::TableStore&);
  } ops[] = {
      {"EMPTYTABLE", [](tables::TableStore& s) { s.EMPTYTABLE(); }},
      {"APPENDROW", [](tables::TableStore& s) { s.APPENDROW(); s.CLOSEALLTABLES(); }},
      {"WRITEFIELD", [](tables::TableStore& s) { s.WRITEFIELD("SYMPTOMS", "x"); s.SKIPROW(); }},
      {"DELETEROW", [](tables::TableStore& s) { s.DELETEROW(); s.CLOSEALLTABLES(); }},
      {"DELETEROWS", [](tables::TableStore& s) { s.DELETEROWS([](const tables::RowView&) { return true; }); }},
      {"PACKTABLE", [](tables::TableStore& s) { s.PACKTABLE(); }},
      {"APPENDFROMTABLE", [](tables::TableStore& s) { s.APPENDFROMTABLE("src"); }},
      {"IMPORTTEXTLINES", [](tables::TableStore& s) { s.IMPORTTEXTLINES("lines"); }},
  };
  struct Plant {
    const char* name;
    int reason;
    void (*plant)(const fs::path& law, const fs::path& at);
  } plants[] = {
      {"ln -f", EMLINK, [](const fs::path& l, const fs::path& at) { fs::create_hard_link(l, at); }},
      {"ln -sf", ELOOP, [](const fs::path& l, const fs::path& at) { fs::create_symlink(l, at); }},
  };
  for (const auto& p : plants) {
    for (const auto& op : ops) {
      SCOPED_TRACE(std::string(p.name) + " then " + op.name);
      put("bract3.dbf", law);
      tables::TableStore s{dir.path(), clock};
      s.MAKETABLE("src", {{"symptoms", 'C', 10}});
      s.USETABLE("src");
      s.APPENDROW();
      s.CLOSEALLTABLES();
      s.USETABLE("bract3");
      s.COPYSTRUCTURE("barsymdb");
      s.CLOSEALLTABLES();
      fs::remove(dir / "barsymdb.dbf");
      p.plant(dir / "bract3.dbf", dir / "barsymdb.dbf");

      s.USETABLE("barsymdb");
      ASSERT_TRUE(s.isOpen());
      FatalError e = failureOf([&] { op.run(s); });
      EXPECT_EQ(e.description(), "Write error");
      EXPECT_EQ(e.subject(), "barsymdb.dbf");
      EXPECT_EQ(e.osError(), p.reason);
      EXPECT_EQ(bytes("bract3.dbf"), law);
    }
  }
}

// A table kept in the slot from one procedure to the next is looked at again as the next one
// begins, as a fresh open looks at it: a second name that another program gave it meanwhile (a
// hard-link backup) is never written through, a change left from the procedure before included;
// once it has no other name it is written as ever; one opened through a symbolic link stays
// read-only.
TEST_F(LinkTest, ATableKeptInTheSlotIsWrittenOnlyWhileItIsAFileOfItsOwn) {
  enum class Before { Nothing, Backup, SymbolicLink };
  enum class Between { Nothing, MakeBackup, RemoveBackup };
  struct Case {
    const char* name;
    Before before;    // what stands under the name as the table is opened
    Between between;  // what another program does between the two procedures
    bool pending;     // a change of the first procedure not yet written
    int reason;       // why writes are refused in the second; 0: they land
  } cases[] = {
      {"backup made", Before::Nothing, Between::MakeBackup, false, EMLINK},
      {"backup made, a change pending", Before::Nothing, Between::MakeBackup, true, EMLINK},
      {"backup removed", Before::Backup, Between::RemoveBackup, false, 0},
      {"symbolic link", Before::SymbolicLink, Between::Nothing, false, ELOOP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir here;
    tables::TableStore s{here.path(), clock};
    s.MAKETABLE("temp4", {{"symptoms", 'C', 10}});
    s.USETABLE("temp4");
    s.APPENDROW();
    s.WRITEFIELD("SYMPTOMS", "one");
    s.CLOSEALLTABLES();
    const fs::path table = here / "temp4.dbf", other = outside / "backup.dbf";
    fs::remove(other);
    if (c.before == Before::Backup) fs::create_hard_link(table, other);
    if (c.before == Before::SymbolicLink) {
      fs::rename(table, other);
      fs::create_symlink(other, table);
    }
    s.USETABLE("temp4");
    ASSERT_TRUE(s.isOpen());
    if (c.pending) s.WRITEFIELD("SYMPTOMS", "pending");
    if (c.between == Between::MakeBackup) fs::create_hard_link(table, other);
    if (c.between == Between::RemoveBackup) fs::remove(other);
    const std::string before = testsupport::readBytes(table);
    const auto nextProcedure = [&] {
      s.beginProcedure();
      s.WRITEFIELD("SYMPTOMS", "two");
      s.CLOSEALLTABLES();
    };
    if (c.reason == 0) {
      nextProcedure();
      s.USETABLE("temp4");
      EXPECT_EQ(s.READFIELD("SYMPTOMS"), pad("two", 10));
      continue;
    }
    FatalError e = failureOf(nextProcedure);
    EXPECT_EQ(e.message(), "Error DBFCDX/1011  Write error: temp4.dbf (DOS Error " + std::to_string(c.reason) + ")");
    EXPECT_EQ(testsupport::readBytes(other), before);
  }
}

}  // namespace
