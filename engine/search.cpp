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

// The word as rows shown as UTF-8 and as Latin-1 must hold it, trimmed and lower-cased.
struct SearchedWord {
  std::optional<std::string> utf8, latin1;
};

std::optional<std::string> searched(const std::optional<std::string>& form) {
  if (!form) return std::nullopt;
  return text::lower(text::trim(*form));
}

// Entries of one act holding the word: the word anywhere (letter case ignored) in the encoding
// the row is shown in, the act's prefix anywhere (letter case as written). A row shown in an
// encoding that cannot write the word holds it never.
tables::Condition hitsOf(const SearchedWord& word, const std::string& prefix) {
  // A word of plain ASCII reads the same both ways, so the row's encoding need not be looked at.
  const bool oneForm = word.utf8 == word.latin1;
  return [word, oneForm, prefix](const tables::RowView& r) {
    if (!word.utf8 && !word.latin1) return false;
    std::string symptoms = r.field("SYMPTOMS");
    const std::optional<std::string>& w = oneForm || text::isValidUtf8(symptoms) ? word.utf8 : word.latin1;
    return w && text::contains(text::lower(symptoms), *w) && text::contains(symptoms, prefix);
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

  const SearchedWord word{searched(typed.utf8), searched(typed.latin1)};
  store_.USETABLE("temp4");
  appendText(store_, "");
  appendActHeader(store_, state_.FILENAM1);
  appendText(store_, "");
  store_.APPENDFROMTABLE("barsymdb", hitsOf(word, state_.NAMEDC));
  appendText(store_, "");
  appendText(store_, "");
  appendActHeader(store_, state_.FILENAM2);
  appendText(store_, "");
  store_.APPENDFROMTABLE("barsymdb", hitsOf(word, state_.NAMEDD));
  appendText(store_, "");

  store_.USETABLE("temp4");
  INDB = DISTINCTROWTEXTS();
  // The results' own rows hide the section list's while the results window is open.
  Scoped<GridRows> rows(state_.AROWSPL, std::move(INDB));
  user_.WINPROCWDOHELPEDVIEWHEADHSCLAWS();
  user_.SHOWTHISWINDOW();
}

}  // namespace engine
