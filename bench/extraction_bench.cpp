// CLAWEXTRACT end to end (dbnam12 from both acts, the blocks, quizdb, both report versions) with
// the editor and message as no-ops. Uses the real law tables when they are present, generated
// acts of the same size otherwise.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/comparison.h"
#include "engine/report_writer.h"
#include "base/clock.h"
#include "tables/table_store.h"

namespace {

namespace fs = std::filesystem;

using benchsupport::NullConsole;
using benchsupport::QuietUserSide;

// One old act and its new counterpart. The table names go into DBNAM1 and DBNAM2, and the titles
// make the search list's act headings.
struct Pair {
  const char* oldTable;
  const char* newTable;
  const char* oldTitle;
  const char* newTitle;
  int oldRows, newRows;  // sizes of the generated stand-ins
};
const Pair kIpcBns{"bract3", "dact3249", "Indian Penal Code 1860", "The Bharatiya Nyaya Sanhita 2023", 4702, 4441};
const Pair kCrpcBnss{"bract4", "dact3248", "Code of Criminal Procedure 1973 (CrPC)",
                     "The Bharatiya Nagarik Suraksha Sanhita 2023 (BNSS)", 6869, 6911};

// An act of numbered sections: a heading line with the given text every 12 lines now and then.
void generateAct(tables::TableStore& store, const std::string& name, int rows, const std::string& organ,
                 const std::string& heading) {
  store.MAKETABLE(name, {{"SYMPTOMS", 'C', 254, 0}, {"ORGAN", 'C', 100, 0}});
  store.USETABLE(name);
  // A fixed seed keeps every run the same. Both acts of a pair also draw the same sequence, so
  // their heading rows coincide up to the shorter act's length.
  std::mt19937 rng(42);
  for (int i = 1; i <= rows; ++i) {
    store.APPENDROW();
    // Row i opens section i/12+1 when i % 12 == 1, so rows 1, 13 and 25 head sections 1, 2 and 3.
    // All other rows are body text.
    std::string line = i % 12 == 1 ? std::to_string(i / 12 + 1) + ". Section heading " + std::to_string(i) + ".-Whoever"
                                   : "shall be punished with imprisonment of either description for a term which";
    // About one row in 400, heading or body, is overwritten by a line carrying the searched text,
    // numbered like its block, so the extraction has sections to find.
    if (rng() % 400 == 0) line = std::to_string(i / 12 + 1) + ". " + heading + ".-Whoever commits it";
    store.WRITEFIELD("SYMPTOMS", line);
    store.WRITEFIELD("ORGAN", organ);
  }
  store.CLOSEALLTABLES();
}

struct Setup {
  fs::path dir;
  // Whatever the store and engine read from the clock stays the same from run to run.
  base::FixedClock clock{{2025, 12, 25, 10, 11, 12}};
  std::unique_ptr<tables::TableStore> store;
  engine::AppState state;
  QuietUserSide user;
  NullConsole console;
  std::unique_ptr<engine::Comparison> engine;
  bool real = false;

