// Writes the fuzzers' seed corpus into <folder>/{table_open,import,road}.

#include <exception>
#include <iostream>

#include "tests/tables/store_fixture.h"

namespace {

using namespace tabletest;

// Fills table_open with tables the store writes and hand-built ones, road with length-prefixed
// pairs of law tables, and import with small text files.
void writeSeeds(const std::filesystem::path& root) {
  std::filesystem::create_directories(root / "table_open");
  std::filesystem::create_directories(root / "import");
  std::filesystem::create_directories(root / "road");

  // Tables as the store writes them.
  {
    // Tables are built in a temporary directory and only the finished files are copied, so the
    // seeds hold exactly what CLOSEALLTABLES leaves on disk.
    testsupport::TempDir dir;
    base::FixedClock clock(kChristmas);
    tables::TableStore store(dir.path(), clock);
    store.MAKETABLE("layout_a", {{"organ", 'C', 100}, {"indx", 'C', 1000}, {"symptoms", 'C', 1000}, {"remedy", 'C', 250}});
    store.MAKETABLE("rows", {{"symptoms", 'C', 20}, {"indx", 'C', 5}});
    store.USETABLE("rows");
    for (const char* s : {"1. Title of act", "abc", "2. Next section", "  "}) {
      store.APPENDROW();
      store.WRITEFIELD("symptoms", s);
    }
    store.GOTOROW(2);
    // Leaves a deleted row in the seed for the fuzzer's walk, locate and pack to meet.
    store.DELETEROW();
    store.CLOSEALLTABLES();
    for (const char* n : {"layout_a.dbf", "rows.dbf"})
      std::filesystem::copy_file(dir / n, root / "table_open" / n, std::filesystem::copy_options::overwrite_existing);
  }

  // Tables as other programs write them.
  DbfSpec law = lawTable({"1. Short title", "a line", "2. Definitions", "", "amended"});
  // Each spec row starts with its deletion-flag byte, as typed.rows shows, so this marks the third
  // row deleted.
  law.rows[2][0] = '*';
  testsupport::writeBytes(root / "table_open" / "law_0d_alone.dbf", dbf(law));
  // The header claims 10 rows and has no end mark, but only 3 rows follow, so the reader must cope
  // with a file shorter than its header says.
  DbfSpec torn = lawTable({"a", "b", "c"});
  torn.claimedRows = 10;
  torn.endMark = false;
  testsupport::writeBytes(root / "table_open" / "claims_more_rows.dbf", dbf(torn));
  DbfSpec typed;
  typed.fields = {{"NAME", 'C', 4, 0}, {"AMOUNT", 'N', 7, 2}, {"WHEN", 'D', 8, 0}, {"OK", 'L', 1, 0}, {"WIDE", 'C', 0x2C, 1}};
  // Each row is the flag byte plus 4+7+8+1 = 21 bytes before WIDE's 300; the second row is deleted
  // and has a negative amount, and 20240229 is a leap day.
  typed.rows = {" abcd   1.5020240229T" + std::string(300, 'w'), "*     -12.00        F" + std::string(300, ' ')};
  testsupport::writeBytes(root / "table_open" / "typed.dbf", dbf(typed));
  DbfSpec vfp = lawTable({"x"});
  // The same one-row law table with another first header byte.
  vfp.byte0 = 0x30;
  testsupport::writeBytes(root / "table_open" / "variant_30.dbf", dbf(vfp));

  // A pair of acts whose headings a search finds in both: the old table's length in two bytes,
  // the byte that picks the word and the row, then both tables.
  {
    testsupport::TempDir dir;
    base::FixedClock clock(kChristmas);
    tables::TableStore store(dir.path(), clock);
    // The two acts share heading words such as "Culpable homicide" and "Theft", so a search word
    // taken from one finds rows in both.
    const std::vector<std::pair<const char*, std::vector<const char*>>> acts = {
        {"old", {"THE INDIAN PENAL CODE", "299. Culpable homicide.--Whoever causes death", "302. Punishment for murder.--Whoever commits murder",
                 "shall be punished with death", "378. Theft.--Whoever intends to take"}},
        {"new", {"THE BHARATIYA NYAYA SANHITA", "100. Culpable homicide.--Whoever causes death",
                 "103. Punishment for murder.--Whoever commits murder", "303. Theft.--Whoever intends to take"}},
    };
    std::string tables[2];
    for (std::size_t i = 0; i < acts.size(); ++i) {
      store.MAKETABLE(acts[i].first, {{"SYMPTOMS", 'C', 60}, {"ORGAN", 'C', 20}});
      store.USETABLE(acts[i].first);
      for (const char* line : acts[i].second) {
        store.APPENDROW();
        store.WRITEFIELD("SYMPTOMS", line);
        store.WRITEFIELD("ORGAN", i == 0 ? "IPC 1860" : "BNS 2023");
      }
      store.CLOSEALLTABLES();
      tables[i] = testsupport::readBytes(dir / (std::string(acts[i].first) + ".dbf"));
    }
    // fuzz_road takes the first two bytes modulo the bytes left plus one, which here is exact. The
    // choice byte picks the word: 8 gives an empty search, while 1, 3 and 13 take words 2, 4 and 2
    // characters long.
    for (unsigned char choice : {1, 3, 8, 13}) {
      std::string seed = le16(static_cast<unsigned>(tables[0].size())) + static_cast<char>(choice) + tables[0] + tables[1];
      testsupport::writeBytes(root / "road" / ("pair_" + std::to_string(choice)), seed);
    }
  }

  // Line-end variants, trailing 0x1A bytes, and a typed file whose first line splits under the
  // import fuzzer's layout as "abc", "3.146 ", "20240229", "y" and the rest.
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

// Returns 2 on a wrong argument count and 1 if writing throws a std::exception.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " <folder>\n";
    return 2;
  }
  try {
    writeSeeds(argv[1]);
  } catch (const std::exception& e) {
    std::cerr << argv[0] << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}
