// Files that other programs change, cut short or hold locked while the store works on them, and
// tables that other programs made with two fields of one name.

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/tables/store_fixture.h"

namespace {

using namespace tabletest;
using tables::RowView;
namespace fs = std::filesystem;

class OutsideTest : public StoreTest {
 protected:
  static constexpr std::uintmax_t kHeaderLen = 97;  // lawTable's: two fields, 0x0D alone
  static constexpr std::uintmax_t kRowLen = 16;     // SYMPTOMS C(10), ORGAN C(5)

  // A law table of n numbered lines, large enough to span many reads.
  void lawRows(const std::string& name, int n) {
    std::vector<std::string> lines;
    for (int i = 1; i <= n; ++i) lines.push_back("line " + std::to_string(i));
    put(name, dbf(lawTable(lines)));
  }
  // Another program cuts the file down to its header and `rows` rows.
  void cut(const std::string& name, std::uintmax_t rows) {
    std::filesystem::resize_file(dir / name, kHeaderLen + rows * kRowLen);
  }
  std::string symptoms() { return text::trim(store.READFIELD("SYMPTOMS")); }
  // The program goes on with its next procedure (the user's next action).
  void nextProcedure() { store.beginProcedure(); }
};

TEST_F(OutsideTest, TableCutShortWhileItIsReadIsAReadError) {
  // Each reads the law table row by row and calls `row` on every row it reads.
  using Reader = void (*)(tables::TableStore&, const tables::Condition& row);
  struct Case {
    const char* name;
    Reader read;
  } cases[] = {
      {"locate in the slot",
       [](tables::TableStore& s, const tables::Condition& row) {
         s.USETABLE("law");
         s.LOCATEROW(row);
       }},
      {"append from it",
       [](tables::TableStore& s, const tables::Condition& row) {
         s.MAKETABLE("w", {{"symptoms", 'C', 10}});
         s.USETABLE("w");
         s.APPENDFROMTABLE("law", row);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lawRows("law.dbf", 20000);
    int visited = 0;
    base::FatalError e = failureOf([&] {
      c.read(store, [&](const RowView& r) {
        if (++visited == 3) cut("law.dbf", 5);
        return r.fieldView("SYMPTOMS")[0] == 'x';
      });
    });
    EXPECT_EQ(e.description(), "Read error");
    EXPECT_EQ(e.subject(), "law.dbf");
    store.CLOSEALLTABLES();
  }
}

TEST_F(OutsideTest, TableChangedByAnotherProgramIsTheFileThatStandsUnderItsNameInTheNextProcedure) {
  // What another program does to law.dbf while the user works between two procedures.
  struct Change {
    const char* name;
    void (*make)(const fs::path& law);
    std::int64_t rows;
    const char* first;
  } changes[] = {
      {"rewritten in place",
       [](const fs::path& law) {
         const int fd = ::open(law.c_str(), O_WRONLY);
         if (fd < 0 || ::pwrite(fd, "changed   ", 10, kHeaderLen + 1) != 10) throw std::runtime_error("rewrite");
         ::close(fd);
       },
       20, "changed"},
      {"replaced by a file renamed over it",
       [](const fs::path& law) {
         testsupport::writeBytes(fs::path(law).replace_extension(".new"), dbf(lawTable({"new 1", "new 2", "new 3"})));
         fs::rename(fs::path(law).replace_extension(".new"), law);
       },
       3, "new 1"},
      {"cut short", [](const fs::path& law) { fs::resize_file(law, kHeaderLen + 2 * kRowLen); }, 2, "line 1"},
  };
  store.MAKETABLE("other", {{"a", 'C', 1}});
  for (const auto& c : changes) {
    for (bool leftTheSlot : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (leftTheSlot ? ", kept out of the slot" : ", in the slot"));
      lawRows("law.dbf", 20);
      store.USETABLE("law");
      store.GOTOROW(2);
      ASSERT_EQ(symptoms(), "line 2");
      if (leftTheSlot) store.USETABLE("other");
      inAnotherProcess([&] { c.make(dir / "law.dbf"); });
      nextProcedure();
      store.USETABLE("law");
      ASSERT_TRUE(store.isOpen());
      EXPECT_EQ(store.ROWCOUNT(), c.rows);
      EXPECT_EQ(symptoms(), c.first);
      store.CLOSEALLTABLES();
    }
  }
}

TEST_F(OutsideTest, TheTableInTheSlotIsReadAsItNowStandsOnceAnotherProcedureBegins) {
  // What another program writes over law.dbf, in place, while it stays in the slot.
  DbfSpec otherLayout;
  otherLayout.fields = {{"ORGAN", 'C', 3, 0}, {"SYMPTOMS", 'C', 6, 0}};
  otherLayout.rows = {" IPCsix 1 ", " IPCsix 2 ", " IPCsix 3 "};
  struct Case {
    const char* name;
    std::string file;
    std::int64_t rows;
    std::vector<std::string> fields;
    const char* first;
  } cases[] = {
      {"rows rewritten", dbf(lawTable(std::vector<std::string>(20, "again"))), 20, {"SYMPTOMS", "ORGAN"}, "again"},
      {"rows added", dbf(lawTable(std::vector<std::string>(30, "more"))), 30, {"SYMPTOMS", "ORGAN"}, "more"},
      {"cut short", dbf(lawTable({"one"})), 1, {"SYMPTOMS", "ORGAN"}, "one"},
      {"emptied", dbf(lawTable({})), 0, {"SYMPTOMS", "ORGAN"}, ""},
      {"another layout", dbf(otherLayout), 3, {"ORGAN", "SYMPTOMS"}, "six 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lawRows("law.dbf", 20);
    store.USETABLE("law");
    ASSERT_EQ(symptoms(), "line 1");
    inAnotherProcess([&] { testsupport::writeBytes(dir / "law.dbf", c.file); });
    nextProcedure();
    EXPECT_EQ(store.ROWCOUNT(), c.rows);
    std::vector<std::string> names;
    for (const auto& f : store.fields()) names.push_back(f.name);
    EXPECT_EQ(names, c.fields);
    EXPECT_EQ(symptoms(), c.first);
    EXPECT_EQ(store.ATTABLEEND(), c.rows == 0);
    if (c.rows > 0) {
      store.GOTOROW(c.rows);
      EXPECT_EQ(store.ROWNUMBER(), c.rows);
      EXPECT_NE(symptoms(), "");
    }
    store.CLOSEALLTABLES();
    EXPECT_EQ(bytes("law.dbf"), c.file) << "a table only read is not written";
  }
}

TEST_F(OutsideTest, AFileHeldLockedIsPassedOverByTheErasure) {
  for (Hold how : kAllHolds) {
    SCOPED_TRACE(holdName(how));
    put("held.dbf", dbf(lawTable({"one"})));
    {
      HeldElsewhere held(dir / "held.dbf", how, true);
      EXPECT_FALSE(store.ERASEFILE("HELD.DBF"));
      EXPECT_TRUE(fs::exists(dir / "held.dbf"));
    }
    EXPECT_TRUE(store.ERASEFILE("HELD.DBF"));
    EXPECT_FALSE(fs::exists(dir / "held.dbf"));
  }
  // Our own open table is held the same way; those we only keep are let go first.
  put("law.dbf", dbf(lawTable({"one"})));
  store.MAKETABLE("other", {{"a", 'C', 1}});
  store.USETABLE("law");
  EXPECT_FALSE(store.ERASEFILE("law.dbf"));
  store.USETABLE("other");
  EXPECT_TRUE(store.ERASEFILE("law.dbf"));
  EXPECT_FALSE(fs::exists(dir / "law.dbf"));
}

TEST_F(OutsideTest, TheFirstFieldOfANameIsTheOneReadWrittenAndAppended) {
  DbfSpec twice;
  twice.fields = {{"SYMPTOMS", 'C', 6, 0}, {"symptoms", 'C', 6, 0}};
  twice.rows = {" first second"};
  put("twice.dbf", dbf(twice));
  store.USETABLE("twice");
  EXPECT_EQ(store.READFIELD("SYMPTOMS"), "first ");
  store.WRITEFIELD("symptoms", "one");
  store.MAKETABLE("w", {{"symptoms", 'C', 6}});
  store.USETABLE("w");
  store.APPENDFROMTABLE("twice");
  ASSERT_EQ(store.ROWCOUNT(), 1);
  EXPECT_EQ(store.READFIELD("SYMPTOMS"), "one   ");
  store.CLOSEALLTABLES();
  EXPECT_EQ(bytes("twice.dbf").substr(32 + 2 * 32 + 2, 13), " one   second");
}

}  // namespace
