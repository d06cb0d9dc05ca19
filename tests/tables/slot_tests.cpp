// The current table slot: values, moves, the end position, locating and marking rows.

#include <gtest/gtest.h>

#include "tests/support/memory_limit.h"
#include "tests/tables/store_fixture.h"

namespace {

using namespace tabletest;
using tables::RowView;

// Tests the table store's current-row slot against a freshly built table: writes are cut or
// blank-padded to the field width, a changed row reaches the file once another row becomes
// current, and moves put any out-of-range target on the end position, one past the last row.
// Locating, continuing and deleting by count or by condition are checked for where they leave the
// current row and which rows end up marked. Each test rebuilds its table through makeRows.
// deletionMarks reads the marks by walking every row, so it leaves the store at the end.
class SlotTest : public StoreTest {
 protected:
  // A table of n rows whose SYMPTOMS are "r1", "r2", ...
  void makeRows(int n) {
    // Closing first lets makeRows run again within one test, as the delete-by-count loop does for
    // every case.
    store.CLOSEALLTABLES();
    store.MAKETABLE("t", {{"symptoms", 'C', 1000}, {"indx", 'C', 4}});
    store.USETABLE("t");
    for (int i = 1; i <= n; ++i) {
      store.APPENDROW();
      store.WRITEFIELD("symptoms", "r" + std::to_string(i));
    }
    // Reopening leaves row 1 current, which the tests assume from their first check on.
    store.USETABLE("t");
  }
  static tables::Condition symptomsIs(std::string v) {
    // Stored values are blank-padded to the field width, so trailing blanks are trimmed before
    // comparing.
    return [v](const RowView& r) { return text::trim(r.field("SYMPTOMS")) == v; };
  }
  std::string deletionMarks() {
    std::string m;
    for (store.GOTOFIRSTROW(); !store.ATTABLEEND(); store.SKIPROW()) m += store.ROWDELETED() ? '*' : '.';
    return m;
  }
};

TEST_F(SlotTest, ValuesAreCutOrPaddedToTheFieldWidth) {
  makeRows(1);
  // The 1204 characters written into the 1000-wide field keep only the first 1000 x's; field names
  // match whatever their case.
  store.WRITEFIELD("SYMPTOMS", std::string(1200, 'x') + "tail");
  EXPECT_EQ(store.READFIELD("symptoms"), std::string(1000, 'x'));
  store.WRITEFIELD("Symptoms", "");
  EXPECT_EQ(store.READFIELD("symptoms"), std::string(1000, ' '));
  store.WRITEFIELD("indx", "ab");
  EXPECT_EQ(store.READFIELD("INDX"), "ab  ");
  // Bytes stay as they are: no code-page change, high bytes kept.
  store.WRITEFIELD("indx", "\xE9\x80\x01z");
  // Reopening makes the read come from the file, so the bytes are checked after a round trip
  // through disk.
  store.USETABLE("t");
  EXPECT_EQ(store.READFIELD("indx"), "\xE9\x80\x01z");
}

TEST_F(SlotTest, ChangedRowReachesTheFileWhenAnotherRowBecomesCurrent) {
  makeRows(3);
  store.GOTOROW(2);
  store.WRITEFIELD("symptoms", "changed");
  store.GOTOROW(3);
  const std::string b = bytes("t.dbf");
  // The header is 32 bytes plus two 32-byte descriptors plus a two-byte terminator, 98; each row
  // is a mark byte plus 1000 plus 4, 1005; so row 2's SYMPTOMS starts at 98 + 1005 + 1.
  EXPECT_EQ(b.substr(98 + 1005 + 1, 7), "changed");
  store.GOTOROW(2);
  EXPECT_EQ(text::trim(store.READFIELD("symptoms")), "changed");
}

TEST_F(SlotTest, EmptyTableIsAlwaysAtTheEnd) {
  makeRows(0);
  // An empty table still reports row 1, unlike a store with no table open, which reports row 0.
  EXPECT_EQ(store.ROWNUMBER(), 1);
  EXPECT_EQ(store.ROWCOUNT(), 0);
  EXPECT_TRUE(store.ATTABLEEND());
  EXPECT_EQ(store.READFIELD("indx"), "    ");
  store.LOCATEROW([](const RowView&) { return true; });
  EXPECT_FALSE(store.ROWFOUND());
  EXPECT_EQ(store.ROWNUMBER(), 1);
}

TEST_F(SlotTest, MovesAndTheEndPosition) {
  makeRows(3);
  EXPECT_EQ(store.ROWNUMBER(), 1);
  struct Case {
    std::int64_t go;
    std::int64_t row;
  } cases[] = {{2, 2}, {3, 3}, {0, 4}, {4, 4}, {-1, 4}, {1, 1}, {99, 4}};
  for (auto c : cases) {
    store.GOTOROW(c.go);
    EXPECT_EQ(store.ROWNUMBER(), c.row) << c.go;
    EXPECT_EQ(store.ATTABLEEND(), c.row == 4) << c.go;
  }
  store.GOTOROW(3);
  store.SKIPROW();
  EXPECT_TRUE(store.ATTABLEEND());
  // Skipping while at the end does not move past it.
  store.SKIPROW();
  EXPECT_EQ(store.ROWNUMBER(), 4);
  // At the end: blanks, and writes and marks are ignored.
  EXPECT_EQ(store.READFIELD("indx"), "    ");
  store.WRITEFIELD("indx", "zz");
  store.DELETEROW();
  EXPECT_EQ(store.ROWCOUNT(), 3);
  EXPECT_EQ(deletionMarks(), "...");
  store.GOTOFIRSTROW();
  EXPECT_EQ(text::trim(store.READFIELD("symptoms")), "r1");
}

TEST_F(SlotTest, LocateAndContinue) {
  makeRows(5);
  // The digit after the "r" decides parity, which holds only for rows 1 to 9.
  auto odd = [](const RowView& r) { return (r.fieldView("symptoms")[1] - '0') % 2 == 1; };
  // Standing on row 3 first makes the plain locate's restart from row 1 show as a move backwards.
  store.GOTOROW(3);
  store.LOCATEROW(odd);  // from row 1
  EXPECT_TRUE(store.ROWFOUND());
  EXPECT_EQ(store.ROWNUMBER(), 1);
  store.CONTINUELOCATE();
  EXPECT_EQ(store.ROWNUMBER(), 3);
  store.LOCATEROW(odd, true);  // the current row itself counts
  EXPECT_EQ(store.ROWNUMBER(), 3);
  EXPECT_TRUE(store.ROWFOUND());
  store.CONTINUELOCATE();
  EXPECT_EQ(store.ROWNUMBER(), 5);
  store.CONTINUELOCATE();
  EXPECT_FALSE(store.ROWFOUND());
  // With five rows a failed search leaves row 6, the end position; a further continue stays there.
  EXPECT_EQ(store.ROWNUMBER(), 6);
  store.CONTINUELOCATE();
  EXPECT_FALSE(store.ROWFOUND());
  EXPECT_EQ(store.ROWNUMBER(), 6);
}

TEST_F(SlotTest, FoundFlagIsClearedByMovesAndOpening) {
  makeRows(3);
  using Op = std::function<void(tables::TableStore&)>;
  // Moving, appending and reopening each clear the found flag that the locate before them set.
  const Op ops[] = {[](auto& s) { s.GOTOROW(2); }, [](auto& s) { s.GOTOFIRSTROW(); }, [](auto& s) { s.SKIPROW(); },
                    [](auto& s) { s.APPENDROW(); }, [](auto& s) { s.USETABLE("t"); }};
  for (const auto& op : ops) {
    store.LOCATEROW(symptomsIs("r1"));
    ASSERT_TRUE(store.ROWFOUND());
    op(store);
    EXPECT_FALSE(store.ROWFOUND());
  }
}

TEST_F(SlotTest, ContinueWithoutLocateDoesNothing) {
  makeRows(3);
  store.GOTOROW(2);
  store.CONTINUELOCATE();
  EXPECT_EQ(store.ROWNUMBER(), 2);
  // Reopening forgets the stored condition.
  store.LOCATEROW(symptomsIs("r1"));
  store.USETABLE("t");
  store.CONTINUELOCATE();
  // Row 1 is where the locate left it; with the condition gone, the continue does not move.
  EXPECT_EQ(store.ROWNUMBER(), 1);
}

TEST_F(SlotTest, LocateSeesRowsChangedAndAppendedInTheSlot) {
  makeRows(2);
  store.WRITEFIELD("symptoms", "edited");
  store.APPENDROW();
  store.WRITEFIELD("symptoms", "fresh");
  // Row 3 is still current when the searches run, so the second search has to see the value held
  // in the slot.
  store.LOCATEROW(symptomsIs("edited"));
  EXPECT_EQ(store.ROWNUMBER(), 1);
  store.LOCATEROW(symptomsIs("fresh"));
  EXPECT_EQ(store.ROWNUMBER(), 3);
}

TEST_F(SlotTest, DeleteByCount) {
  // A count marks that many rows from the current one and stops on the last row; zero, a negative
  // count or a start at the end marks nothing. Start 2 with count 2 marks rows 2 and 3 and leaves
  // row 3 current.
  struct Case {
    std::int64_t start, count;
    const char* marks;
    std::int64_t endRow;
  } cases[] = {
      {4, 5, "...**", 6},  // second-last row: two marked, then the end
      {4, 2, "...**", 5},  // count used up on the last row: stays there
      {2, 2, ".**..", 3},
      {2, 0, ".....", 2},
      {2, -3, ".....", 2},
      {6, 3, ".....", 6},
  };
  for (const auto& c : cases) {
    makeRows(5);
    store.GOTOROW(c.start);
    store.DELETEROWS(c.count);
    EXPECT_EQ(store.ROWNUMBER(), c.endRow) << c.start << "/" << c.count;
    EXPECT_EQ(deletionMarks(), c.marks) << c.start << "/" << c.count;
  }
}

TEST_F(SlotTest, DeleteByConditionVisitsEveryRowAndEndsAtTheEnd) {
  makeRows(5);
  store.GOTOROW(3);
  // Only r3 is spared; rows 1 and 2 are marked although the delete starts on row 3, so the
  // condition covers the whole table.
  store.DELETEROWS([](const RowView& r) { return r.field("symptoms")[1] != '3'; });
  EXPECT_TRUE(store.ATTABLEEND());
  store.USETABLE("t");  // the marks are in the file
  EXPECT_EQ(deletionMarks(), "**.**");
}

TEST_F(SlotTest, EmptySlotAnswersQuestions) {
  // No makeRows here, so the store has no table open.
  EXPECT_FALSE(store.isOpen());
  EXPECT_TRUE(store.ATTABLEEND());
  EXPECT_EQ(store.ROWCOUNT(), 0);
  EXPECT_EQ(store.ROWNUMBER(), 0);
  EXPECT_FALSE(store.ROWFOUND());
  EXPECT_FALSE(store.ROWDELETED());
  EXPECT_TRUE(store.fields().empty());
}

TEST_F(SlotTest, ConditionsReadFieldsWithoutCopies) {
  // SYMPTOMS is 1000 wide, so a copy of it cannot hide in a string's inline buffer.
  makeRows(3);
  store.GOTOROW(2);
  store.WRITEFIELD("indx", "kept");  // the changed row is read from the slot, the others from the file
  std::size_t allocated = 0;
  int visited = 0;
  auto wanted = [&](const RowView& r) {
    // Allocations are counted only around the field reads, so the store's own work outside the
    // condition is not measured.
    const std::size_t before = testsupport::allocationsSoFar();
    const bool match = r.fieldView("SYMPTOMS").substr(0, 2) == "r3" && r.fieldView("Indx").size() == 4 && !r.deleted();
    allocated += testsupport::allocationsSoFar() - before;
    ++visited;
    return match;
  };
  store.LOCATEROW(wanted);
  EXPECT_EQ(store.ROWNUMBER(), 3);
  store.DELETEROWS(wanted);
  // Row 3 matches because its INDX still holds four blank-padded characters and it was not yet
  // marked.
  EXPECT_EQ(deletionMarks(), "..*");
  // The locate stops at row 3 after three visits and the condition delete visits all three rows
  // again: 3 + 3 = 6.
  EXPECT_EQ(visited, 6);
  EXPECT_EQ(allocated, 0u);
}

}  // namespace
