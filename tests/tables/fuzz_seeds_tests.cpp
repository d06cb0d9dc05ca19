// Writes the fuzzers' seed corpus into $LAWCOMPARE_FUZZ_SEEDS/{table_open,import}.

#include <cstdlib>

#include <gtest/gtest.h>

#include "tests/tables/store_fixture.h"

namespace {

using namespace tabletest;

// Skipped unless LAWCOMPARE_FUZZ_SEEDS names a directory; an empty value counts as unset, so
// ordinary test runs write nothing.
TEST(FuzzSeeds, WriteCorpus) {
  const char* target = std::getenv("LAWCOMPARE_FUZZ_SEEDS");
  if (target == nullptr || *target == '\0') GTEST_SKIP() << "LAWCOMPARE_FUZZ_SEEDS not set";
  const std::filesystem::path root(target);
  std::filesystem::create_directories(root / "table_open");
  std::filesystem::create_directories(root / "import");

  // Tables as the store writes them.
  {
    testsupport::TempDir dir;
    tables::FixedClock clock(kChristmas);
    tables::TableStore store(dir.path(), clock);
    store.MAKETABLE("layout_a", {{"organ", 'C', 100}, {"indx", 'C', 1000}, {"symptoms", 'C', 1000}, {"remedy", 'C', 250}});
    store.MAKETABLE("rows", {{"symptoms", 'C', 20}, {"indx", 'C', 5}});
    store.USETABLE("rows");
    for (const char* s : {"1. Title of act", "abc", "2. Next section", "  "}) {
      store.APPENDROW();
      store.WRITEFIELD("symptoms", s);
    }
    // Row 2 is deleted before closing, so one seed carries a deleted row in the store's own
    // format.
    store.GOTOROW(2);
    store.DELETEROW();
    // The tables are closed before their files are copied, so each copy holds what the store
    // wrote.
    store.CLOSEALLTABLES();
    for (const char* n : {"layout_a.dbf", "rows.dbf"})
      std::filesystem::copy_file(dir / n, root / "table_open" / n, std::filesystem::copy_options::overwrite_existing);
  }

  // Tables as other programs write them.
  DbfSpec law = lawTable({"1. Short title", "a line", "2. Definitions", "", "amended"});
  // A '*' first byte flags the third row as deleted.
  law.rows[2][0] = '*';
  testsupport::writeBytes(root / "table_open" / "law_0d_alone.dbf", dbf(law));
  DbfSpec torn = lawTable({"a", "b", "c"});
  // The header claims 10 rows, but only 3 follow and there is no end mark, like a torn file.
  torn.claimedRows = 10;
  torn.endMark = false;
  testsupport::writeBytes(root / "table_open" / "claims_more_rows.dbf", dbf(torn));
  DbfSpec typed;
  // WIDE's length is given in two bytes: 0x2C + 256 × 1 = 300. Each row is 1 + 4 + 7 + 8 + 1 + 300
  // = 321 bytes.
  typed.fields = {{"NAME", 'C', 4, 0}, {"AMOUNT", 'N', 7, 2}, {"WHEN", 'D', 8, 0}, {"OK", 'L', 1, 0}, {"WIDE", 'C', 0x2C, 1}};
  typed.rows = {" abcd   1.5020240229T" + std::string(300, 'w'), "*     -12.00        F" + std::string(300, ' ')};
  testsupport::writeBytes(root / "table_open" / "typed.dbf", dbf(typed));
  DbfSpec vfp = lawTable({"x"});
  // The table matches the law table except for its first header byte.
  vfp.byte0 = 0x30;
  testsupport::writeBytes(root / "table_open" / "variant_30.dbf", dbf(vfp));

  // The texts cover CRLF, bare CR, and LF-then-CR line ends, and two end in a 0x1A byte.
  const std::pair<const char*, std::string> texts[] = {
      {"crlf.txt", "\r\nAB\r\n\x1A"},
      {"cr_cr.txt", "A\r\rB"},
      {"lf_cr.txt", "A\n\rB"},
      {"typed.txt", "abc3.146 20240229yrest of the line\r\nxyz-12.5 19991231T\r\n"},
      {"report.txt", "\r\n PRINTED ON 12/25/2025\r\n Selected Legislation     : IPC\r\n\x1A"},
  };
  for (const auto& [name, body] : texts) testsupport::writeBytes(root / "import" / name, body);
}

}  // namespace