  Setup(const Pair& pair, const std::string& entry, const std::string& newEntry) {
    // The random suffix keeps runs from sharing a directory.
    dir = fs::temp_directory_path() / ("lawcompare-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    store = std::make_unique<tables::TableStore>(dir, clock);
    engine = std::make_unique<engine::Comparison>(*store, state, user, console, clock);
    state.fourDigitYears = true;
    state.DBNAM1 = pair.oldTable;
    state.DBNAM2 = pair.newTable;
    // The heading is what follows the first colon, so "IPC-378:theft" gives "theft". With no colon
    // find gives npos, npos + 1 wraps to 0, and the whole entry is kept.
    std::string heading = entry.substr(entry.find(':') + 1);
    // The pair counts as real only when both tables copy; otherwise both acts are generated under
    // the same names.
    real = benchsupport::copyLawTable(pair.oldTable, dir) && benchsupport::copyLawTable(pair.newTable, dir);
    if (!real) {
      generateAct(*store, pair.oldTable, pair.oldRows, "OLD ACT", heading);
      generateAct(*store, pair.newTable, pair.newRows, "NEW ACT", heading);
    }
    // The search list as a search for the heading's word would leave it.
    store->MAKETABLE("temp4", {{"organ", 'C', 100, 0}, {"indx", 'C', 250, 0}, {"symptoms", 'C', 1000, 0},
                               {"remedy", 'C', 350, 0}});
    store->USETABLE("temp4");
    std::string o = std::string("Rubrics from :") + pair.oldTitle, n = std::string("Rubrics from :") + pair.newTitle;
    // Each act's block is its title, a dotted underline of the same length and its entry, framed
    // by blank rows. Empty entries leave the list with no entry text to pick.
    for (const std::string& r : {std::string(), o, std::string(o.size(), '.'), std::string(), entry, std::string(),
                                 std::string(), n, std::string(n.size(), '.'), std::string(), newEntry, std::string()}) {
      store->APPENDROW();
      store->WRITEFIELD("SYMPTOMS", r);
    }
    store->CLOSEALLTABLES();
  }
  ~Setup() {
    // The engine, built on the store, goes before it, and both go before their directory is
    // removed.
    engine.reset();
    store.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // What choosing the pair does: printemp anew and empty, so every run reports one extraction.
  void freshPrintemp() {
    // The old act's table is opened first, so printemp takes its layout.
    store->USETABLE(state.DBNAM1);
    store->COPYSTRUCTURE("printemp");
    store->CLOSEALLTABLES();
  }
};

void runExtraction(benchmark::State& st, const Pair& pair, const std::string& entry, const std::string& newEntry) {
  Setup s(pair, entry, newEntry);
  st.SetLabel(s.real ? "law tables" : "generated tables");
  std::int64_t lines = 0;
  for (auto _ : st) {
    // Only CLAWEXTRACT is timed. Resetting printemp and SRNAME before it, and counting quizdb
    // after it, run with the clock paused.
    st.PauseTiming();
    s.freshPrintemp();
    s.state.SRNAME = entry;
    st.ResumeTiming();
    s.engine->CLAWEXTRACT();
    st.PauseTiming();
    s.store->USETABLE("quizdb");
    lines = s.store->ROWCOUNT();
    st.ResumeTiming();
  }
  // Only the last iteration's count reaches the quizdb_rows counter.
  st.counters["quizdb_rows"] = static_cast<double>(lines);
}

void BM_Extract_IpcBns_Murder(benchmark::State& st) {
  runExtraction(st, kIpcBns, "IPC-302:punishment for murder", "BNS-103:punishment for murder");
}
void BM_Extract_IpcBns_Theft(benchmark::State& st) {
  runExtraction(st, kIpcBns, "IPC-378:theft", "BNS-303:theft");
}
void BM_Extract_CrpcBnss_Arrest(benchmark::State& st) {
  runExtraction(st, kCrpcBnss, "CrPC-41:when police may arrest without warrant",
                "BNSS-35:when police may arrest without warrant");
}
// With empty entries the search list has no entry text and the generated headings carry no words,
// so this times the extraction with nothing chosen.
void BM_Extract_NothingSelected(benchmark::State& st) { runExtraction(st, kCrpcBnss, "", ""); }

// One report of 2,000 lines written whole: open, lines, close (and the report put in place).
void BM_ReportWrite(benchmark::State& st) {
  const fs::path dir = fs::temp_directory_path() / ("lawcompare-bench-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  {
    base::FixedClock clock{{2025, 12, 25, 10, 11, 12}};
    tables::TableStore store(dir, clock);
    NullConsole console;
    engine::ReportWriter writer(store, console);
    // Output is switched on once, outside the loop. Each iteration then opens, fills and closes
    // the same file anew.
    writer.REPORTOUTPUTON();
    const std::string line = " shall be punished with imprisonment of either description for a term which ";
    for (auto _ : st) {
      writer.OPENREPORTFILE("Clawsect.prn");
      for (int i = 0; i < 2000; ++i) writer.WRITEREPORTLINE(line);
      writer.CLOSEREPORTFILE();
    }
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

BENCHMARK(BM_ReportWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Extract_IpcBns_Murder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Extract_IpcBns_Theft)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Extract_CrpcBnss_Arrest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Extract_NothingSelected)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
