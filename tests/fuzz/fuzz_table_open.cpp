// Any bytes as a table file: open, walk, locate, copy, pack. Only the store's fatal failures
// may come out; anything else (a crash, a sanitizer report, another exception) is a finding.

#include <cstdint>
#include <cstdlib>

#include "tables/table_store.h"
#include "tests/fuzz/fuzz_dir.h"

namespace {

void walk(tables::TableStore& store) {
  const auto fields = store.fields();
  // A name read gives the first field of that name.
  auto widthOf = [&](const std::string& name) {
    for (const auto& f : fields)
      if (f.name == name) return static_cast<std::size_t>(f.width);
    return std::size_t{0};
  };
  std::int64_t seen = 0;
  for (store.GOTOFIRSTROW(); !store.ATTABLEEND(); store.SKIPROW()) {
    for (const auto& f : fields)
      if (store.READFIELD(f.name).size() != widthOf(f.name)) std::abort();
    ++seen;
  }
  if (seen != store.ROWCOUNT()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::Scratch scratch;
  const auto& dir = scratch.path();
  fuzzsupport::writeFile(dir / "in.dbf", data, size);
  base::FixedClock clock({2025, 12, 25});
  tables::TableStore store(dir, clock);
  try {
    store.USETABLE("IN");
    walk(store);
    const auto fields = store.fields();
    const std::string first = fields.empty() ? "NONE" : fields.front().name;
    store.LOCATEROW([&](const tables::RowView& r) { return !r.fieldView(first).empty() && r.fieldView(first)[0] == 'a'; });
    while (store.ROWFOUND()) store.CONTINUELOCATE();
    store.GOTOROW(2);
    if (!store.ATTABLEEND()) store.WRITEFIELD(first, "abc");
    store.DELETEROWS(2);
    store.COPYTABLE("copy");
    store.USETABLE("copy");
    walk(store);
    store.APPENDFROMTABLE("in");
    store.DELETEROWS([](const tables::RowView& r) { return r.deleted(); });
    store.PACKTABLE();
    const std::int64_t live = store.ROWCOUNT();
    store.USETABLE("copy");
    if (store.ROWCOUNT() != live) std::abort();
    walk(store);
    store.EMPTYTABLE();
    store.CLOSEALLTABLES();
  } catch (const base::FatalError&) {
  }
  return 0;
}
