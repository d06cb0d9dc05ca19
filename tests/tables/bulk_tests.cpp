// Operations that move many rows: copy, pack, empty, append from a table, the text import.

#include <gtest/gtest.h>

#include "tests/tables/store_fixture.h"

namespace {

using namespace tabletest;
using tables::RowView;

// Fixture for the bulk tests, adding a column reader on top of StoreTest's store and file helpers.
class BulkTest : public StoreTest {
 protected:
  // Walks every row from the first to the table end, trimming each value and prefixing "*" to rows
  // marked deleted, so one vector shows both the text and the marks; it leaves the store
  // positioned at the end.
  std::vector<std::string> column(const std::string& field) {
    std::vector<std::string> v;
    for (store.GOTOFIRSTROW(); !store.ATTABLEEND(); store.SKIPROW())
      v.push_back((store.ROWDELETED() ? "*" : "") + text::trim(store.READFIELD(field)));
    return v;
  }
  using Rows = std::vector<std::string>;
};

// The second row carries the deletion mark, and the copy must keep it rather than drop the row.
TEST_F(BulkTest, CopyTableCopiesEveryRowWithItsMarkAndNormalisesTheHeader) {
  DbfSpec s = lawTable({"one", "two", "three"});
  s.rows[1][0] = '*';
  put("bract4.dbf", dbf(s));
  store.USETABLE("bract4");
  // Copying starts from row 2, yet all three rows must reach the copy, so COPYTABLE does not begin
  // at the current row.
  store.GOTOROW(2);
  store.COPYTABLE("QZTEMP");
  // After the copy, the open table is still bract4 and its position is at the end.
  EXPECT_TRUE(store.ATTABLEEND());
  EXPECT_EQ(store.ROWCOUNT(), 3);
  std::string expected = dbf(s);
  // The copy's header carries the store's own stamp in bytes 1 to 3 instead of the source's bytes.
  expected.replace(1, 3, "\x7D\x0C\x19");
  // The header length grows from 97 to 98: 32 header bytes, two 32-byte descriptors, then the
  // two-byte terminator that replaces the source's single 0x0D.
  expected.replace(8, 2, le16(98));
  expected.insert(97, 1, '\0');  // 0x0D 0x00 in the copy
  EXPECT_EQ(bytes("QZTEMP.dbf"), expected);
  store.USETABLE("qztemp");
  EXPECT_EQ(column("symptoms"), (Rows{"one", "*two", "three"}));
}

// An empty source gives a copy identical to the empty table MAKETABLE wrote.
TEST_F(BulkTest, CopyOfAnEmptyTableIsAnEmptyFile) {
  store.MAKETABLE("a", {{"x", 'C', 3}});
  store.USETABLE("a");
  store.COPYTABLE("b");
  EXPECT_EQ(bytes("b.dbf"), bytes("a.dbf"));
}

TEST_F(BulkTest, PackWithNothingDeletedLeavesTheFileAsItWas) {
  const std::string law = dbf(lawTable({"a", "b", "c"}));
  put("t.dbf", law);
  store.USETABLE("t");
  store.GOTOROW(3);
  store.PACKTABLE();
  // Packing moves the position back to row 1 even when nothing was removed.
  EXPECT_EQ(store.ROWNUMBER(), 1);
  store.CLOSEALLTABLES();
  // With no marked rows the file must not be rewritten at all, so the stamp bytes keep the
  // source's value.
  EXPECT_EQ(bytes("t.dbf"), law);
}

TEST_F(BulkTest, PackRemovesMarkedRowsKeepingOrder) {
  DbfSpec s = lawTable({"a", "b", "c", "d", "e"});
  s.rows[0][0] = '*';
  s.rows[2][0] = '*';
  s.rows[3][0] = '*';
  put("t.dbf", dbf(s));
  store.USETABLE("t");
  store.PACKTABLE();
  EXPECT_EQ(store.ROWNUMBER(), 1);
  EXPECT_EQ(column("symptoms"), (Rows{"b", "e"}));
  DbfSpec packed = lawTable({"b", "e"});
  std::string expected = dbf(packed);
  // Unlike the untouched case, a pack that removed rows rewrites the header, so the stamp bytes
  // change.
  expected.replace(1, 3, "\x7D\x0C\x19");
  EXPECT_EQ(bytes("t.dbf"), expected);
}

TEST_F(BulkTest, PackOfOnlyDeletedRowsLeavesAnEmptyTable) {
  store.MAKETABLE("t", {{"x", 'C', 2}});
  store.USETABLE("t");
  for (int i = 0; i < 3; ++i) {
    store.APPENDROW();
    // Each mark is set on a row only just appended, so the pack must see marks on rows the store
    // has not flushed yet.
    store.DELETEROW();  // marks on a row not yet written
  }
  store.PACKTABLE();
  EXPECT_EQ(store.ROWCOUNT(), 0);
  EXPECT_TRUE(store.ATTABLEEND());
  store.CLOSEALLTABLES();
  // The empty file is 67 bytes: a 32-byte header, one 32-byte descriptor, the 0x0D 0x00 terminator
  // and the end mark.
  EXPECT_EQ(bytes("t.dbf").size(), 32u + 32 + 2 + 1);
}

TEST_F(BulkTest, PackMovesRowsAcrossManyChunks) {
  // Wide rows and many of them, so the moving spans several reads.
  store.MAKETABLE("big", {{"symptoms", 'C', 1000}});
  store.USETABLE("big");
  for (int i = 0; i < 1200; ++i) {
    store.APPENDROW();
    store.WRITEFIELD("symptoms", std::to_string(i));
    // Multiples of three (400 rows) plus 501 to 699 less its 67 multiples of three (132 more) are
    // marked, so 668 of the 1200 rows survive.
    if (i % 3 == 0 || (i > 500 && i < 700)) store.DELETEROW();
  }
  store.PACKTABLE();
  std::vector<std::string> expected;
  for (int i = 0; i < 1200; ++i)
    if (!(i % 3 == 0 || (i > 500 && i < 700))) expected.push_back(std::to_string(i));
  EXPECT_EQ(column("symptoms"), expected);
  store.CLOSEALLTABLES();
  // Each row is 1001 bytes (mark plus 1000), so the packed file must be cut exactly after the 668
  // kept rows.
  EXPECT_EQ(bytes("big.dbf").size(), 32u + 32 + 2 + expected.size() * 1001 + 1);
}

TEST_F(BulkTest, EmptyTableCutsTheFileAfterTheHeader) {
  store.MAKETABLE("t", {{"organ", 'C', 100}, {"indx", 'C', 250}, {"symptoms", 'C', 1000}, {"remedy", 'C', 350}});
  const std::string empty = bytes("t.dbf");
  store.USETABLE("t");
  store.APPENDROW();
  store.APPENDROW();
  store.CLOSEALLTABLES();
  store.USETABLE("t");
  store.GOTOROW(2);
  store.WRITEFIELD("symptoms", "dirty");
  // The unwritten edit to row 2 must be discarded, not flushed after the cut.
  store.EMPTYTABLE();
  EXPECT_TRUE(store.ATTABLEEND());
  EXPECT_EQ(store.ROWCOUNT(), 0);
  // Emptying leaves the file identical to the freshly made one, both while the table is open and
  // after closing.
  EXPECT_EQ(bytes("t.dbf"), empty);
  store.CLOSEALLTABLES();
  EXPECT_EQ(bytes("t.dbf"), empty);
}

class AppendFromTest : public BulkTest {
 protected:
  // The source mixes field-name case, has ONLYSRC that the target lacks and a target REMEDY the
  // source lacks, and its third row is marked deleted.
  void SetUp() override {
    DbfSpec src;
    // The target has a narrower symptoms field (8 against 12) and a wider NUM with one decimal.
    src.fields = {{"SYMPTOMS", 'C', 12, 0}, {"ORGAN", 'C', 5, 0}, {"NUM", 'N', 3, 0}, {"ONLYSRC", 'C', 2, 0}};
    src.rows = {" " + pad("first line", 12) + "ActA " + "  7zz", " " + pad("second line", 12) + "ActB " + " 12zz",
                "*" + pad("third  line", 12) + "ActC " + "999zz", " " + pad("fourth", 12) + "ActD " + "  1zz"};
    put("law.dbf", dbf(src));
    store.MAKETABLE("dbnam12", {{"organ", 'C', 10}, {"num", 'N', 5, 1}, {"symptoms", 'C', 8}, {"remedy", 'C', 3}});
    store.USETABLE("dbnam12");
  }
};

TEST_F(AppendFromTest, AppendsEveryRowMarksIncludedFieldsByName) {
  store.APPENDFROMTABLE("law");
  // The last appended row becomes the current one.
  EXPECT_EQ(store.ROWNUMBER(), 4);
  // Text is padded to the target's width of 10.
  EXPECT_EQ(store.READFIELD("organ"), "ActD      ");
  // Symptoms are cut to the target's width of 8, and the deleted third row arrives still marked.
  EXPECT_EQ(column("symptoms"), (Rows{"first li", "second l", "*third  l", "fourth"}));
  // Numbers are rewritten to the target's width and decimals: source "  7" becomes "7.0".
  EXPECT_EQ(column("num"), (Rows{"7.0", "12.0", "*999.0", "1.0"}));
  // REMEDY has no source field, so it stays blank.
  EXPECT_EQ(column("remedy"), (Rows{"", "", "*", ""}));
  store.CLOSEALLTABLES();
  // Rows are 27 bytes (1 + 10 + 5 + 8 + 3), and all four rows, the deleted one included, are
  // stored.
  EXPECT_EQ(bytes("dbnam12.dbf").size(), 32u + 4 * 32 + 2 + 4 * 27 + 1);
}

TEST_F(AppendFromTest, ConditionReadsTheSourceFields) {
  // The condition sees source fields by any name case, untouched by the target's widths, so "  7"
  // still excludes the first row. The source name is given in upper case with its extension.
  store.APPENDFROMTABLE("LAW.DBF", [](const RowView& r) { return r.field("onlysrc") == "zz" && r.field("NUM") != "  7"; });
  EXPECT_EQ(column("organ"), (Rows{"ActB", "*ActC", "ActD"}));
  store.GOTOROW(1);
  store.APPENDFROMTABLE("law", [](const RowView&) { return false; });
  EXPECT_EQ(store.ROWNUMBER(), 1);  // nothing appended: the current row stays
  EXPECT_EQ(store.ROWCOUNT(), 3);
}

// With no field name in common, no rows are appended at all, not even blank ones, and the file
// stays at its 67-byte empty size.
TEST_F(AppendFromTest, NoSharedFieldAppendsNothing) {
  store.MAKETABLE("other", {{"zzz", 'C', 3}});
  store.USETABLE("other");
  store.APPENDFROMTABLE("law");
  EXPECT_EQ(store.ROWCOUNT(), 0);
  store.CLOSEALLTABLES();
  EXPECT_EQ(bytes("other.dbf").size(), 32u + 32 + 2 + 1);
}

TEST_F(AppendFromTest, ManyRowsArriveInOrder) {
  std::vector<std::string> lines;
  for (int i = 0; i < 3000; ++i) lines.push_back(std::to_string(i));
  put("big.dbf", dbf(lawTable(lines)));
  store.APPENDFROMTABLE("big");
  store.APPENDFROMTABLE("big");
  EXPECT_EQ(store.ROWCOUNT(), 6000);
  // Reopening the table reads the 6000 rows back from the file, which also checks that both
  // appends were flushed.
  store.USETABLE("dbnam12");
  auto col = column("symptoms");
  ASSERT_EQ(col.size(), 6000u);
  EXPECT_EQ(col[2999], "2999");
  EXPECT_EQ(col[3000], "0");
  EXPECT_EQ(col[5999], "2999");
}

// One import case: a name used as the test suffix, the raw file bytes, and the rows expected.
struct ImportCase {
  std::string name;
  std::string bytes;
  std::vector<std::string> rows;  // the A and B fields, concatenated and trimmed
};

// Test names carry the case; keep the raw bytes out of the listing.
void PrintTo(const ImportCase& c, std::ostream* os) { *os << c.name; }

// Parameterised over ImportCase so each line-ending case runs as its own test.
class ImportTest : public BulkTest, public ::testing::WithParamInterface<ImportCase> {};

TEST_P(ImportTest, SplitsLinesAndFillsFieldsByWidth) {
  // Fields a (3) and b (2) together hold 5 characters of each line.
  store.MAKETABLE("t", {{"a", 'C', 3}, {"b", 'C', 2}});
  store.USETABLE("t");
  put("in.txt", GetParam().bytes);
  store.IMPORTTEXTLINES("IN");
  std::vector<std::string> got;
  for (store.GOTOFIRSTROW(); !store.ATTABLEEND(); store.SKIPROW())
    got.push_back(text::trim(store.READFIELD("a") + store.READFIELD("b")));
  EXPECT_EQ(got, GetParam().rows);
  // After walking past the last row, the row number is one more than the row count, even for an
  // empty file.
  EXPECT_EQ(store.ROWNUMBER(), static_cast<std::int64_t>(got.size()) + 1);
}

INSTANTIATE_TEST_SUITE_P(
    LineEnds, ImportTest,
    ::testing::Values(ImportCase{"CrLfThenEndMark", "\r\nAB\r\n\x1A", {"", "AB"}},
                      ImportCase{"TwoCarriageReturns", "A\r\rB", {"A", "", "B"}},
                      ImportCase{"LfCrIsOneEnd", "A\n\rB", {"A", "B"}},
                      ImportCase{"TwoLineFeeds", "A\n\nB\n", {"A", "", "B"}},
                      ImportCase{"CrLfCr", "A\r\n\rB", {"A", "", "B"}},
                      ImportCase{"EndMarkInsideALine", "A\x1A" "B\r\n", {"AB"}},
                      ImportCase{"LongLineIsCut", "ABCDEFGHIJ", {"ABCDE"}},
                      ImportCase{"EmptyFile", "", {}},
                      ImportCase{"OnlyEndMark", "\x1A", {}}),
    [](const auto& info) { return info.param.name; });

// N (6 wide, 2 decimals), D (8), L (1) and C (3) take consecutive slices of each line.
TEST_F(BulkTest, ImportConvertsNumbersDatesAndLogicals) {
  DbfSpec s;
  s.fields = {{"N", 'N', 6, 2}, {"D", 'D', 8, 0}, {"L", 'L', 1, 0}, {"C", 'C', 3, 0}};
  put("typed.dbf", dbf(s));
  store.USETABLE("typed");
  // Row 1 rounds "3.146 " to 3.15 and reads "y" as true. Row 2's text number becomes zero and its
  // impossible day is left blank. In row 4, N gets "99999.", which needs 8 characters at two
  // decimals, so it is filled with stars and the leftover "9" makes no valid date.
  put("in.txt", "3.146 20240229yabc\r\nabc   20230229x\r\n-12.5 19991231Tz\r\n99999.9\r\n");
  store.IMPORTTEXTLINES("in.txt");
  struct Row {
    const char *n, *d, *l, *c;
  } expected[] = {{"  3.15", "20240229", "T", "abc"},
                  {"  0.00", "        ", "F", "   "},
                  {"-12.50", "19991231", "T", "z  "},
                  {"******", "        ", "F", "   "}};
  ASSERT_EQ(store.ROWCOUNT(), 4);
  for (int i = 0; i < 4; ++i) {
    store.GOTOROW(i + 1);
    EXPECT_EQ(store.READFIELD("N"), expected[i].n) << i;
    EXPECT_EQ(store.READFIELD("D"), expected[i].d) << i;
    EXPECT_EQ(store.READFIELD("L"), expected[i].l) << i;
    EXPECT_EQ(store.READFIELD("C"), expected[i].c) << i;
  }
}

// The name is matched without regard to case and keeps its own extension. ".txt" is added only to
// a name with none, as "NOTES" shows.
TEST_F(BulkTest, ImportAddsTxtOnlyWithoutExtension) {
  store.MAKETABLE("t", {{"a", 'C', 10}});
  store.USETABLE("t");
  put("Clawsect.prn", "\r\nreport\x1A");
  store.IMPORTTEXTLINES("clawsect.PRN");
  EXPECT_EQ(column("a"), (Rows{"", "report"}));
  put("notes.txt", "n");
  store.IMPORTTEXTLINES("NOTES");
  // Two rows from the first import and one from notes.txt.
  EXPECT_EQ(store.ROWCOUNT(), 3);
}

}  // namespace
