// The user's whole road over a generated pair of 25,000 to 400,000 lines per act, through the
// scripted windows: the pair's section list, a search, Save List, an extraction of an entry of
// each act, and the exits, as the program runs it from its start to its end. Beside the time,
// each run's peak resident memory (peak_MB) and what is resident once the road is over and its
// tables are closed (end_MB).
//
// The second argument bounds the rows the store holds (its rowBytesHeld), in MiB; 0 is the
// store's default. The real pairs run the same road when they are at hand in ../shared/lawdata.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/comparison.h"
#include "shell/procedures.h"
#include "tests/support/scripted_windows.h"
#include "tests/support/temp_dir.h"

namespace {

using testsupport::ScriptedWindows;

const base::FixedClock kClock{{2025, 12, 25, 10, 11, 12}};

// The first row of the results grid that is an entry of the act with the given prefix.
int firstEntry(ScriptedWindows& s, const std::string& prefix) {
  const auto& rows = s.gridRows();
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].rfind(prefix, 0) == 0) return static_cast<int>(i) + 1;
  return 0;
}

// The pair to choose in the main window, the word to search for and the two acts' prefixes.
struct Choice {
  const char* button;
  const char* word;
  const char* oldPrefix;
  const char* newPrefix;
};
const Choice kGeneratedChoice{"B2", "number 12", "IPC-", "BNS-"};  // about one entry in 36 at 400,000 lines

// Where LAWCOMPARE_ROAD_OUTPUT names a folder, every file of the working directory is copied
// there each time the editor shows a report, numbered in order, so that two builds' outputs
// can be compared byte for byte.
void snapshot(const std::filesystem::path& dir, int& shown) {
  const char* out = std::getenv("LAWCOMPARE_ROAD_OUTPUT");
  if (!out) return;
  ++shown;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.is_regular_file())
      std::filesystem::copy_file(e.path(), std::filesystem::path(out) / (std::to_string(shown) + "-" + e.path().filename().string()),
                                 std::filesystem::copy_options::overwrite_existing);
}

// One run of the program over the pair in dir; false when it did not go the whole way.
bool road(const std::filesystem::path& dir, std::size_t bound, const Choice& choice, double& endMB) {
  tables::TableStore store(dir, kClock, bound == 0 ? tables::TableStore::defaultRowBytesHeld() : bound);
  engine::AppState state;
  ScriptedWindows windows;
  benchsupport::NullConsole console;
  shell::Procedures procedures{state, store, windows, [] {}, kClock};
  engine::Comparison engine{store, state, procedures, console, kClock};
  procedures.attach(engine);
  windows.setHandler([&](shell::Action a) { procedures.handle(a); });
  int shown = 0;
  windows.onEdit([&](const std::filesystem::path&) { snapshot(dir, shown); });

  windows.onOpen("WDOCLAW", [&](ScriptedWindows& s) {
    s.press(choice.button);
    s.press("B5");
  });
  windows.onOpen("WDOCLAWSYMLIS", [&](ScriptedWindows& s) {
    s.type(choice.word);
    s.press("B1");
    s.press("B3");
  });
  windows.onOpen("WDOHELPEDVIEWHD", [&](ScriptedWindows& s) {
    s.press("B1");
    for (const char* act : {choice.oldPrefix, choice.newPrefix}) {
      s.select(firstEntry(s, act));
      s.activateGrid();
    }
    s.press("B2");
  });
  shell::runProgram(procedures, state, store, windows, kClock);
  endMB = benchsupport::residentNowMB();
  return windows.count("edit Clawsect.prn") == 4 && windows.count("edit templist.txt") == 1 &&
         windows.count("error *") == 0;
}

// Runs the road once per iteration over the pair in dir, with the memory counters.
void runRoad(benchmark::State& bs, const std::filesystem::path& dir, std::size_t bound, const Choice& choice) {
  double peak = 0, end = 0;
  for (auto _ : bs) {
    bs.PauseTiming();
    benchsupport::resetPeakResident();
    bs.ResumeTiming();
    if (!road(dir, bound, choice, end)) {
      bs.SkipWithError("the road did not go the whole way");
      return;
    }
    peak = std::max(peak, benchsupport::peakResidentMB());
  }
  bs.counters["peak_MB"] = peak;
  bs.counters["end_MB"] = end;
}

void BM_Road(benchmark::State& bs) {
  testsupport::TempDir dir;
  const int lines = static_cast<int>(bs.range(0));
  {
    tables::TableStore store(dir.path(), kClock);
    benchsupport::writeLawTable(store, "bract3", benchsupport::numberedAct(lines, 3));
    benchsupport::writeLawTable(store, "dact3249", benchsupport::numberedAct(lines, 4));
  }
  runRoad(bs, dir.path(), static_cast<std::size_t>(bs.range(1)) * 1024 * 1024, kGeneratedChoice);
  bs.SetItemsProcessed(bs.iterations() * 2 * lines);
}
BENCHMARK(BM_Road)
    ->ArgsProduct({{25000, 50000, 100000, 200000, 400000}, {0}})
    ->ArgsProduct({{400000}, {4, 8, 16, 32, 64}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The real pairs, when they are at hand, with the store's default bound.
void BM_RealRoad(benchmark::State& bs, Choice choice, const char* oldTable, const char* newTable) {
  testsupport::TempDir dir;
  for (const char* t : {oldTable, newTable}) {
    if (!benchsupport::copyLawTable(t, dir.path())) {
      bs.SkipWithError("law tables not at hand");
      return;
    }
  }
  runRoad(bs, dir.path(), 0, choice);
}
BENCHMARK_CAPTURE(BM_RealRoad, IPC_BNS, Choice{"B2", "murder", "IPC-", "BNS-"}, "bract3", "dact3249")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RealRoad, CrPC_BNSS, Choice{"B3", "arrest", "CrPC-", "BNSS-"}, "bract4", "dact3248")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RealRoad, IEA_BSA, Choice{"B4", "evidence", "IEA-", "BSA-"}, "bract5", "dact3250")
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
