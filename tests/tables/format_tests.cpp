// The file format: what the store writes, and what it reads from other programs' tables.

#include <gtest/gtest.h>

#include "tests/tables/store_fixture.h"

namespace {

using namespace tabletest;
using tables::FieldDef;

const std::vector<FieldDef> kLayoutA = {{"organ", 'C', 100}, {"indx", 'C', 1000}, {"symptoms", 'C', 1000}, {"remedy", 'C', 250}};
const std::vector<FieldDef> kLayoutB = {{"organ", 'C', 100}, {"indx", 'C', 250}, {"symptoms", 'C', 1000}, {"remedy", 'C', 350}};

// Spelled out from the format, not from the store's code.
std::string emptyFile(const std::string& rowLen, const std::vector<RawField>& fields) {
  // Byte 0 is 0x03, then three stamp bytes and a zero row count. The header length 0xA2 (162) is
  // 32 + 4 × 32 + 2, followed by the row length and 20 zero bytes.
  std::string b = std::string("\x03\x7D\x0C\x19", 4) + std::string(4, '\0') + std::string("\xA2\x00", 2) + rowLen +
                  std::string(20, '\0');
  for (const auto& f : fields) b += descriptor(f);
  return b + std::string("\x0D\x00\x1A", 3);
}

// Widths above 255 in C fields split into a low byte and a high byte in the decimals slot: INDX
// 1000 is 0xE8 + 3 × 256, REMEDY 350 is 0x5E + 256. The row lengths are 0x092F = 2351 and 0x06A5 =
// 1701.
TEST_F(StoreTest, MakeTableWritesTheWorkedLayoutsByteForByte) {
  store.MAKETABLE("indxtemp", kLayoutA);
  store.MAKETABLE("barsymdb", kLayoutB);
  const std::string a = bytes("indxtemp.dbf");
  // 162 header bytes plus the end mark.
  EXPECT_EQ(a.size(), 163u);
  EXPECT_EQ(a, emptyFile(std::string("\x2F\x09", 2),
                         {{"ORGAN", 'C', 100, 0}, {"INDX", 'C', 0xE8, 3}, {"SYMPTOMS", 'C', 0xE8, 3}, {"REMEDY", 'C', 0xFA, 0}}));
  // The INDX descriptor on its own, as the format gives it.
  EXPECT_EQ(a.substr(64, 32), std::string("INDX\0\0\0\0\0\0\0C\0\0\0\0\xE8\x03", 18) + std::string(14, '\0'));
  EXPECT_EQ(bytes("barsymdb.dbf"),
            emptyFile(std::string("\xA5\x06", 2),
                      {{"ORGAN", 'C', 100, 0}, {"INDX", 'C', 0xFA, 0}, {"SYMPTOMS", 'C', 0xE8, 3}, {"REMEDY", 'C', 0x5E, 1}}));
  // MAKETABLE only writes the file and opens nothing.
  EXPECT_FALSE(store.isOpen());
}

TEST_F(StoreTest, FieldNamesAreTrimmedCutAndUpperCased) {
  store.MAKETABLE("t", {{"  verylongfieldname ", 'C', 3}, {"ab  ", 'C', 2}});
  store.USETABLE("t");
  auto f = store.fields();
  ASSERT_EQ(f.size(), 2u);
  // Names are trimmed, cut to ten characters and upper-cased.
  EXPECT_EQ(f[0].name, "VERYLONGFI");
  EXPECT_EQ(f[1].name, "AB");
}

TEST_F(StoreTest, AppendedRowsReachTheHeaderWhenTheTableCloses) {
  store.MAKETABLE("indxtemp", kLayoutA);
  store.USETABLE("indxtemp");
  for (int i = 0; i < 3; ++i) store.APPENDROW();
  store.WRITEFIELD("symptoms", "last");
  clock.set({2026, 1, 2});
  store.CLOSEALLTABLES();
  const std::string b = bytes("indxtemp.dbf");
  // Three 2351-byte rows after the 162-byte header, plus the end mark.
  ASSERT_EQ(b.size(), 162u + 3 * 2351 + 1);
  // The row count 3 is written at close, and bytes 1 to 3 take the clock set just before closing,
  // as year less 1900, month and day.
  EXPECT_EQ(b.substr(0, 8), std::string("\x03\x7E\x01\x02\x03\x00\x00\x00", 8));
  EXPECT_EQ(b.back(), '\x1A');
  // Appended rows are blank-filled: the mark, organ and indx of the last row are all spaces before
  // "last".
  EXPECT_EQ(b.substr(162 + 2 * 2351, 1 + 100 + 1000), std::string(1101, ' '));
  EXPECT_EQ(b.substr(162 + 2 * 2351 + 1101, 4), "last");
}

TEST_F(StoreTest, ATableOnlyReadIsNeverWritten) {
  const std::string law = dbf(lawTable({"1. Title", "text", "2. Next"}));
  put("bract3.dbf", law);
  store.USETABLE("bract3");
  for (store.GOTOFIRSTROW(); !store.ATTABLEEND(); store.SKIPROW()) store.READFIELD("SYMPTOMS");
  // Locating the second title reads from the file without writing to it, and reopening the same
  // table writes nothing either.
  store.LOCATEROW([](const tables::RowView& r) { return r.field("symptoms")[0] == '2'; });
  EXPECT_TRUE(store.ROWFOUND());
  store.USETABLE("bract3");
  store.CLOSEALLTABLES();
  EXPECT_EQ(bytes("bract3.dbf"), law);
}

TEST_F(StoreTest, RowCountComesFromTheFileSizeNotTheHeader) {
  DbfSpec s = lawTable({"a", "b", "c", "d", "e", "f", "g"});
  // The header claims 10 rows and has no end mark. The count comes from (size − 97) / 16, rounded
  // down, so the 7 trailing bytes are ignored.
  s.claimedRows = 10;
  s.endMark = false;
  std::string b = dbf(s);
  b += "partial";  // a torn last row does not count
  put("t.dbf", b);
  store.USETABLE("t");
  EXPECT_EQ(store.ROWCOUNT(), 7);
  store.GOTOROW(7);
  EXPECT_EQ(store.READFIELD("SYMPTOMS"), pad("g", 10));
}

TEST_F(StoreTest, HeadersEndingInEitherTerminatorOpenWithAllFields) {
  for (int term : {1, 2}) {
    DbfSpec s = lawTable({"line one"});
    // The header terminator may be one or two bytes, and both must give the same two fields.
    s.terminator = term;
    store.CLOSEALLTABLES();  // nobody rewrites a table we hold
    put("law.dbf", dbf(s));
    store.USETABLE("law");
    ASSERT_EQ(store.fields().size(), 2u) << term;
    EXPECT_EQ(store.READFIELD("symptoms"), pad("line one", 10)) << term;
    EXPECT_EQ(store.READFIELD("Organ"), "Act  ") << term;
  }
}

TEST_F(StoreTest, ForeignTableGrowsItsHeaderInPlace) {
  // 0x0D alone: header length 97 stays, rows keep starting there.
  put("law.dbf", dbf(lawTable({"x"})));
  store.USETABLE("law");
  store.APPENDROW();
  store.WRITEFIELD("SYMPTOMS", "y");
  store.CLOSEALLTABLES();
  const std::string b = bytes("law.dbf");
  ASSERT_EQ(b.size(), 97u + 2 * 16 + 1);
  // Row count 2 and header length 0x61 stay as they were, with row length 0x10 = 1 + 5 + 10.
  EXPECT_EQ(b.substr(0, 12), std::string("\x03\x7D\x0C\x19\x02\x00\x00\x00\x61\x00\x10\x00", 12));
  EXPECT_EQ(b.substr(97 + 16, 16), " " + pad("y", 15));
  EXPECT_EQ(b.back(), '\x1A');
}

TEST_F(StoreTest, OtherFieldTypesAreReadAndCopiedWithTheirDescriptors) {
  DbfSpec s;
  // D and L declared with width 0 are read as 8 and 1. WIDE is 0x2C + 256 = 300.
  s.fields = {{"NAME", 'C', 4, 0}, {"AMOUNT", 'N', 7, 2}, {"WHEN", 'D', 0, 0}, {"OK", 'L', 0, 0}, {"WIDE", 'C', 0x2C, 1}};
  s.rows = {" abcd   1.50" + std::string("20240229") + "T" + std::string(300, 'w')};
  put("law.dbf", dbf(s));
  store.USETABLE("law");
  auto f = store.fields();
  ASSERT_EQ(f.size(), 5u);
  EXPECT_EQ(f[1].type, 'N');
  EXPECT_EQ(f[1].width, 7);
  EXPECT_EQ(f[1].decimals, 2);
  EXPECT_EQ(f[2].width, 8);
  EXPECT_EQ(f[3].width, 1);
  EXPECT_EQ(f[4].width, 300);
  EXPECT_EQ(store.READFIELD("amount"), "   1.50");
  EXPECT_EQ(store.READFIELD("when"), "20240229");

  store.COPYSTRUCTURE("printemp");
  const std::string p = bytes("printemp.dbf");
  // Header length 194 and row length 321 come from the read widths, not the stored zeros.
  EXPECT_EQ(p.substr(8, 4), le16(32 + 5 * 32 + 2) + le16(1 + 4 + 7 + 8 + 1 + 300));
  EXPECT_EQ(p.substr(64, 32), descriptor({"AMOUNT", 'N', 7, 2}));
  EXPECT_EQ(p.substr(96, 32), descriptor({"WHEN", 'D', 8, 0}));
  EXPECT_EQ(p.substr(128, 32), descriptor({"OK", 'L', 1, 0}));
  EXPECT_EQ(p.substr(160, 32), descriptor({"WIDE", 'C', 0x2C, 1}));
  EXPECT_EQ(p.size(), 32u + 5 * 32 + 2 + 1);
  EXPECT_EQ(store.ROWNUMBER(), 1);  // the slot is untouched
}

TEST_F(StoreTest, AcceptedVariantBytesReadAsPlainDbase) {
  // Each of these first bytes is read the same as 0x03.
  for (unsigned char b0 : {0x83, 0x8B, 0xF5, 0x30}) {
    DbfSpec s = lawTable({"v"});
    s.byte0 = b0;
    put("v.dbf", dbf(s));
    store.USETABLE("v");
    EXPECT_EQ(store.READFIELD("SYMPTOMS"), pad("v", 10)) << int(b0);
  }
}

TEST_F(StoreTest, ReopeningReadsTheFileAsItIsNow) {
  put("t.dbf", dbf(lawTable({"first"})));
  store.USETABLE("t");
  EXPECT_EQ(store.READFIELD("SYMPTOMS"), pad("first", 10));
  store.CLOSEALLTABLES();
  // The same size and a rewrite in place: reopening must not reuse what was read before.
  put("t.dbf", dbf(lawTable({"second"})));  // same size, rewritten in place
  store.USETABLE("t");
  EXPECT_EQ(store.READFIELD("SYMPTOMS"), pad("second", 10));
  store.CLOSEALLTABLES();
  put("new.dbf", dbf(lawTable({"third", "fourth"})));
  // A new file under the same name, with a different row count.
  std::filesystem::rename(dir / "new.dbf", dir / "t.dbf");  // another file under the name
  store.USETABLE("t");
  EXPECT_EQ(store.ROWCOUNT(), 2);
  EXPECT_EQ(store.READFIELD("SYMPTOMS"), pad("third", 10));
}

TEST_F(StoreTest, DeletionMarkIsOnlyTheStar) {
  DbfSpec s = lawTable({"a", "b"});
  s.rows[0][0] = '*';
  // Any mark byte other than "*" counts as not deleted.
  s.rows[1][0] = 'x';
  put("t.dbf", dbf(s));
  store.USETABLE("t");
  EXPECT_TRUE(store.ROWDELETED());
  store.SKIPROW();
  EXPECT_FALSE(store.ROWDELETED());
}

TEST_F(StoreTest, ARowTooLongForItsSixteenBitLengthIsACreateError) {
  // 1 + 2 x 40000 bytes would be stored as 14,465.
  base::FatalError e = failureOf([&] { store.MAKETABLE("wide", {{"a", 'C', 40000}, {"b", 'C', 40000}}); });
  EXPECT_EQ(e.description(), "Create error");
  EXPECT_EQ(e.subject(), "wide.dbf");
  // A refused create leaves no file behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "wide.dbf"));
  // The longest row that fits is made and read back whole.
  store.MAKETABLE("widest", {{"a", 'C', 40000}, {"b", 'C', 25534}});
  // 1 + 40000 + 25534 = 65535, the largest length that fits in 16 bits.
  EXPECT_EQ(bytes("widest.dbf").substr(10, 2), std::string("\xFF\xFF", 2));
  store.USETABLE("widest");
  EXPECT_EQ(store.fields()[1].width, 25534);
}

TEST_F(StoreTest, DateAndLogicalFieldsTakeTheirOwnWidthWhateverTheCallerSays) {
  store.MAKETABLE("t", {{"WHEN", 'D', 10}, {"OK", 'L', 5}, {"NAME", 'C', 3}});
  const std::string b = bytes("t.dbf");
  // 13 = mark + 8 + 1 + 3, whatever widths were asked for D and L.
  EXPECT_EQ(b.substr(10, 2), le16(1 + 8 + 1 + 3));
  EXPECT_EQ(b.substr(32, 32), descriptor({"WHEN", 'D', 8, 0}));
  EXPECT_EQ(b.substr(64, 32), descriptor({"OK", 'L', 1, 0}));
  // Rows written and read by the same widths: the name lands where it was put.
  store.USETABLE("t");
  store.APPENDROW();
  store.WRITEFIELD("WHEN", "20251225");
  store.WRITEFIELD("OK", "T");
  store.WRITEFIELD("NAME", "abc");
  store.CLOSEALLTABLES();
  // The row starts after 32 × 4 + 2 = 130 header bytes and is followed by the end mark.
  EXPECT_EQ(bytes("t.dbf").substr(32 * 4 + 2), " 20251225Tabc\x1A");
  store.USETABLE("t");
  EXPECT_EQ(store.READFIELD("NAME"), "abc");
}

}  // namespace
