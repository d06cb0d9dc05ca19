#include <optional>
#include <string>
#include <vector>

#include "engine/comparison.h"
#include "engine/working_tables.h"
#include "base/failure.h"
#include "base/text.h"

namespace engine {

namespace {

// "Rubrics from :" and the act's title, then a dot run as long as that header.
void appendActHeader(tables::TableStore& store, const std::string& title) {
  std::string header = "Rubrics from :" + title;
  appendText(store, header);
  appendText(store, std::string(header.size(), '.'));
}

// Entries of one act holding the word: the word anywhere (letter case ignored), the act's
// prefix anywhere (letter case as written). A word the list's bytes cannot hold is in none.
tables::Condition hitsOf(const std::string& lowerWord, bool held, const std::string& prefix) {
  return [lowerWord, held, prefix](const tables::RowView& r) {
    if (!held) return false;
    std::string symptoms = r.field("SYMPTOMS");
    return text::contains(text::lower(symptoms), lowerWord) && text::contains(symptoms, prefix);
  };
}

}  // namespace

void Comparison::CLAWCLAWSYMLISHS() {
  base::ProcFrame frame("CLAWCLAWSYMLISHS");
  user_.HIDETHISWINDOW();
  user_.PROGRESSFILESEARCH();
  // The search word lives while the section-list window is open; its handlers share it.
  Scoped<std::string> csearch(state_.CSEARCH);
  std::optional<Scoped<GridRows>> rows;
  if (store_.FILEPRESENT("barsymdb.dbf")) {
    store_.USETABLE("barsymdb");
    // A barsymdb held elsewhere leaves the slot empty and so counts as having no rows.
    if (store_.ROWCOUNT() > 0) {
      std::vector<std::string> SYM = DISTINCTROWTEXTS();
      rows.emplace(state_.AROWSPL, std::move(SYM));
      user_.WINPROCWDOCLAWSYMLISHS();
    }
  }
  user_.SHOWTHISWINDOW();
}

void Comparison::SEARCHCLAWVIEWHEADHS() {
  base::ProcFrame frame("SEARCHCLAWVIEWHEADHS");
  user_.HIDETHISWINDOW();
  user_.PROGRESSFILESEARCH();
  // Normally the section list's word; made here only if the search runs outside that window.
  std::optional<Scoped<std::string>> ownWord;
  if (!state_.CSEARCH) ownWord.emplace(state_.CSEARCH);
  std::string& CSEARCH = *state_.CSEARCH;
  CSEARCH.clear();
  std::vector<std::string> INDB;
  const TypedText typed = user_.SEARCHBOXTEXT();
  CSEARCH = text::trim(typed.bytes);
  if (CSEARCH.empty()) {
    user_.SHOWMESSAGE("No Search Rubric Selected!");
    user_.SHOWTHISWINDOW();
    return;
  }

  store_.USETABLE("barsymdb");
  store_.COPYSTRUCTURE("temp4");
  store_.COPYSTRUCTURE("temp5");

  std::string lowerWord = text::lower(CSEARCH);
  store_.USETABLE("temp4");
  appendText(store_, "");
  appendActHeader(store_, state_.FILENAM1);
  appendText(store_, "");
  store_.APPENDFROMTABLE("barsymdb", hitsOf(lowerWord, typed.held, state_.NAMEDC));
  appendText(store_, "");
  appendText(store_, "");
  appendActHeader(store_, state_.FILENAM2);
  appendText(store_, "");
  store_.APPENDFROMTABLE("barsymdb", hitsOf(lowerWord, typed.held, state_.NAMEDD));
  appendText(store_, "");

  store_.USETABLE("temp4");
  INDB = DISTINCTROWTEXTS();
  // The results' own rows hide the section list's while the results window is open.
  Scoped<GridRows> rows(state_.AROWSPL, std::move(INDB));
  user_.WINPROCWDOHELPEDVIEWHEADHSCLAWS();
  user_.SHOWTHISWINDOW();
}

}  // namespace engine
