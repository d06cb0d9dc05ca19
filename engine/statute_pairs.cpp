/*
 * IPCBNS, CRPCBNSS and IEABSA each load one fixed pair of acts into the shared AppState, then
 * build the section list through CLAWLISTVEWHS, which reads those fields. The fields stay set
 * after the call, so the later search uses the same titles and prefixes.
 */
#include "engine/comparison.h"

namespace engine {

namespace {
// dbnam1 and dbnam2 name the two tables without ".dbf", which CLAWLISTVEWHS trims and appends.
// namedc and namedd prefix each act's entries in barsymdb. filenam1 and filenam2 are the titles
// written above them.
struct Pair {
  const char* dbnam1;
  const char* dbnam2;
  const char* namedb;
  const char* namedc;
  const char* namedd;
  const char* filenam1;
  const char* filenam2;
};

constexpr Pair kIpcBns{"bract3",
                       "dact3249",
                       "Indian Penal Code 1860 (IPC)   Vs   The Bharatiya Nyaya Sanhita 2023 (BNS)",
                       "IPC-",
                       "BNS-",
                       "Indian Penal Code 1860",
                       "The Bharatiya Nyaya Sanhita 2023"};
constexpr Pair kCrpcBnss{
    "bract4",
    "dact3248",
    "Code of Criminal Procedure 1973 (CrPC)   Vs   The Bharatiya Nagarik Suraksha Sanhita 2023 (BNSS)",
    "CrPC-",
    "BNSS-",
    "Code of Criminal Procedure 1973 (CrPC)",
    "The Bharatiya Nagarik Suraksha Sanhita 2023 (BNSS)"};
constexpr Pair kIeaBsa{"bract5",
                       "dact3250",
                       "Indian Evidence Act 1872 (IEA)   Vs   The Bharatiya Sakshya Adhiniyam 2023 (BSA)",
                       "IEA-",
                       "BSA-",
                       "Indian Evidence Act 1872 (IEA)",
                       "The Bharatiya Sakshya Adhiniyam 2023 (BSA)"};

// All seven fields are overwritten together, so no field of an earlier pair survives into the next
// list.
void setPair(AppState& s, const Pair& p) {
  s.DBNAM1 = p.dbnam1;
  s.DBNAM2 = p.dbnam2;
  s.NAMEDB = p.namedb;
  s.NAMEDC = p.namedc;
  s.NAMEDD = p.namedd;
  s.FILENAM1 = p.filenam1;
  s.FILENAM2 = p.filenam2;
}
}  // namespace

// writer_ is built over the same store and console the engine uses.
Comparison::Comparison(tables::TableStore& store, AppState& state, UserSide& user, ConsoleSink& console,
                       const base::Clock& clock)
    : store_(store), state_(state), user_(user), clock_(clock), writer_(store, console) {}

void Comparison::IPCBNS() {
  base::ProcFrame frame("IPCBNS");
  setPair(state_, kIpcBns);
  CLAWLISTVEWHS();
}

void Comparison::CRPCBNSS() {
  base::ProcFrame frame("CRPCBNSS");
  setPair(state_, kCrpcBnss);
  CLAWLISTVEWHS();
}

void Comparison::IEABSA() {
  base::ProcFrame frame("IEABSA");
  setPair(state_, kIeaBsa);
  CLAWLISTVEWHS();
}

}  // namespace engine
