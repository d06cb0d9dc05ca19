/*
 * Writes the section list of temp4 to templist.txt: a heading with the date, the search word and
 * the pair's name, then every row through the report writer. It then waits on the editor and
 * erases the file, so the report lasts only while the user has it open.
 */
#include <string>

#include "engine/comparison.h"
#include "base/failure.h"

namespace engine {

void Comparison::SAVECRLAWS() {
  base::ProcFrame frame("SAVECRLAWS");
  // The day-first order stays in force after this returns, for every later date in the run.
  state_.dateOrder = DateOrder::DayFirst;
  store_.USETABLE("temp4");
  writer_.REPORTOUTPUTON();
  writer_.OPENREPORTFILE("templist.txt");

  // The search word lives while the section-list window is open, which is whenever this runs.
  const std::string search = state_.CSEARCH ? *state_.CSEARCH : std::string();
  writer_.WRITEREPORTLINE("Comparison of Sections of Criminal Laws");
  writer_.WRITEREPORTLINE(std::string(39, '.'));
  writer_.WRITEREPORTLINE("Date : " + state_.formatDate(clock_.now()));
  writer_.WRITEREPORTLINE();
  writer_.WRITEREPORTLINE("Search Rubrics : " + search);
  // "Search Rubrics : " is 17 characters, so the dots underline the whole line; a search of
  // "theft" gets 22.
  writer_.WRITEREPORTLINE(std::string(17 + search.size(), '.'));
  writer_.WRITEREPORTLINE(state_.NAMEDB);
  writer_.WRITEREPORTLINE(std::string(state_.NAMEDB.size(), '.'));
  writer_.WRITEREPORTLINE();
  writer_.LISTTABLEROWS();
  writer_.WRITEREPORTLINE();
  writer_.WRITEREPORTLINE();
  writer_.WRITEREPORTLINE(std::string(29, ' ') + "...End..." + std::string(9, ' '));
  writer_.CLOSEREPORTFILE();
  writer_.CLOSEREPORTFILE();

  user_.EDITFILEWAIT("notepad \"templist.txt\"");
  // Runs only after the editor closes, since the wait blocks until then.
  store_.ERASEFILE("templist.txt");
}

}  // namespace engine
