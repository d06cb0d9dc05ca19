#include <string>
#include <vector>

#include "engine/comparison.h"
#include "engine/working_tables.h"
#include "base/failure.h"
#include "base/text.h"

namespace engine {

namespace {

// Rows whose SYMPTOMS holds the needle, letter case ignored; an empty needle matches nothing.
tables::Condition symptomsContain(std::string needle) {
  return [lowered = text::lower(text::trim(needle))](const tables::RowView& row) {
    return text::contains(text::lower(row.field("SYMPTOMS")), lowered);
  };
}

constexpr int kTextLinesPerBlock = 59;

}  // namespace

void Comparison::CLAWEXTRACT() {
  base::ProcFrame frame("CLAWEXTRACT");
  std::vector<std::string> curinda;
  std::string fssk;

  store_.USETABLE("temp4");
  store_.COPYSTRUCTURE("dbnam12");
  store_.USETABLE("temp4");

  // The heading text is what follows the first colon of the entry's row.
  store_.LOCATEROW(symptomsContain(state_.SRNAME));
  if (store_.ROWFOUND()) {
    std::string entry = text::trim(store_.READFIELD("SYMPTOMS"));
    std::size_t colon = entry.find(':');
    fssk = colon == std::string::npos ? entry : entry.substr(colon + 1);
  }

  store_.USETABLE("dbnam12");
  store_.APPENDFROMTABLE(text::trim(state_.DBNAM1) + ".dbf");
  store_.APPENDFROMTABLE(text::trim(state_.DBNAM2) + ".dbf");
  store_.USETABLE("dbnam12");

  const std::string dots53(53, '.');
  store_.LOCATEROW(symptomsContain(fssk));
  while (store_.ROWFOUND()) {
    curinda.push_back("Extracted Pages Containing the Selected Search RUBRIC");
    curinda.push_back(dots53);
    curinda.push_back("Selected Legislation     : " + text::upper(text::trim(store_.READFIELD("ORGAN"))));
    curinda.push_back("Selected Search Rubrics  : " + text::upper(state_.SRNAME));
    curinda.push_back("Selected Section/Article : " + text::upper(fssk));
    curinda.push_back(dots53);
    // Past the last row the position stays at the end, where every field reads blank.
    curinda.push_back(text::trim(store_.READFIELD("SYMPTOMS")));
    for (int i = 1; i < kTextLinesPerBlock; ++i) {
      store_.SKIPROW();
      curinda.push_back(text::trim(store_.READFIELD("SYMPTOMS")));
    }
    curinda.push_back(std::string(33, '.'));
    // Resumes after the block, so matches inside it get no block of their own.
    store_.CONTINUELOCATE();
  }

  store_.USETABLE("temp4");
  store_.ERASEFILE("quizdb.dbf");
  store_.MAKETABLE("quizdb", kListLayout);
  store_.USETABLE("quizdb");
  for (const auto& line : curinda) appendText(store_, line);

  store_.USETABLE("quizdb");
  PRINTERFINALHSCLAW();
  store_.USETABLE("temp4");
}

}  // namespace engine
