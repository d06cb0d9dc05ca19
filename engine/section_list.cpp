/*
 * Builds barsymdb, the section list comparing two acts. For each act, BUILDHEADINGINDEX runs, then
 * indxtemp is cleaned: rows with an empty INDX, or with noise in their first 20 trimmed
 * characters, are deleted. DISTINCTROWTEXTS then reduces the rest to distinct entries. The first
 * act gets its title, a dash line and a blank row, then its entries prefixed with NAMEDC. The
 * second act gets its title between dot lines, then its entries prefixed with NAMEDD.
 */
#include <string>
#include <string_view>
#include <vector>

#include "engine/comparison.h"
#include "engine/working_tables.h"
#include "base/failure.h"
#include "base/text.h"

namespace engine {

namespace {

// Entries whose first 20 characters hold one of these are notes, amendments and the like,
// not section headings. Compared as written: "bombay" does not catch "Bombay".
constexpr std::string_view kNoise[] = {
    "152 of the c", "under or",  "1926-",     "up:",        "orissa:",  "itt-a",     "reg:",      "madras",
    "no:1",         "2-b",       "b claims",  "a pays",     "remaining", "30-12",    "allahabad", "form no",
    "p:dis",        "ill,",      "/",         "\\",         "gujarat",  "to in",     "kerala",    "calcutta",
    "calf",         "amended",   "after rule", "allahahad", "a1lahahad", "sheep",    "buffalo",   "horse",
    "bombay",       "the follow", "poultry",  "no.",        "exception"};
// Pins the count at 37: a dropped comma would join two adjacent literals into one and fail this
// check.
static_assert(std::size(kNoise) == 37);

// True on the first pattern found anywhere in head; for example "madras rules" hits "madras".
bool isNoise(std::string_view head) {
  for (std::string_view n : kNoise)
    if (text::contains(head, n)) return true;
  return false;
}

// A build that cannot go on says why and brings the main window back.
void stop(UserSide& user, const char* message) {
  user.SHOWMESSAGE(message);
  user.SHOWTHISWINDOW();
}

}  // namespace

// Walks the current table from its first row and trims each SYMPTOMS. Empty texts are skipped. A
// text is kept, in first-seen order, only when kept.anyBeginsWith finds no match for it among
// earlier kept texts. The cursor is left at the table's end.
std::vector<std::string> Comparison::DISTINCTROWTEXTS() {
  base::ProcFrame frame("DISTINCTROWTEXTS");
  std::vector<std::string> list;
  text::PrefixSet kept;
  store_.GOTOFIRSTROW();
  while (!store_.ATTABLEEND()) {
    std::string t = text::trim(store_.READFIELD("SYMPTOMS"));
    if (!t.empty()) {
      if (!kept.anyBeginsWith(t)) {
        kept.insert(t);
        list.push_back(std::move(t));
      }
    }
    store_.SKIPROW();
  }
  return list;
}

namespace {

// The distinct entries of the act just indexed: clean-up, noise filter, distinct texts.
std::vector<std::string> distinctEntries(tables::TableStore& store, Comparison& engine) {
  store.USETABLE("indxtemp");
  // Marks rows with an empty INDX; the pack removes them before the noise pass walks the table.
  store.DELETEROWS([](const tables::RowView& r) { return text::isEmpty(r.field("INDX")); });
  store.PACKTABLE();

  store.USETABLE("indxtemp");
  while (!store.ATTABLEEND()) {
    // Trimmed before the cut, so leading blanks do not use up the 20 characters.
    std::string head = text::trim(store.READFIELD("SYMPTOMS")).substr(0, 20);
    // Only marked here; SKIPROW still moves on, and the pack below removes the marked rows.
    if (isNoise(head)) store.DELETEROW();
    store.SKIPROW();
  }
  store.PACKTABLE();

  store.USETABLE("indxtemp");
  return engine.DISTINCTROWTEXTS();
}

}  // namespace

void Comparison::CLAWLISTVEWHS() {
  base::ProcFrame frame("CLAWLISTVEWHS");
  user_.HIDETHISWINDOW();
  user_.PROGRESSFILESEARCH();

  std::string oldTable = text::trim(state_.DBNAM1) + ".dbf";
  if (!store_.FILEPRESENT(oldTable)) return stop(user_, "File not found!");
  store_.USETABLE(oldTable);
  store_.COPYSTRUCTURE("printemp");
  BUILDHEADINGINDEX();
  std::vector<std::string> INDQ = distinctEntries(store_, *this);
  if (INDQ.empty()) return stop(user_, "No Rubrics Exist !");

  // Erased and made anew when possible, so no row of an earlier list remains.
  store_.ERASEFILE("barsymdb.dbf");
  // A file that would not go is reused: emptied below and refilled.
  if (!store_.FILEPRESENT("barsymdb.dbf")) store_.MAKETABLE("barsymdb", kListLayout);
  store_.USETABLE("barsymdb");
  store_.EMPTYTABLE();
  appendText(store_, state_.FILENAM1);
  // One dash per title character, then '*'. "Indian Penal Code 1860" has 22 characters, so the
  // line is 22 dashes and a '*'.
  appendText(store_, std::string(state_.FILENAM1.size(), '-') + "*");
  appendText(store_, std::string(22, ' '));
  for (const std::string& entry : INDQ) appendText(store_, state_.NAMEDC + entry);

  std::string newTable = text::trim(state_.DBNAM2) + ".dbf";
  if (!store_.FILEPRESENT(newTable)) return stop(user_, "File not found!");
  store_.USETABLE(newTable);
  BUILDHEADINGINDEX();
  INDQ = distinctEntries(store_, *this);
  // A stop here leaves barsymdb holding the first act's part only.
  if (INDQ.empty()) return stop(user_, "No Rubrics Exist !");

  store_.USETABLE("barsymdb");
  std::string dots(state_.FILENAM2.size(), '.');
  // Dot lines as long as the second title, ending in '&' above it and '#' below it.
  appendText(store_, dots + "&");
  appendText(store_, state_.FILENAM2);
  appendText(store_, dots + "#");
  for (const std::string& entry : INDQ) appendText(store_, state_.NAMEDD + entry);

  user_.DBFVEWERCLAWHS();
}

}  // namespace engine
