// Any bytes as a fixed-width text file, imported into a table of every field type.

#include <cstdint>
#include <cstdlib>

#include "tables/table_store.h"
#include "tests/fuzz/fuzz_dir.h"

// Writes the input to a scratch in.txt and imports it into a table with character, numeric, date,
// logical and 300-wide character fields. It aborts if the import makes more rows than the input
// has line ends plus one, or if any row's fields leave their widths or allowed values.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::Scratch scratch;
  const auto& dir = scratch.path();
  fuzzsupport::writeFile(dir / "in.txt", data, size);
  base::FixedClock clock({2025, 12, 25});
  tables::TableStore store(dir, clock);
  store.MAKETABLE("t", {{"c", 'C', 3}, {"n", 'N', 6, 2}, {"d", 'D', 8}, {"l", 'L', 1}, {"w", 'C', 300}});
  store.USETABLE("t");
  store.IMPORTTEXTLINES("in");
  // Counts CR and LF separately, so "A\r\nB" allows at most 3 rows.
  std::int64_t ends = 1;
  for (std::size_t i = 0; i < size; ++i) ends += data[i] == '\r' || data[i] == '\n';
  if (store.ROWCOUNT() > ends) std::abort();
  for (store.GOTOFIRSTROW(); !store.ATTABLEEND(); store.SKIPROW()) {
    const std::string n = store.READFIELD("n");
    const std::string l = store.READFIELD("l");
    const std::string d = store.READFIELD("d");
    if (n.size() != 6 || (l != "T" && l != "F") || d.size() != 8 || store.READFIELD("w").size() != 300) std::abort();
    // The 6-wide numeric field may hold only blanks, digits, sign, point and asterisks.
    if (n.find_first_not_of(" -.0123456789*") != std::string::npos) std::abort();
  }
  store.CLOSEALLTABLES();
  return 0;
}
