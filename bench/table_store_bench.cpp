// The table store under the heading index's access patterns.
//
//   scan:        open a law table once and step through every row reading SYMPTOMS
//   reopen:      per row, open the table again, go to the row, step one on, read SYMPTOMS
//   heldBound:   searches from the first row over an index of 10,000 layout-A rows (22 MB)
//                while the rows the open table holds are bounded at a fraction of that
//   locate:      open a layout-A index table and locate over all its rows reading INDX
//   headingIndex: the heading index's loop of reopening both tables, as a whole build does
//   newProcedure: what each event costs the table it takes back: begin a procedure, open the
//                 table kept since the last one, read a row in the middle
// Each runs on a generated 20,000-row law table (SYMPTOMS C254, ORGAN C100) and, when present,
// on a copy of the real bract4.dbf.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "tables/table_store.h"
#include "tests/support/temp_dir.h"

namespace {

using tables::TableStore;

struct World {
  testsupport::TempDir dir;
  base::FixedClock clock{{2025, 12, 25}};
  TableStore store{dir.path(), clock};
  bool ok = true;
};

std::unique_ptr<World> generated() {
  auto w = std::make_unique<World>();
  w->store.MAKETABLE("qztemp", {{"SYMPTOMS", 'C', 254}, {"ORGAN", 'C', 100}});
  w->store.USETABLE("qztemp");
  for (int i = 0; i < 20000; ++i) {
    w->store.APPENDROW();
    w->store.WRITEFIELD("SYMPTOMS", i % 12 == 0 ? std::to_string(i / 12) + ". Heading of section" : "Body text of the act, line " + std::to_string(i));
    w->store.WRITEFIELD("ORGAN", "CODE OF CRIMINAL PROCEDURE, 1973");
  }
  w->store.CLOSEALLTABLES();
  return w;
}

std::unique_ptr<World> real() {
  auto w = std::make_unique<World>();
  if (benchsupport::copyLawTable("bract4", w->dir.path()))
    std::filesystem::rename(w->dir / "bract4.dbf", w->dir / "qztemp.dbf");
  else
    w->ok = false;
  return w;
}

void scan(benchmark::State& state, std::unique_ptr<World> (*make)()) {
  auto w = make();
  if (!w->ok) return state.SkipWithError("bract4.dbf not present");
  std::int64_t rows = 0;
  for (auto _ : state) {
    w->store.USETABLE("QZTEMP");
    rows = w->store.ROWCOUNT();
    std::size_t bytes = 0;
    for (w->store.GOTOFIRSTROW(); !w->store.ATTABLEEND(); w->store.SKIPROW()) bytes += w->store.READFIELD("SYMPTOMS").size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * rows);
}

void reopen(benchmark::State& state, std::unique_ptr<World> (*make)()) {
  auto w = make();
  if (!w->ok) return state.SkipWithError("bract4.dbf not present");
  w->store.USETABLE("qztemp");
  const std::int64_t rows = w->store.ROWCOUNT();
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (std::int64_t n = 1; n <= rows; ++n) {
      w->store.USETABLE("QZTEMP");
      w->store.GOTOROW(n);
      w->store.SKIPROW();
      bytes += w->store.READFIELD("SYMPTOMS").size();
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * rows);
}

void newProcedure(benchmark::State& state, std::unique_ptr<World> (*make)()) {
  auto w = make();
  if (!w->ok) return state.SkipWithError("bract4.dbf not present");
  w->store.MAKETABLE("other", {{"a", 'C', 1}});
  w->store.USETABLE("qztemp");
  const std::int64_t middle = w->store.ROWCOUNT() / 2;
  for (auto _ : state) {
    w->store.USETABLE("other");
    w->store.beginProcedure();
    w->store.USETABLE("QZTEMP");
    w->store.GOTOROW(middle);
    benchmark::DoNotOptimize(w->store.READFIELD("SYMPTOMS").size());
  }
}

// One locate over a layout-A index of state.range(0) entries, none matching.
void locate(benchmark::State& state) {
  World w;
  w.store.MAKETABLE("indxtemp", {{"organ", 'C', 100}, {"indx", 'C', 1000}, {"symptoms", 'C', 1000}, {"remedy", 'C', 250}});
  w.store.USETABLE("INDXTEMP");
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    w.store.APPENDROW();
    w.store.WRITEFIELD("indx", std::to_string(i + 1) + "a");
  }
  w.store.CLOSEALLTABLES();
  for (auto _ : state) {
    w.store.USETABLE("indxtemp");
    w.store.LOCATEROW([](const tables::RowView& r) { return r.fieldView("INDX").substr(0, 2) == "x:"; });
    benchmark::DoNotOptimize(w.store.ROWFOUND());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The heading index's whole loop over one act: for every row reopen the copy, read the line;
// for a heading reopen the index, locate its designation over every entry, append it when new.
void headingIndex(benchmark::State& state, std::unique_ptr<World> (*make)()) {
  auto w = make();
  if (!w->ok) return state.SkipWithError("bract4.dbf not present");
  w->store.USETABLE("qztemp");
  const std::int64_t rows = w->store.ROWCOUNT();
  std::int64_t entries = 0;
  for (auto _ : state) {
    w->store.CLOSEALLTABLES();
    w->store.ERASEFILE("indxtemp.dbf");
    w->store.MAKETABLE("INDXTEMP", {{"organ", 'C', 100}, {"indx", 'C', 1000}, {"symptoms", 'C', 1000}, {"remedy", 'C', 250}});
    for (std::int64_t n = 1; n <= rows; ++n) {
      w->store.USETABLE("QZTEMP");
      w->store.GOTOROW(n);
      const std::string line = w->store.READFIELD("SYMPTOMS");
      const std::size_t dot = line.find(". ");
      if (line[0] < '1' || line[0] > '9' || dot == std::string::npos || dot > 6) continue;
      const std::string key = line.substr(0, dot);
      w->store.USETABLE("indxtemp");
      w->store.LOCATEROW([&](const tables::RowView& r) { return r.fieldView("INDX").substr(0, key.size()) == key; });
      if (!w->store.ROWFOUND()) {
        w->store.APPENDROW();
        w->store.WRITEFIELD("INDX", key + ":" + line.substr(dot + 2));
      }
    }
    w->store.USETABLE("indxtemp");
    entries = w->store.ROWCOUNT();
  }
  state.counters["entries"] = static_cast<double>(entries);
  state.SetItemsProcessed(state.iterations() * rows);
}

// Searches from the first row over every row of a 22 MB index, the table open throughout,
// with the rows it holds bounded at range(0) percent of it: the part left out is read from
// the file again by every search, and the time should grow with that part alone.
void heldBound(benchmark::State& state) {
  constexpr std::int64_t kRows = 10000;
  constexpr std::size_t kRowLen = 1 + 100 + 1000 + 1000 + 250;
  testsupport::TempDir dir;
  base::FixedClock clock{{2025, 12, 25}};
  const auto bound = static_cast<std::size_t>(kRows) * kRowLen * static_cast<std::size_t>(state.range(0)) / 100;
  TableStore store(dir.path(), clock, bound);
  store.MAKETABLE("indxtemp", {{"organ", 'C', 100}, {"indx", 'C', 1000}, {"symptoms", 'C', 1000}, {"remedy", 'C', 250}});
  store.USETABLE("INDXTEMP");
  for (std::int64_t i = 0; i < kRows; ++i) {
    store.APPENDROW();
    store.WRITEFIELD("indx", std::to_string(i + 1) + "a");
  }
  store.CLOSEALLTABLES();
  store.USETABLE("indxtemp");
  for (auto _ : state) {
    store.LOCATEROW([](const tables::RowView& r) { return r.fieldView("INDX").substr(0, 2) == "x:"; });
    benchmark::DoNotOptimize(store.ROWFOUND());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(heldBound)->Arg(100)->Arg(90)->Arg(50)->Arg(10)->Arg(0)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(headingIndex, generated20000, &generated)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(headingIndex, bract4, &real)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scan, generated20000, &generated)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scan, bract4, &real)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(reopen, generated20000, &generated)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(reopen, bract4, &real)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(newProcedure, generated20000, &generated)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(newProcedure, bract4, &real)->Unit(benchmark::kMicrosecond);
BENCHMARK(locate)->Arg(50)->Arg(500)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
