#pragma once
// The comparison engine: statute pairs, heading index, combined section list, word search,
// passage extraction and the two reports. Procedures take nothing and return nothing; they
// talk through the application state, the working tables and the user side.

#include <string>
#include <vector>

#include "engine/app_state.h"
#include "engine/report_writer.h"
#include "engine/user_side.h"
#include "base/clock.h"
#include "tables/table_store.h"

namespace engine {

class Comparison {
 public:
  Comparison(tables::TableStore& store, AppState& state, UserSide& user, ConsoleSink& console,
             const base::Clock& clock);

  // Statute pair selectors: set the pair, then build its combined section list.
  void IPCBNS();
  void CRPCBNSS();
  void IEABSA();

  // Heading index of the law table open in the slot, into indxtemp (via the copy qztemp).
  void BUILDHEADINGINDEX();
  // Combined section list of the chosen pair, into barsymdb; hands over to DBFVEWERCLAWHS.
  void CLAWLISTVEWHS();
  // Distinct trimmed SYMPTOMS texts of the open table, in row order.
  std::vector<std::string> DISTINCTROWTEXTS();

  // Section-list grid rows and the section-list window.
  void CLAWCLAWSYMLISHS();
  // "Search Rubrics": the search list temp4 and the results window.
  void SEARCHCLAWVIEWHEADHS();

  // "Save List": the list report templist.txt.
  void SAVECRLAWS();
  // Passages of both acts that hold the chosen entry's heading text, into quizdb.
  void CLAWEXTRACT();
  // The extraction report Clawsect.prn.
  void PRINTERFINALHSCLAW();

  ReportWriter& writer() { return writer_; }

 private:
  tables::TableStore& store_;
  AppState& state_;
  UserSide& user_;
  const base::Clock& clock_;
  ReportWriter writer_;
};

}  // namespace engine
