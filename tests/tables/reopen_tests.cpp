// Switching the slot between tables for every row, as the heading index does: every reopen
// behaves as a fresh open of the file as our own work left it.

#include <gtest/gtest.h>

#include "tests/tables/store_fixture.h"

namespace {

using namespace tabletest;
using tables::RowView;

class ReopenTest : public StoreTest {
 protected:
  // Table name with one row per value in SYMPTOMS.
  void makeTable(const std::string& name, const std::vector<std::string>& values) {
    store.MAKETABLE(name, {{"symptoms", 'C', 8}});
    store.USETABLE(name);
    for (const auto& v : values) {
      store.APPENDROW();
      store.WRITEFIELD("symptoms", v);
    }
    store.CLOSEALLTABLES();
  }
  std::string symptoms() { return text::trim(store.READFIELD("SYMPTOMS")); }
  // Whether another program could now lock the table in whatever way it locks.
  bool lockableElsewhere(const std::string& name) {
    for (Hold how : kAllHolds)
      if (!tabletest::lockableElsewhere(dir / name, how)) return false;
    return true;
  }
};

TEST_F(ReopenTest, ReopenSeesWhatTheSlotChangedAndStartsAfresh) {
  makeTable("a", {"one", "two"});
  makeTable("b", {"bee"});
  store.USETABLE("a");
  store.GOTOROW(2);
  store.WRITEFIELD("symptoms", "changed");
  store.USETABLE("b");
  store.USETABLE("A");
  EXPECT_EQ(store.ROWNUMBER(), 1);
  store.GOTOROW(2);
  EXPECT_EQ(symptoms(), "changed");

  // Appended rows: the header is on disk as soon as the table leaves the slot.
  store.APPENDROW();
  store.WRITEFIELD("symptoms", "three");
  store.USETABLE("b");
  const std::string onDisk = bytes("a.dbf");
  ASSERT_EQ(onDisk.size(), 66u + 3 * 9 + 1);
  EXPECT_EQ(onDisk[4], 3);
  EXPECT_EQ(onDisk.back(), '\x1A');
  store.USETABLE("a");
  EXPECT_EQ(store.ROWCOUNT(), 3);
  store.GOTOROW(3);
  EXPECT_EQ(symptoms(), "three");

  // Found flag and locate condition belong to one open only.
  store.LOCATEROW([](const RowView& r) { return text::trim(r.field("SYMPTOMS")) == "changed"; });
  ASSERT_TRUE(store.ROWFOUND());
  store.USETABLE("b");
  store.USETABLE("a");
  EXPECT_FALSE(store.ROWFOUND());
  store.CONTINUELOCATE();
  EXPECT_EQ(store.ROWNUMBER(), 1);
  EXPECT_FALSE(store.ROWFOUND());
}

TEST_F(ReopenTest, ATableOnlyReadAfterAReopenIsNotWritten) {
  makeTable("a", {"one"});
  makeTable("b", {"bee"});
  store.USETABLE("a");
  store.APPENDROW();
  store.USETABLE("b");
  const std::string before = bytes("a.dbf");
  clock.set({2026, 3, 4});
  store.USETABLE("a");
  store.GOTOROW(2);
  store.USETABLE("b");
  store.CLOSEALLTABLES();
  EXPECT_EQ(bytes("a.dbf"), before);
}

TEST_F(ReopenTest, ManyTablesInTurnEachReadTheirOwnRows) {
  const std::vector<std::string> names{"t1", "t2", "t3", "t4", "t5"};
  for (std::size_t i = 0; i < names.size(); ++i) makeTable(names[i], std::vector<std::string>(i + 1, names[i]));
  for (int round = 0; round < 3; ++round) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      store.USETABLE(names[i]);
      ASSERT_TRUE(store.isOpen()) << names[i];
      EXPECT_EQ(store.ROWCOUNT(), static_cast<std::int64_t>(i + 1)) << names[i];
      EXPECT_EQ(symptoms(), names[i]);
    }
  }
}

TEST_F(ReopenTest, AnotherSpellingOfTheNameOpensTheSameTable) {
  makeTable("a", {"one"});
  makeTable("b", {"bee"});
  store.USETABLE("a");
  store.USETABLE("b");
  store.USETABLE("./A.DBF");
  ASSERT_TRUE(store.isOpen());
  EXPECT_EQ(symptoms(), "one");
  store.USETABLE("b");
  store.USETABLE("a");
  ASSERT_TRUE(store.isOpen());
  EXPECT_EQ(symptoms(), "one");
}

TEST_F(ReopenTest, FileWorkBetweenOpensMeetsNoHandleOfOurs) {
  makeTable("a", {"one", "two"});
  makeTable("b", {"bee"});

  // Erased and made anew: the new, empty file.
  store.USETABLE("a");
  store.USETABLE("b");
  EXPECT_TRUE(store.ERASEFILE("a.dbf"));
  store.MAKETABLE("a", {{"other", 'C', 3}});
  store.USETABLE("a");
  EXPECT_EQ(store.ROWCOUNT(), 0);
  ASSERT_EQ(store.fields().size(), 1u);
  EXPECT_EQ(store.fields()[0].name, "OTHER");

  // Replaced by creation alone, while the slot went on to another table.
  store.USETABLE("b");
  store.MAKETABLE("A", {{"symptoms", 'C', 8}});
  store.USETABLE("a");
  EXPECT_EQ(store.ROWCOUNT(), 0);

  // A table that just left the slot is a source like any other.
  store.USETABLE("b");
  store.USETABLE("a");
  store.APPENDFROMTABLE("b");
  EXPECT_EQ(store.ROWCOUNT(), 1);
  EXPECT_EQ(symptoms(), "bee");
}

TEST_F(ReopenTest, TablesAreFreeForOthersOnceAllAreClosed) {
  makeTable("a", {"one"});
  makeTable("b", {"bee"});
  for (int i = 0; i < 3; ++i) {
    store.USETABLE("a");
    store.USETABLE("b");
  }
  store.CLOSEALLTABLES();
  EXPECT_TRUE(lockableElsewhere("a.dbf"));
  EXPECT_TRUE(lockableElsewhere("b.dbf"));

  store.USETABLE("a");
  store.USETABLE("b");
  store.MAKETABLE("c", {{"x", 'C', 1}});
  EXPECT_TRUE(lockableElsewhere("a.dbf"));
  EXPECT_FALSE(lockableElsewhere("b.dbf"));  // still in the slot

  {
    tables::TableStore other(dir.path(), clock);
    other.USETABLE("a");
    other.USETABLE("c");
  }
  EXPECT_TRUE(lockableElsewhere("a.dbf"));
  EXPECT_TRUE(lockableElsewhere("c.dbf"));
}

TEST_F(ReopenTest, OpeningAnotherTableFreesThoseLeftBefore) {
  // A law table read once and left must not stay locked while the program works on.
  makeTable("law", {"one"});
  makeTable("a", {"ay"});
  makeTable("b", {"bee"});
  store.USETABLE("law");
  for (int i = 0; i < 3; ++i) {
    store.USETABLE("a");
    store.USETABLE("b");
  }
  EXPECT_TRUE(lockableElsewhere("law.dbf"));
  EXPECT_EQ(symptoms(), "bee");
  store.USETABLE("a");
  EXPECT_EQ(symptoms(), "ay");
}

}  // namespace
