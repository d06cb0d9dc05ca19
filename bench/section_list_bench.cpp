// The combined section list of a statute pair, from the law tables to barsymdb: a generated
// pair of about 20,000 lines and 1,000 sections per act, generated acts from 25,000 to 400,000
// lines (the time should grow with the act, not its square), and the real pairs when they are
// at hand in ../shared/lawdata (copied into a scratch directory first; never written there).
// Each reports the peak resident memory of its runs (peak_MB) beside the time.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/comparison.h"
#include "tests/support/temp_dir.h"
#include "base/text.h"

namespace {

namespace fs = std::filesystem;

using benchsupport::NullConsole;
using benchsupport::numberedAct;
using benchsupport::QuietUserSide;
using benchsupport::writeLawTable;
using testsupport::TempDir;

const base::FixedClock kClock{{2025, 12, 25, 10, 11, 12}};

// An act in the shape of the real ones: a heading line per section, then body lines with
// sub-sections, explanations, illustrations and amendment notes.
std::vector<std::string> generatedAct(int sections, int lines, unsigned seed) {
  static const char* kBody[] = {
      "Whoever commits an offence under this section shall be punished with imprisonment of either",
      "description for a term which may extend to seven years, and shall also be liable to fine.",
      "(1) Subject to the provisions of this Sanhita, every person shall be liable to punishment.",
      "(a) by reason of the act done in good faith for the benefit of the person concerned;",
      "Explanation 1.- A person is said to cause an effect voluntarily when he causes it by means",
      "Illustrations",
      "A, a police officer, without warrant, apprehends Z, who has committed murder. Here A is",
      "1. Subs. by Act 26 of 1955, s. 117 and Sch., for certain words (w.e.f. 1-1-1956).",
      "2. Ins. by Act 43 of 1961, s. 2.",
      "CHAPTER XVII",
      "OF OFFENCES AGAINST PROPERTY",
      "   ",
      "the words \"in the State\" shall be construed as a reference to the territory of India.",
      "Section 12: the expression applies to every public servant who is, at the time, 30-12-1990.",
  };
  static const char* kTitles[] = {"Theft",          "Punishment for theft", "Extortion",
                                  "Robbery",        "Dacoity",              "Criminal breach of trust",
                                  "Cheating",       "Mischief",             "Criminal trespass",
                                  "House-breaking", "Forgery",              "Defamation"};
  std::mt19937 rng(seed);
  std::vector<std::string> act;
  act.reserve(static_cast<std::size_t>(lines));
  int perSection = lines / sections;
  for (int s = 1; s <= sections; ++s) {
    std::string title = kTitles[rng() % std::size(kTitles)];
    switch (s % 10) {
      case 3: act.push_back(std::to_string(s) + "A-" + title + " by a public servant."); break;
      case 7: act.push_back("Section " + std::to_string(s) + ": " + title + " in certain cases."); break;
      default: act.push_back(std::to_string(s) + ". " + title + " of property in the possession of a person."); break;
    }
    for (int b = 1; b < perSection; ++b) act.push_back(kBody[rng() % std::size(kBody)]);
  }
  return act;
}

// The rows of each act's block in barsymdb: entries beyond the title rows.
void countEntries(tables::TableStore& store, const engine::AppState& state, benchmark::State& bs) {
  long oldEntries = 0, newEntries = 0;
  store.USETABLE("barsymdb");
  for (; !store.ATTABLEEND(); store.SKIPROW()) {
    std::string t = text::trim(store.READFIELD("SYMPTOMS"));
    if (t.rfind(state.NAMEDC, 0) == 0) ++oldEntries;
    else if (t.rfind(state.NAMEDD, 0) == 0) ++newEntries;
  }
  store.CLOSEALLTABLES();
  bs.counters["old_entries"] = static_cast<double>(oldEntries);
  bs.counters["new_entries"] = static_cast<double>(newEntries);
}

using Selector = void (engine::Comparison::*)();

void runPair(benchmark::State& bs, const fs::path& dir, Selector select) {
  tables::TableStore store(dir, kClock);
  engine::AppState state;
  QuietUserSide user;
  NullConsole console;
  engine::Comparison engine(store, state, user, console, kClock);
  benchsupport::resetPeakResident();
  for (auto _ : bs) {
    (engine.*select)();
    store.CLOSEALLTABLES();
  }
  bs.counters["peak_MB"] = benchsupport::peakResidentMB();
  if (!user.lastMessage.empty()) {
    bs.SkipWithError(user.lastMessage.c_str());
    return;
  }
  countEntries(store, state, bs);
}

void BM_GeneratedPair(benchmark::State& bs) {
  TempDir dir;
  {
    tables::TableStore store(dir.path(), kClock);
    writeLawTable(store, "bract3", generatedAct(1000, 20000, 1));
    writeLawTable(store, "dact3249", generatedAct(1000, 20000, 2));
  }
  runPair(bs, dir.path(), &engine::Comparison::IPCBNS);
}
BENCHMARK(BM_GeneratedPair)->Unit(benchmark::kMillisecond);

void BM_ActSize(benchmark::State& bs) {
  TempDir dir;
  const int lines = static_cast<int>(bs.range(0));
  {
    tables::TableStore store(dir.path(), kClock);
    writeLawTable(store, "bract3", numberedAct(lines, 3));
    writeLawTable(store, "dact3249", numberedAct(lines, 4));
  }
  runPair(bs, dir.path(), &engine::Comparison::IPCBNS);
  bs.SetItemsProcessed(bs.iterations() * 2 * lines);
}
BENCHMARK(BM_ActSize)->Arg(25000)->Arg(50000)->Arg(100000)->Arg(200000)->Arg(400000)->Unit(benchmark::kMillisecond);

void BM_RealPair(benchmark::State& bs, Selector select, const char* oldTable, const char* newTable) {
  TempDir dir;
  for (const char* t : {oldTable, newTable}) {
    if (!benchsupport::copyLawTable(t, dir.path())) {
      bs.SkipWithError("law tables not at hand");
      return;
    }
  }
  runPair(bs, dir.path(), select);
}
BENCHMARK_CAPTURE(BM_RealPair, IPC_BNS, &engine::Comparison::IPCBNS, "bract3", "dact3249")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RealPair, CrPC_BNSS, &engine::Comparison::CRPCBNSS, "bract4", "dact3248")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RealPair, IEA_BSA, &engine::Comparison::IEABSA, "bract5", "dact3250")
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
